/*
 * Keeps process-wide event counters and per-route HTTP request counts and latency histograms, and
 * renders them as Prometheus text. Record picks a route's slot and bumps relaxed atomics, so
 * threads can record at once without a lock, and the Write methods later load the same atomics and
 * pass them to TextWriter. Declare changes the route table itself, also without a lock, so it has
 * to be finished before requests are recorded or metrics are written on other threads.
 */
#include "server/net/Metrics.h"

#include <cmath>
#include <cstdio>

namespace BrenvoServer::Metrics {

namespace {

// Relaxed order is enough for these counters because no other data is published through them.
std::atomic<uint64_t> redisErrors{0};
std::atomic<uint64_t> wordsChecked[2] = {};  // [0] refused, [1] accepted

constexpr std::string_view kMethodNames[HttpRouteMetrics::kMethods] = {"GET",    "HEAD",  "POST",    "PUT",
                                                                       "DELETE", "PATCH", "OPTIONS", "other"};
constexpr std::string_view kStatusNames[HttpRouteMetrics::kStatusClasses] = {"1xx", "2xx", "3xx", "4xx",
                                                                             "5xx"};

// The loop stops before the last name, which is the catch-all slot. The match is case-sensitive,
// so "get" and an invented method both land there, and clients cannot create new label values.
size_t MethodIndex(std::string_view method) {
    for (size_t i = 0; i + 1 < HttpRouteMetrics::kMethods; ++i)
        if (method == kMethodNames[i]) return i;
    return HttpRouteMetrics::kMethods - 1;
}

// Maps 404 to 404 / 100 - 1 = 3, the "4xx" slot. Codes below 100 or from 600 up are clamped to the
// end slots, so the result is a valid index for any int.
size_t StatusIndex(int status) {
    const int hundreds = status / 100;
    if (hundreds < 1) return 0;
    if (hundreds > 5) return 4;
    return static_cast<size_t>(hundreds - 1);
}

// NaN and infinities are spelled out because printf would write them in lower case. Ten
// significant digits with sign and exponent fit easily in the 32 bytes, so n is the full length.
void AppendNumber(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "+Inf" : "-Inf";
        return;
    }
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%.10g", value);
    out.append(text, static_cast<size_t>(n));
}

// Quotes are escaped only in label values, which are enclosed in them; help text keeps them as
// they are.
void AppendEscaped(std::string& out, std::string_view text, bool quotes) {
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' && quotes)
            out += "\\\"";
        else
            out += c;
    }
}

// Adding 0.5 rounds to the nearest nanosecond; a plain cast would lose one whenever the product
// falls just below a whole number.
constexpr uint64_t BoundNanos(double seconds) { return static_cast<uint64_t>(seconds * 1e9 + 0.5); }

}  // namespace

void RedisError() { redisErrors.fetch_add(1, std::memory_order_relaxed); }
void WordChecked(bool accepted) { wordsChecked[accepted ? 1 : 0].fetch_add(1, std::memory_order_relaxed); }
uint64_t RedisErrors() { return redisErrors.load(std::memory_order_relaxed); }
uint64_t WordsChecked(bool accepted) {
    return wordsChecked[accepted ? 1 : 0].load(std::memory_order_relaxed);
}

// Has to precede the samples of its name. WriteRequests and WriteDurations emit samples alone, so
// their caller writes these lines first.
void TextWriter::Family(std::string_view name, std::string_view help, Type type) {
    out_ += "# HELP ";
    out_ += name;
    out_ += ' ';
    AppendEscaped(out_, help, false);
    out_ += "\n# TYPE ";
    out_ += name;
    out_ += type == Type::Counter ? " counter\n" : type == Type::Gauge ? " gauge\n" : " histogram\n";
}

void TextWriter::Head(std::string_view name, Labels labels) {
    out_ += name;
    if (labels.size() > 0) {
        out_ += '{';
        bool first = true;
        for (const auto& [label, value] : labels) {
            if (!first) out_ += ',';
            first = false;
            out_ += label;
            out_ += "=\"";
            AppendEscaped(out_, value, true);
            out_ += '"';
        }
        out_ += '}';
    }
    out_ += ' ';
}

void TextWriter::Sample(std::string_view name, Labels labels, double value) {
    Head(name, labels);
    AppendNumber(out_, value);
    out_ += '\n';
}

