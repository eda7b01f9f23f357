// Cutting the stream into packet texts, chunk by chunk.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "NaiveSplitter.h"
#include "rtc/PacketSplitter.h"

namespace {

using BrenvoRtc::PacketSplitter;

// What one splitter made of a list of chunks: the finished pieces in order, how many chunks were
// classed as probes, and the text still waiting for its terminator after the last chunk.
struct Fed {
    std::vector<std::string> pieces;
    int probes = 0;
    std::string pending;
};

// Runs all chunks through one splitter, so text left by one chunk carries over into the next, as
// on a live stream.
Fed FeedAll(const std::vector<std::string>& chunks) {
    PacketSplitter splitter;
    Fed fed;
    for (const auto& chunk : chunks)
        if (splitter.Feed(std::string_view(chunk), [&](std::string_view piece) {
                // The handler gets a view, which owns nothing; the copy lets the pieces be
                // compared after the splitter is gone.
                fed.pieces.emplace_back(piece);
            }) == PacketSplitter::ChunkKind::Probe)
            ++fed.probes;
    // Copied for the same reason: the splitter dies when this function returns.
    fed.pending = std::string(splitter.Pending());
    return fed;
}

TEST(PacketSplitter, CutsChunksIntoPackets) {
    const std::string a = R"({"Id":"server","Channel":null,"Issue":2,"Content":"ab12c"})";
    const std::string b = R"({"Id":"x","Issue":1000,"Content":1})";
    // Persian "salam" is two bytes a letter; cut inside the second letter.
    const std::string persian = "{\"Content\":\"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\"}";
    // The opening text is 12 bytes and the first letter takes bytes 12 and 13, so find gives 14
    // and the cut falls at 15: the first chunk ends in \xD9 and the next begins with \x84.
    const size_t insideLetter = persian.find("\xD9\x84") + 1;
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> pieces;
        std::string pending;
        int probes = 0;
    };
    // Each row gives the chunks, the expected pieces, the expected leftover and, where it isn't 0,
    // the probe count. Two terminators in a row yield no empty piece. Only a chunk that is exactly
    // "ping" is a probe, and it leaves the pending text alone: 12 characters, "ping", then the
    // rest still make one packet.
    const Case cases[] = {
        {"two packets in one chunk", {a + "<eof>" + b + "<eof>"}, {a, b}, ""},
        {"one packet in three chunks", {a.substr(0, 10), a.substr(10, 20), a.substr(30) + "<eof>"}, {a}, ""},
        {"end of one and four characters of the next",
         {a.substr(0, 7), a.substr(7) + "<eof>" + b.substr(0, 4)},
         {a},
         b.substr(0, 4)},
        {"terminator alone", {"<eof>"}, {}, ""},
        {"terminator cut in two", {a + "<e", "of>"}, {a}, ""},
        {"terminators around empty pieces",
         {"<eof><eof>" + a + "<eof><eof>" + b.substr(0, 3)},
         {a},
         b.substr(0, 3)},
        {"empty chunk", {"", a.substr(0, 5)}, {}, a.substr(0, 5)},
        {"ping alone keeps the pending text", {a.substr(0, 12), "ping", a.substr(12) + "<eof>"}, {a}, "", 1},
        {"ping inside packet text is text",
         {a.substr(0, 12) + "ping", a.substr(12) + "<eof>"},
         {a.substr(0, 12) + "ping" + a.substr(12)},
         ""},
        {"ping with its neighbour is text", {"pingpong"}, {}, "pingpong"},
        {"character cut between chunks",
         {persian.substr(0, insideLetter), persian.substr(insideLetter) + "<eof>"},
         {persian},
         ""},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since all rows share the same three checks.
        SCOPED_TRACE(c.name);
        const Fed fed = FeedAll(c.chunks);
        EXPECT_EQ(fed.pieces, c.pieces);
        EXPECT_EQ(fed.pending, c.pending);
        EXPECT_EQ(fed.probes, c.probes);
    }
}

