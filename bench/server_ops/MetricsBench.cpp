// What counting one HTTP request costs (HttpRouteMetrics::Record: a route lookup, a counter, a bucket
// and a sum), on one thread and on several at once, against the baseline of one relaxed atomic add on
// a shared counter: the ratio of the two is the figure to watch.

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

#include "server/net/Metrics.h"

namespace {

using BrenvoServer::Metrics::HttpRouteMetrics;

std::atomic<uint64_t> shared{0};

void BM_BaselineAtomicAdd(benchmark::State& state) {
    for (auto _ : state) shared.fetch_add(1, std::memory_order_relaxed);
}
BENCHMARK(BM_BaselineAtomicAdd)->Threads(1)->Threads(8);

HttpRouteMetrics& Table() {
    static HttpRouteMetrics* table = [] {
        auto* t = new HttpRouteMetrics;
        for (int i = 0; i < 60; ++i) t->Declare("/api/Route" + std::to_string(i) + "/{id}");
        t->Declare("/microServices/callFunction");
        return t;
    }();
    return *table;
}

void BM_RecordRequest(benchmark::State& state) {
    HttpRouteMetrics& table = Table();
    for (auto _ : state)
        table.Record("/microServices/callFunction", "POST", 200, std::chrono::microseconds(180));
}
BENCHMARK(BM_RecordRequest)->Threads(1)->Threads(8);

void BM_RecordRequestWithClock(benchmark::State& state) {
    HttpRouteMetrics& table = Table();
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        table.Record("/microServices/callFunction", "POST", 200, std::chrono::steady_clock::now() - started);
    }
}
BENCHMARK(BM_RecordRequestWithClock)->Threads(1)->Threads(8);

}  // namespace
