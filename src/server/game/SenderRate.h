#pragma once
// How often each sender (a connection id) may do one thing: at most `events` within any `window`, refilled
// evenly. A sender's count is forgotten when its connection closes, so the table holds live senders only.
// Thread-safe.

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace BrenvoServer::Game {

class SenderRate {
public:
    using Clock = std::chrono::steady_clock;

    SenderRate(int events, std::chrono::milliseconds window);

    // Takes one event: false when the sender has used up its events for now.
    bool Take(const std::string& sender, Clock::time_point now = Clock::now());
    void Forget(const std::string& sender);

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point updated;
    };

    const double events_;
    const double perMs_;  // events refilled per millisecond
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace BrenvoServer::Game