// When the handler throws on "bad", the exception reaches the caller and "lost" is never
// delivered, but the unfinished tail "ne" stays pending. The next chunk "xt<eof>" then completes
// it to "next", so the stream stays aligned after a refused packet.
TEST(PacketSplitter, AHandlerThatThrowsDropsTheRestOfItsChunkOnly) {
    PacketSplitter splitter;
    std::vector<std::string> seen;
    auto handler = [&](std::string_view piece) {
        // Recorded before the throw, so "bad" counts among the pieces seen.
        seen.emplace_back(piece);
        if (piece == "bad") throw std::runtime_error("refused");
    };
    EXPECT_THROW(splitter.Feed(std::string_view("one<eof>bad<eof>lost<eof>ne"), handler), std::runtime_error);
    EXPECT_EQ(splitter.Pending(), "ne");
    splitter.Feed(std::string_view("xt<eof>"), handler);
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "bad", "next"}));
}

// Feeds the same random chunks to the splitter and to the naive one and expects the same pieces
// and the same leftover after every step. The fixed seed replays the same chunks on each run, so a
// reported round and step can be reproduced.
TEST(PacketSplitter, MatchesTheResplitReadingOnRandomChunkings) {
    std::mt19937 random(20240611);
    // Terminator fragments are included so that they meet across parts and chunks: "<e" then
    // "of>", or "<" then "eof>", form a whole terminator.
    const std::vector<std::string> alphabet = {"<eof>",      "<e",       "of>", "<",   "ping",
                                               "{\"Id\":1}", "\xD8\xB3", "x",   "eof>"};
    for (int round = 0; round < 300; ++round) {
        PacketSplitter splitter;
        RtcBaseline::NaiveSplitter naive;
        for (int step = 0; step < 40; ++step) {
            std::string chunk;
            if (random() % 10 == 0) {
                chunk = "ping";
            } else {
                // Between 0 and 4 parts, so empty chunks occur too.
                const int parts = static_cast<int>(random() % 5);
                for (int p = 0; p < parts; ++p) chunk += alphabet[random() % alphabet.size()];
            }
            std::vector<std::string> ours;
            splitter.Feed(std::string_view(chunk), [&](std::string_view piece) { ours.emplace_back(piece); });
            // ASSERT stops at the first difference; both splitters carry state forward, so later
            // steps would only repeat it.
            ASSERT_EQ(ours, naive.Feed(chunk)) << "round " << round << " step " << step;
            ASSERT_EQ(std::string(splitter.Pending()), naive.pending);
        }
    }
}

}  // namespace

// The packet is 65,550 bytes and the stream 65,555, so a pass takes 64 full chunks and a last one
// of 19 bytes, which holds the packet's final 14 and the terminator. The first pass may grow the
// buffer; three more passes and a Reset must leave its capacity as it was.
TEST(PacketSplitter, KeepsItsBufferFromPacketToPacket) {
    PacketSplitter splitter;
    const std::string packet = "{\"Content\":\"" + std::string(64 * 1024, 'x') + "\"}";
    const std::string stream = packet + "<eof>";
    std::vector<size_t> sizes;
    const auto feedInChunks = [&] {
        for (size_t at = 0; at < stream.size(); at += 1024)
            splitter.Feed(std::string_view(stream).substr(at, 1024), [&](std::string_view piece) {
                EXPECT_EQ(piece, packet);
                sizes.push_back(piece.size());
            });
    };
    feedInChunks();
    const size_t grown = splitter.Capacity();
    EXPECT_GE(grown, packet.size());
    for (int i = 0; i < 3; ++i) feedInChunks();
    EXPECT_EQ(splitter.Capacity(), grown) << "a packet of the same size needs no new buffer";
    EXPECT_EQ(sizes.size(), 4u);
    splitter.Reset();
    EXPECT_EQ(splitter.Capacity(), grown);
}

TEST(PacketSplitter, AHandlerThatResetsTheStreamStillGetsWholePieces) {
    // The connection starts afresh from inside a packet handler: the pieces of that chunk stay intact and
    // nothing of the chunk is left pending.
    PacketSplitter splitter;
    std::vector<std::string> seen;
    splitter.Feed(std::string_view("first<eof>second<eof>par"), [&](std::string_view piece) {
        // Reset comes before the piece is read, on purpose: the view must still hold its text
        // afterwards.
        splitter.Reset();
        seen.emplace_back(piece);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    // The unfinished "par" belongs to the stream that was reset, so it must not be glued to the
    // "next" that follows.
    EXPECT_EQ(splitter.Pending(), "");
    splitter.Feed(std::string_view("next<eof>"), [&](std::string_view piece) { seen.emplace_back(piece); });
    EXPECT_EQ(seen.back(), "next");
}
