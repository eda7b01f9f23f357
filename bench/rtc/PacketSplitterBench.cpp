// Stream framing throughput against two baselines measured in the same run: only copying the bytes of
// each chunk (the floor), and the straightforward re-split of the whole pending text on every chunk.
// Figures are ratios: "x_copy" is the time per stream over the copy's, "naive_over_ours" how many times
// faster than the re-split reading.
//
// The splitter lives as long as its connection, so one splitter takes stream after stream, as a
// connection takes packet after packet. The cold-heap run gives the allocator's free memory back to the
// system between streams (untimed): a splitter that kept its buffer does not notice.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "NaiveSplitter.h"
#include "rtc/PacketSplitter.h"

namespace {

struct Stream {
    std::vector<std::string> chunks;
    size_t bytes = 0;
};

// Many small packets as a TCP stream delivers them: cut at 1460-byte segments, across packet borders.
Stream SmallPackets() {
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text +=
            R"({"Id":"ab12c","Channel":"room1","Issue":1003,"Content":{"senderId":"zz9zz","word":"سلام","correct":1,"point":)" +
            std::to_string(i % 9) + "}}<eof>";
    Stream stream;
    for (size_t at = 0; at < text.size(); at += 1460) stream.chunks.push_back(text.substr(at, 1460));
    stream.bytes = text.size();
    return stream;
}

// One large packet (1 MiB) arriving in 1 KiB reads.
Stream LargePacket() {
    const std::string text =
        R"({"Id":"server","Issue":1000,"Content":")" + std::string(1u << 20, 'x') + R"("}<eof>)";
    Stream stream;
    for (size_t at = 0; at < text.size(); at += 1024) stream.chunks.push_back(text.substr(at, 1024));
    stream.bytes = text.size();
    return stream;
}

const Stream& Get(int which) {
    static const Stream small = SmallPackets();
    static const Stream large = LargePacket();
    return which == 0 ? small : large;
}

std::map<int, double> copyNs, naiveNs;

double NsPerIteration(const benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() ? ns / static_cast<double>(state.iterations()) : 0;
}

void BM_CopyOnly(benchmark::State& state) {
    const Stream& stream = Get(static_cast<int>(state.range(0)));
    std::string sink;
    sink.reserve(stream.bytes);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        sink.clear();
        for (const auto& chunk : stream.chunks) sink.append(chunk);
        benchmark::DoNotOptimize(sink.data());
    }
    copyNs[static_cast<int>(state.range(0))] = NsPerIteration(state, start);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.bytes));
}

void BM_NaiveResplit(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const Stream& stream = Get(which);
    size_t pieces = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        RtcBaseline::NaiveSplitter naive;
        for (const auto& chunk : stream.chunks) pieces += naive.Feed(chunk).size();
    }
    naiveNs[which] = NsPerIteration(state, start);
    benchmark::DoNotOptimize(pieces);
    state.counters["x_copy"] = copyNs[which] > 0 ? naiveNs[which] / copyNs[which] : 0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.bytes));
}

void RunSplitter(benchmark::State& state, bool coldHeap) {
    const int which = static_cast<int>(state.range(0));
    const Stream& stream = Get(which);
    size_t pieces = 0;
    const BrenvoRtc::PacketSplitter::PieceHandler count = [&](std::string_view) { ++pieces; };
    BrenvoRtc::PacketSplitter splitter;
    for (const auto& chunk : stream.chunks) splitter.Feed(std::string_view(chunk), count);
    double ns = 0;
    for (auto _ : state) {
        if (coldHeap) {
            state.PauseTiming();
            malloc_trim(0);
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        for (const auto& chunk : stream.chunks) splitter.Feed(std::string_view(chunk), count);
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    ns = state.iterations() ? ns / static_cast<double>(state.iterations()) : 0;
    benchmark::DoNotOptimize(pieces);
    state.counters["x_copy"] = copyNs[which] > 0 ? ns / copyNs[which] : 0;
    state.counters["naive_over_ours"] = ns > 0 ? naiveNs[which] / ns : 0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.bytes));
}

void BM_PacketSplitter(benchmark::State& state) { RunSplitter(state, false); }
void BM_PacketSplitterColdHeap(benchmark::State& state) { RunSplitter(state, true); }

// Argument 0: 20,000 small packets in 1460-byte chunks; 1: one 1 MiB packet in 1 KiB chunks.
BENCHMARK(BM_CopyOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NaiveResplit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PacketSplitter)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PacketSplitterColdHeap)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
