#pragma once
// Cuts the realtime stream into packet texts. Each packet on the stream is its JSON text followed by
// "<eof>"; the keep-alive probe "ping" travels alone in its own chunk.
//
// The pending text is kept as bytes and only whole pieces are handed on, so a multi-byte UTF-8 character
// that a read splits between two chunks is joined again before anything decodes it (Persian text never
// breaks at a chunk edge). Only the bytes that arrived since the last call are searched for the
// terminator, so a large packet arriving in many small chunks costs linear time, not quadratic.
//
// One buffer holds the stream for the life of the splitter: pieces are handed on as views into it and
// the bytes they used are dropped at the next chunk, so after the largest packet has arrived once,
// splitting allocates nothing and costs little more than copying the bytes in.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace BrenvoRtc {

class PacketSplitter {
public:
    static constexpr std::string_view Terminator = "<eof>";
    static constexpr std::string_view Probe = "ping";
    // A buffer grown beyond this by an unusually large packet is given back once that packet is done.
    static constexpr size_t KeptCapacity = size_t{16} << 20;

    enum class ChunkKind {
        Empty,  // nothing arrived; ignored
        Probe,  // exactly "ping": to be answered, the pending text is untouched
        Text,   // joined the pending text
    };

    using PieceHandler = std::function<void(std::string_view piece)>;

    // Takes one chunk and hands each complete, non-empty piece to `onPiece`, in order. The pending text
    // is updated before the first piece is handed on, so when `onPiece` throws, the error leaves this
    // call, the remaining pieces of the chunk are dropped and the stream carries on with the next chunk.
    // A piece stays valid until the next call of Feed; `onPiece` may call Reset.
    ChunkKind Feed(std::string_view chunk, const PieceHandler& onPiece);
    ChunkKind Feed(std::span<const uint8_t> chunk, const PieceHandler& onPiece) {
        return Feed(std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size()), onPiece);
    }

    // The beginning of the packet that is not yet complete.
    std::string_view Pending() const { return std::string_view(buffer_).substr(begin_); }
    // Drops the pending text (a new connection); the buffer is kept.
    void Reset();

    size_t Capacity() const { return buffer_.capacity(); }

private:
    std::string buffer_;  // [0, begin_): pieces already handed on; [begin_, end): the pending text
    size_t begin_ = 0;
    size_t searched_ = 0;  // no terminator starts before this offset of buffer_
};

}  // namespace BrenvoRtc
