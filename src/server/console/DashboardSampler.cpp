/*
 * Turns the metrics text of each node into a time series for the dashboard. A thread started by
 * the constructor alternates between Sample and a wait; Sample fetches the texts, reads each with
 * ParseMetrics and compares it with the node's previous reading to get rates and percentiles. The
 * series live in nodes_ under mutex_, which Points also takes while it builds its JSON, so a
 * reader sees whole samples. Stop wakes the thread and joins it, and the destructor calls Stop.
 */
#include "server/console/DashboardSampler.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

namespace BrenvoServer::Console {

namespace {

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// "name{a="x",b="y"} 12" -> name, labels, value. Label values may hold braces (route patterns).
bool ParseLine(const std::string& line, std::string& name, std::map<std::string, std::string>& labels,
               double& value) {
    size_t i = 0;
    while (i < line.size() && line[i] != '{' && line[i] != ' ') ++i;
    name = line.substr(0, i);
    labels.clear();
    if (i < line.size() && line[i] == '{') {
        ++i;
        while (i < line.size() && line[i] != '}') {
            const size_t eq = line.find('=', i);
            if (eq == std::string::npos || eq + 1 >= line.size() || line[eq + 1] != '"') return false;
            std::string key = line.substr(i, eq - i), text;
            size_t j = eq + 2;
            // A backslash makes the next character literal, so an escaped quote does not end the
            // value. A '}' inside the quotes is plain text here too, because the search for the
            // closing brace runs only between labels.
            for (; j < line.size() && line[j] != '"'; ++j) {
                if (line[j] == '\\' && j + 1 < line.size()) ++j;
                text += line[j];
            }
            // The line ended before the closing quote, so the whole line is refused.
            if (j >= line.size()) return false;
            labels[key] = text;
            i = j + 1;
            if (i < line.size() && line[i] == ',') ++i;
        }
        ++i;
    }
    if (i >= line.size()) return false;
    const std::string rest = line.substr(i);
    char* end = nullptr;
    // strtod skips the leading space and stops after the first number, so anything behind it is
    // ignored. If `end` has not moved, there was no number.
    value = std::strtod(rest.c_str(), &end);
    return end != rest.c_str();
}

// The answer is the upper bound, in milliseconds, of the first bucket that holds at least the
// share q of the requests made between two readings. With increases of 60 up to 0.05 s and 100 up
// to 0.1 s, the 0.99 quantile needs 99 requests and gives 100 ms, while the 0.5 quantile needs 50
// and gives 50 ms.
std::optional<double> Percentile(const std::map<double, double>& now, const std::map<double, double>& before,
                                 double q) {
    std::vector<std::pair<double, double>> delta;
    for (const auto& [le, count] : now) {
        const auto it = before.find(le);
        delta.emplace_back(le, count - (it == before.end() ? 0 : it->second));
    }
    // Counts are cumulative and the map is sorted by bound, so the last entry is the total. Zero
    // means no request in the interval, and a negative total means the counters started again;
    // neither has a percentile.
    if (delta.empty() || delta.back().second <= 0) return std::nullopt;
    const double total = delta.back().second;
    for (const auto& [le, count] : delta)
        if (count >= q * total) return le * 1000;
    return std::nullopt;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Gauges are assigned, while counters are added up because one name may appear on several lines
// with different labels. Comment lines and lines that do not parse are skipped, and a figure that
// is absent stays 0.
MetricsReading ParseMetrics(const std::string& text) {
    MetricsReading r;
    std::istringstream lines(text);
    std::string line, name;
    std::map<std::string, std::string> labels;
    double value = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#' || !ParseLine(line, name, labels, value)) continue;
        if (name == "brenvo_stream_connections")
            r.clients = value;
        else if (name == "brenvo_matches_running")
            r.matches = value;
        else if (name == "brenvo_matchmaking_queue_length")
            (labels["match_type"] == "classic" ? r.queueClassic : r.queueBattleRoyal) = value;
        else if (name == "brenvo_words_checked_total")
            r.wordsChecked += value;
        else if (name == "brenvo_database_errors_total" || name == "brenvo_redis_errors_total")
            r.errors += value;
        else if (name == "brenvo_http_requests_total" && labels["status"].rfind('5', 0) == 0)
            r.errors += value;
        else if (name == "brenvo_http_request_duration_seconds_bucket" &&
                 Lower(labels["route"]) == "/microservices/callfunction") {  // declared "/microServices/..."
            // "+Inf" becomes a number above the real bounds so that it sorts last in the map,
            // where Percentile looks for the total. Lines with the same bound but other labels are
            // merged by the addition.
            const double le = labels["le"] == "+Inf" ? 1e9 : std::strtod(labels["le"].c_str(), nullptr);
            r.wordBuckets[le] += value;
        }
    }
    return r;
}

// The thread starts while the members are being initialised, so thread_ has to stay the last one
// declared: Run uses the mutex, the flag and the map at once.
DashboardSampler::DashboardSampler(std::function<std::map<char, std::string>()> metricsTexts, int everyMs)
    : metricsTexts_(std::move(metricsTexts)), everyMs_(everyMs), thread_([this] { Run(); }) {}

DashboardSampler::~DashboardSampler() { Stop(); }

void DashboardSampler::Stop() {
    {
        // The flag is set under the mutex so that Run cannot test it, miss the notification and
        // then sleep a full interval.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void DashboardSampler::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Sample takes the same mutex, which is not recursive, and fetching the texts may wait;
        // holding the lock here would deadlock.
        lock.unlock();
        Sample();
        lock.lock();
        wake_.wait_for(lock, std::chrono::milliseconds(everyMs_), [this] { return stopping_; });
    }
}

void DashboardSampler::Sample() {
    const std::map<char, std::string> texts = metricsTexts_();
    const int64_t at = NowMs();
    std::lock_guard lock(mutex_);
    for (const auto& [node, text] : texts) {
        const MetricsReading now = ParseMetrics(text);
        NodeSeries& series = nodes_[node];
        // A node's first reading has nothing to compare with, so its rate and error count stay 0
        // and its percentiles empty.
        Point p{at, now.clients, now.matches, now.queueClassic, now.queueBattleRoyal, 0, 0, {}, {}};
        if (series.last) {
            // The wall clock can be set back, so the elapsed time is held to at least 1 ms to keep
            // the division valid. For example, 40 more words after 2000 ms give 20 words per
            // second.
            const double seconds = std::max<double>(at - series.lastAt, 1) / 1000.0;
            p.wordsPerSecond = std::max(0.0, now.wordsChecked - series.last->wordsChecked) / seconds;
            // This is the number of new errors in the interval, not a rate. A counter that
            // restarted gives a negative difference, which is shown as 0.
            p.errors = std::max(0.0, now.errors - series.last->errors);
            p.p50Ms = Percentile(now.wordBuckets, series.last->wordBuckets, 0.5);
            p.p99Ms = Percentile(now.wordBuckets, series.last->wordBuckets, 0.99);
        }
        series.last = now;
        series.lastAt = at;
        series.points.push_back(p);
        while (series.points.size() > kPoints) series.points.pop_front();
    }
    // A node that has not answered for the whole window is dropped; one that comes back starts afresh.
    const int64_t window = static_cast<int64_t>(kPoints) * everyMs_;
    for (auto it = nodes_.begin(); it != nodes_.end();)
        it = at - it->second.lastAt > window ? nodes_.erase(it) : std::next(it);
}

nlohmann::json DashboardSampler::Points() const {
    std::lock_guard lock(mutex_);
    nlohmann::json nodes = nlohmann::json::array();
    for (const auto& [node, series] : nodes_) {
        nlohmann::json points = nlohmann::json::array();
        for (const Point& p : series.points)
            points.push_back({{"t", p.t},
                              {"clients", p.clients},
                              {"matches", p.matches},
                              {"queueClassic", p.queueClassic},
                              {"queueBattleRoyal", p.queueBattleRoyal},
                              {"wordsPerSecond", p.wordsPerSecond},
                              {"p50Ms", p.p50Ms ? nlohmann::json(*p.p50Ms) : nlohmann::json()},
                              {"p99Ms", p.p99Ms ? nlohmann::json(*p.p99Ms) : nlohmann::json()},
                              {"errors", p.errors}});
        // The node is a char, which the JSON library would write as a number, so it is made a
        // one-character string.
        nodes.push_back({{"node", std::string(1, node)}, {"points", std::move(points)}});
    }
    return {{"everyMs", everyMs_}, {"nodes", std::move(nodes)}};
}

}  // namespace BrenvoServer::Console
