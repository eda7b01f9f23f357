// Pairing a newcomer against 10,000 queued players: the rating-ordered queue against the naive reading
// (look at every waiting player for the closest one it may meet). Each pairing takes one player out,
// and one more joins, so the queue stays at its size. The figure is the time per pairing.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "server/game/RatingQueue.h"

namespace {

using BrenvoServer::Game::RatingQueue;
constexpr int kQueued = 10'000;
const RatingQueue::Window kWindow{100, 25};

struct Players {
    std::mt19937_64 random{42};
    std::normal_distribution<double> ratings{1500, 300};
    uint64_t serial = 0;
    RatingQueue::Entry Next(RatingQueue::Clock::time_point since) {
        ++serial;
        return {"c" + std::to_string(serial), serial, static_cast<int64_t>(serial % 5000 + 1),
                ratings(random), since};
    }
};

void RatingOrderedQueue(benchmark::State& state) {
    Players players;
    RatingQueue queue(kWindow);
    const auto start = RatingQueue::Clock::now();
    for (int i = 0; i < kQueued; ++i) queue.Add(players.Next(start));
    const auto now = start + std::chrono::seconds(2);
    for (auto _ : state) {
        const auto newcomer = players.Next(now);
        auto partner = queue.TakePartner(newcomer, now);
        if (partner) queue.Add(players.Next(now));  // the size stays
        benchmark::DoNotOptimize(partner);
    }
    state.counters["queued"] = static_cast<double>(queue.Size());
}

void NaiveScan(benchmark::State& state) {
    Players players;
    std::vector<RatingQueue::Entry> queue;
    const auto start = RatingQueue::Clock::now();
    for (int i = 0; i < kQueued; ++i) queue.push_back(players.Next(start));
    const auto now = start + std::chrono::seconds(2);
    for (auto _ : state) {
        const auto newcomer = players.Next(now);
        size_t best = queue.size();
        double bestDistance = 0;
        for (size_t i = 0; i < queue.size(); ++i) {
            const auto& waiting = queue[i];
            if (waiting.account == newcomer.account) continue;
            const double waited = std::chrono::duration<double>(now - waiting.since).count();
            const double distance = std::abs(waiting.rating - newcomer.rating);
            if (distance > kWindow.basePoints + kWindow.pointsPerSecond * waited) continue;
            if (best == queue.size() || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        if (best != queue.size()) {
            queue[best] = players.Next(now);  // taken out, and one more joins
        }
        benchmark::DoNotOptimize(best);
    }
    state.counters["queued"] = static_cast<double>(queue.size());
}

BENCHMARK(RatingOrderedQueue)->Unit(benchmark::kMicrosecond);
BENCHMARK(NaiveScan)->Unit(benchmark::kMicrosecond);

}  // namespace
