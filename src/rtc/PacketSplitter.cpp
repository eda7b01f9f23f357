#include "rtc/PacketSplitter.h"

namespace BrenvoRtc {

PacketSplitter::ChunkKind PacketSplitter::Feed(std::string_view chunk, const PieceHandler& onPiece) {
    if (chunk.empty()) return ChunkKind::Empty;
    if (chunk == Probe) return ChunkKind::Probe;

    pending_.append(chunk);
    pieces_.clear();
    size_t pieceStart = 0;
    for (size_t at = pending_.find(Terminator, searched_); at != std::string::npos;
         at = pending_.find(Terminator, pieceStart)) {
        if (at > pieceStart) pieces_.emplace_back(pieceStart, at - pieceStart);
        pieceStart = at + Terminator.size();
    }
    if (pieceStart == 0) {
        // A terminator may still begin in the last few bytes once the next chunk completes it.
        searched_ = pending_.size() >= Terminator.size() ? pending_.size() - (Terminator.size() - 1) : 0;
        return ChunkKind::Text;
    }

    // The rest after the last terminator becomes the pending text before any piece is handed on.
    complete_.assign(pending_, pieceStart, std::string::npos);
    pending_.swap(complete_);
    searched_ = pending_.size() >= Terminator.size() ? pending_.size() - (Terminator.size() - 1) : 0;
    const std::string_view text(complete_);
    for (const auto& [offset, length] : pieces_) onPiece(text.substr(offset, length));
    return ChunkKind::Text;
}

void PacketSplitter::Reset() {
    pending_.clear();
    searched_ = 0;
}

}  // namespace BrenvoRtc
