// Feeds arbitrary bytes, cut into chunks of varying sizes (with probes in between), to the stream
// framing and parses every complete piece. The framing must hand on exactly what re-splitting the whole
// pending text would; a piece the reader accepts must keep its text through a second write and read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSeeds.h"
#include "NaiveSplitter.h"
#include "rtc/Errors.h"
#include "rtc/Models/ApiResponse.h"
#include "rtc/Models/PacketModel.h"
#include "rtc/PacketSplitter.h"

using BrenvoRTC::Models::ApiResponse;
using BrenvoRTC::Models::PacketModel;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddSeedInputs(argc, argv, BRENVO_RTC_CORPUS_DIR);
    return 0;
}

namespace {

void CheckPiece(std::string_view piece) {
    std::optional<PacketModel> packet;
    try {
        packet = PacketModel::CreatePacketModel(piece);
    } catch (const BrenvoRtc::ConversionError&) {
        return;
    }
    if (!packet) return;
    // Written once, the packet must read back to the same text (a real number out of range is already
    // written as null the first time).
    const std::string written = packet->ToString();
    const auto again = PacketModel::CreatePacketModel(written);
    if (!again || again->ToString() != written) std::abort();
    try {
        (void)ApiResponse::Parse(piece);
    } catch (const BrenvoRtc::ConversionError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes steer the chunk sizes; the rest is the stream.
    uint32_t state = data[0] * 256u + data[1] + 1;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 2, size - 2);
    BrenvoRtc::PacketSplitter splitter;
    RtcBaseline::NaiveSplitter naive;
    size_t at = 0;
    while (at < stream.size()) {
        state = state * 1103515245u + 12345u;
        const size_t length = std::min<size_t>(stream.size() - at, (state >> 16) % 40);
        std::string_view chunk = stream.substr(at, length);
        at += length;
        if (((state >> 8) & 31) == 0) chunk = "ping";
        std::vector<std::string> ours;
        splitter.Feed(chunk, [&](std::string_view piece) { ours.emplace_back(piece); });
        if (ours != naive.Feed(chunk) || splitter.Pending() != naive.pending) std::abort();
        for (const auto& piece : ours) CheckPiece(piece);
    }
    return 0;
}
