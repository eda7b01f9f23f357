#include "rtc/PacketSplitter.h"

#include <algorithm>

namespace BrenvoRtc {

PacketSplitter::ChunkKind PacketSplitter::Feed(std::string_view chunk, const PieceHandler& onPiece) {
    if (chunk.empty()) return ChunkKind::Empty;
    if (chunk == Probe) return ChunkKind::Probe;

    // The pieces of the previous chunk are no longer looked at: their bytes make room. Usually nothing or
    // a few bytes of a packet's beginning remain, so the move is short.
    if (begin_ > 0) {
        buffer_.erase(0, begin_);
        searched_ -= std::min(searched_, begin_);
        begin_ = 0;
        if (buffer_.empty() && buffer_.capacity() > KeptCapacity) std::string().swap(buffer_);
    }
    buffer_.append(chunk);

    const std::string_view text(buffer_);
    size_t at = text.find(Terminator, searched_);
    // A terminator may still begin in the last few bytes once the next chunk completes it.
    searched_ = text.size() >= Terminator.size() ? text.size() - (Terminator.size() - 1) : 0;
    if (at == std::string_view::npos) return ChunkKind::Text;

    // The pending text is settled before any piece is handed on: it starts after the last terminator.
    const size_t end = text.rfind(Terminator) + Terminator.size();
    begin_ = end;
    searched_ = std::max(searched_, end);
    for (size_t pieceStart = 0;; at = text.find(Terminator, pieceStart)) {
        if (at > pieceStart) onPiece(text.substr(pieceStart, at - pieceStart));
        pieceStart = at + Terminator.size();
        if (pieceStart >= end) break;
    }
    return ChunkKind::Text;
}

void PacketSplitter::Reset() {
    // The bytes stay until the next chunk, so a piece being handed on when this is called stays intact.
    begin_ = buffer_.size();
    searched_ = begin_;
}

}  // namespace BrenvoRtc
