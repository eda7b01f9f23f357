/*
 * Limits each sender with a token bucket: Take refills it by the time passed, then spends one
 * token, while Forget drops it, so the sender's next Take starts full.
 */
#include "server/game/SenderRate.h"

#include <algorithm>

namespace BrenvoServer::Game {

SenderRate::SenderRate(int events, std::chrono::milliseconds window)
    : events_(std::max(1, events)),
      perMs_(events_ / static_cast<double>(std::max<std::chrono::milliseconds::rep>(1, window.count()))) {}

bool SenderRate::Take(const std::string& sender, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto [it, added] = buckets_.try_emplace(sender, Bucket{events_, now});
    Bucket& bucket = it->second;
    // With 10 events per 1000 ms, perMs_ is 0.01, so 250 ms add 2.5 tokens. An earlier `now`
    // changes nothing.
    if (!added && now > bucket.updated) {
        const double ms = std::chrono::duration<double, std::milli>(now - bucket.updated).count();
        bucket.tokens = std::min(events_, bucket.tokens + ms * perMs_);
        bucket.updated = now;
    }
    if (bucket.tokens < 1) return false;
    bucket.tokens -= 1;
    return true;
}

void SenderRate::Forget(const std::string& sender) {
    std::lock_guard lock(mutex_);
    buckets_.erase(sender);
}

}  // namespace BrenvoServer::Game
