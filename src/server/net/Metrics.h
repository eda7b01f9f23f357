#pragma once
// Figures for the operator of a node, in the Prometheus text exposition format (version 0.0.4):
// process-wide counters that any part of the server bumps, the request counts and latency histograms of
// one HTTP listener by route pattern, and the writer of the text form. Counting a request or an event is
// a relaxed atomic add on memory laid out before the listener starts: no lock, no allocation.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace BrenvoServer::Metrics {

// Process-wide counters.
void RedisError();                // a Redis command or connection failed
void WordChecked(bool accepted);  // the referee judged a word played in a match
uint64_t RedisErrors();
uint64_t WordsChecked(bool accepted);

inline constexpr std::string_view kContentType = "text/plain; version=0.0.4; charset=utf-8";

using Labels = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Writes metric families: Family() gives the HELP and TYPE lines, the samples of that family follow.
class TextWriter {
public:
    enum class Type { Counter, Gauge, Histogram };

    // `name` is the family's name; a counter's ends in "_total".
    void Family(std::string_view name, std::string_view help, Type type);
    // `name`: the family's name, or for a histogram that name with "_bucket", "_sum" or "_count".
    void Sample(std::string_view name, Labels labels, double value);
    void Sample(std::string_view name, Labels labels, uint64_t value);
    // Shorthand: a family of one sample without labels.
    void Single(std::string_view name, std::string_view help, Type type, double value);

    std::string Take() { return std::move(out_); }

private:
    void Head(std::string_view name, Labels labels);
    std::string out_;
};

// Request counts (by route, method and status class) and a latency histogram (by route) of one HTTP
// listener. Routes are declared before the listener starts; a request answered under no declared route
// (an unknown path, a refusal) counts under "other", so the set of labels stays bounded whatever
// clients send.
class HttpRouteMetrics {
public:
    static constexpr std::string_view kOtherRoute = "other";
    static constexpr size_t kMethods = 8;  // GET HEAD POST PUT DELETE PATCH OPTIONS, and the rest
    static constexpr size_t kStatusClasses = 5;
    static constexpr double kBucketSeconds[] = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                0.1,    0.25,  0.5,    1,     2.5,  5,     10};
    static constexpr size_t kBuckets = std::size(kBucketSeconds);

    HttpRouteMetrics();
    // Not safe while requests are counted: call before the listener starts. A pattern declared twice
    // is one route.
    void Declare(std::string_view pattern);
    std::vector<std::string> Patterns() const;  // the declared ones, "other" first

    // `route` is the pattern the handler answered under (HttpResponse::route).
    void Record(std::string_view route, std::string_view method, int status,
                std::chrono::steady_clock::duration elapsed);

    // The samples of brenvo_http_requests_total and of brenvo_http_request_duration_seconds for this
    // listener, labelled service=`service` (the caller writes the families' headers). Only what was
    // counted at least once is written.
    void WriteRequests(TextWriter& out, std::string_view service) const;
    void WriteDurations(TextWriter& out, std::string_view service) const;

private:
    struct alignas(64) Route {
        std::string pattern;
        std::atomic<uint64_t> counts[kMethods][kStatusClasses] = {};
        std::atomic<uint64_t> buckets[kBuckets + 1] = {};  // not cumulative; the last is above every bound
        std::atomic<uint64_t> sumNanos{0};
    };
    std::vector<std::unique_ptr<Route>> routes_;  // [0] is "other"
    std::unordered_map<std::string_view, size_t> index_;
};

}  // namespace BrenvoServer::Metrics