// Integers skip AppendNumber to stay exact: its ten digits would turn 12345678901 into
// 1.23456789e+10.
void TextWriter::Sample(std::string_view name, Labels labels, uint64_t value) {
    Head(name, labels);
    out_ += std::to_string(value);
    out_ += '\n';
}

void TextWriter::Single(std::string_view name, std::string_view help, Type type, double value) {
    Family(name, help, type);
    Sample(name, {}, value);
}

// Declared first so that it takes slot 0, the one Record falls back to.
HttpRouteMetrics::HttpRouteMetrics() { Declare(kOtherRoute); }

// Declaring a pattern again keeps its slot and counts. The index is taken before the push, so it
// equals the position the new route gets.
void HttpRouteMetrics::Declare(std::string_view pattern) {
    if (index_.count(pattern)) return;
    auto route = std::make_unique<Route>();
    route->pattern = std::string(pattern);
    index_.emplace(route->pattern, routes_.size());
    routes_.push_back(std::move(route));
}

std::vector<std::string> HttpRouteMetrics::Patterns() const {
    std::vector<std::string> out;
    for (const auto& route : routes_) out.push_back(route->pattern);
    return out;
}

void HttpRouteMetrics::Record(std::string_view route, std::string_view method, int status,
                              std::chrono::steady_clock::duration elapsed) {
    const auto it = route.empty() ? index_.end() : index_.find(route);
    Route& r = *routes_[it == index_.end() ? 0 : it->second];
    r.counts[MethodIndex(method)][StatusIndex(status)].fetch_add(1, std::memory_order_relaxed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    const uint64_t n = nanos > 0 ? static_cast<uint64_t>(nanos) : 0;
    // Bounds are inclusive: with bounds of 0.005 and 0.01 s, 5000000 ns goes in the first bucket
    // and 5000001 ns in the second. A time above every bound ends at index kBuckets, the extra
    // slot reported as +Inf.
    size_t bucket = 0;
    while (bucket < kBuckets && n > BoundNanos(kBucketSeconds[bucket])) ++bucket;
    r.buckets[bucket].fetch_add(1, std::memory_order_relaxed);
    r.sumNanos.fetch_add(n, std::memory_order_relaxed);
}

void HttpRouteMetrics::WriteRequests(TextWriter& out, std::string_view service) const {
    for (const auto& route : routes_)
        for (size_t m = 0; m < kMethods; ++m)
            for (size_t s = 0; s < kStatusClasses; ++s) {
                const uint64_t count = route->counts[m][s].load(std::memory_order_relaxed);
                // A combination appears in the output only once it has been counted, which keeps
                // unused methods and statuses out.
                if (count == 0) continue;
                out.Sample("brenvo_http_requests_total",
                           {{"service", service},
                            {"route", route->pattern},
                            {"method", kMethodNames[m]},
                            {"status", kStatusNames[s]}},
                           count);
            }
}

void HttpRouteMetrics::WriteDurations(TextWriter& out, std::string_view service) const {
    for (const auto& route : routes_) {
        // The count is the buckets' total as read here, so +Inf always equals _count.
        uint64_t seen[kBuckets + 1];
        uint64_t total = 0;
        for (size_t b = 0; b <= kBuckets; ++b)
            total += seen[b] = route->buckets[b].load(std::memory_order_relaxed);
        if (total == 0) continue;
        // Record bumps a single bucket, while the format wants running totals: stored counts 3, 2,
        // 1 are written as 3, 5, 6.
        uint64_t cumulative = 0;
        for (size_t b = 0; b <= kBuckets; ++b) {
            cumulative += seen[b];
            std::string le;
            if (b < kBuckets)
                AppendNumber(le, kBucketSeconds[b]);
            else
                le = "+Inf";
            out.Sample("brenvo_http_request_duration_seconds_bucket",
                       {{"service", service}, {"route", route->pattern}, {"le", le}}, cumulative);
        }
        // The sum is loaded after the buckets, so it can already include a request that the count
        // does not.
        out.Sample("brenvo_http_request_duration_seconds_sum",
                   {{"service", service}, {"route", route->pattern}},
                   static_cast<double>(route->sumNanos.load(std::memory_order_relaxed)) / 1e9);
        out.Sample("brenvo_http_request_duration_seconds_count",
                   {{"service", service}, {"route", route->pattern}}, total);
    }
}

}  // namespace BrenvoServer::Metrics
