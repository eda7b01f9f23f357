#pragma once
// The console dashboard's figures: every few seconds it reads each node's /metrics text (the same
// counters a Prometheus scrape sees: this node's own, and in a cluster every other live node's), turns
// counters into rates over the interval and keeps the last ten minutes of points per node.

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

    // `metricsTexts` answers the metrics text of every node it can read, by node character; it may wait
    // (it runs on the sampler's own thread).
    DashboardSampler(std::function<std::map<char, std::string>()> metricsTexts, int everyMs);
    ~DashboardSampler();
    void Stop();
    // {"everyMs": N, "nodes": [{"node": "a", "points": [{"t", "clients", "matches", "queueClassic",
    // "queueBattleRoyal", "wordsPerSecond", "p50Ms", "p99Ms", "errors"}...]}...]}, nodes in order, points
    // oldest first. A node that stopped answering keeps its points until they are ten minutes old.
    nlohmann::json Points() const;

private:
    void Run();
    void Sample();

    struct Point {
        int64_t t = 0;
        double clients, matches, queueClassic, queueBattleRoyal, wordsPerSecond, errors;
        std::optional<double> p50Ms, p99Ms;
    };
    struct NodeSeries {
        std::optional<MetricsReading> last;
        int64_t lastAt = 0;
        std::deque<Point> points;
    };

    const std::function<std::map<char, std::string>()> metricsTexts_;
    const int everyMs_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::map<char, NodeSeries> nodes_;
    std::thread thread_;
};

}  // namespace BrenvoServer::Console
