#pragma once
// The console dashboard's figures: every few seconds it reads the node's /metrics text (the same
// counters a Prometheus scrape sees), turns counters into rates over the interval and keeps the last ten
// minutes of points.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <thread>

namespace BrenvoServer::Console {

// One reading of the figures that the dashboard draws from.
struct MetricsReading {
    double clients = 0, matches = 0, queueClassic = 0, queueBattleRoyal = 0;
    double wordsChecked = 0, errors = 0;   // counters since the process started
    std::map<double, double> wordBuckets;  // the word round trip: upper bound (s) -> cumulative count
};

// Reads the figures out of a metrics text in the Prometheus exposition format.
MetricsReading ParseMetrics(const std::string& text);

class DashboardSampler {
public:
    static constexpr size_t kPoints = 300;  // ten minutes at one point every 2 s

    DashboardSampler(std::function<std::string()> metricsText, int everyMs);
    ~DashboardSampler();
    void Stop();
    // {"everyMs": N, "points": [{"t", "clients", "matches", "queueClassic", "queueBattleRoyal",
    // "wordsPerSecond", "p50Ms", "p99Ms", "errors"}...]}, oldest first.
    nlohmann::json Points() const;

private:
    void Run();
    void Sample();

    const std::function<std::string()> metricsText_;
    const int everyMs_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::optional<MetricsReading> last_;
    int64_t lastAt_ = 0;
    struct Point {
        int64_t t = 0;
        double clients, matches, queueClassic, queueBattleRoyal, wordsPerSecond, errors;
        std::optional<double> p50Ms, p99Ms;
    };
    std::deque<Point> points_;
    std::thread thread_;
};

}  // namespace BrenvoServer::Console
