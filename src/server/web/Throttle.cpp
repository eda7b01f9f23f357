/*
 * Limits how often one key may try something, in two ways that share no state. FailureThrottle is
 * asked through WaitSeconds before a try and told the outcome through Failed or Succeeded.
 * RateLimit decides and charges in the single call Take, whose refusal TakeOrRefuse turns into a
 * 429 error. Each object guards its map with its own mutex, and the time comes from the caller.
 */
#include "server/web/Throttle.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "server/web/ApiResult.h"

namespace BrenvoServer {

namespace {

constexpr int64_t HourMs = 3600 * 1000;

// Rounding up keeps a caller from retrying too early: 1 ms gives 1 second, 1000 ms give 1, 1001 ms
// give 2.
int64_t CeilSeconds(int64_t ms) { return (ms + 999) / 1000; }

}  // namespace

FailureThrottle::FailureThrottle(int freeFailures, int64_t firstWaitMs, int64_t maxWaitMs, size_t maxKeys)
    : freeFailures_(freeFailures), firstWaitMs_(firstWaitMs), maxWaitMs_(maxWaitMs), maxKeys_(maxKeys) {}

int64_t FailureThrottle::WaitSeconds(const std::string& key, int64_t now) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end() || it->second.lockedUntil <= now) return 0;
    return CeilSeconds(it->second.lockedUntil - now);
}

// Failed calls this with mutex_ already held; std::mutex is not recursive, so it must not be
// locked again here.
void FailureThrottle::ForgetIdleLocked(int64_t now) {
    std::erase_if(entries_, [&](const auto& item) {
        return now - item.second.lastFailure >= HourMs && item.second.lockedUntil <= now;
    });
    if (entries_.size() < maxKeys_) return;
    // Still full: forget the half that failed longest ago.
    std::vector<int64_t> times;
    times.reserve(entries_.size());
    for (const auto& [key, entry] : entries_) times.push_back(entry.lastFailure);
    // Only the middle element has to reach its sorted place, so a full sort is not needed.
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2),
                     times.end());
    const int64_t median = times[times.size() / 2];
    std::erase_if(entries_, [&](const auto& item) { return item.second.lastFailure < median; });
}

void FailureThrottle::Failed(const std::string& key, int64_t now) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= maxKeys_ && !entries_.count(key)) ForgetIdleLocked(now);
    Entry& entry = entries_[key];
    if (now - entry.lastFailure >= HourMs) entry.failures = 0;
    entry.lastFailure = now;
    ++entry.failures;
    const int over = entry.failures - freeFailures_;  // 0: the last free failure, which starts the first wait
    if (over < 0) return;
    // With 5 free failures and the default waits, the 5th failure waits 15 s, the 6th 30 s, and
    // the 11th would reach 960 s and is cut to 900 s. Past 30 doublings the shift is skipped,
    // because it could overflow.
    const int64_t wait = over > 30 ? maxWaitMs_ : std::min(maxWaitMs_, firstWaitMs_ << over);
    entry.lockedUntil = now + wait;
}

void FailureThrottle::Succeeded(const std::string& key) {
    std::lock_guard lock(mutex_);
    entries_.erase(key);
}

RateLimit::RateLimit(int perHour, size_t maxKeys) : RateLimit(perHour, std::chrono::hours(1), maxKeys) {}

// A window below 1 ms counts as 1 ms, so the refill does not divide by zero.
RateLimit::RateLimit(int events, std::chrono::milliseconds window, size_t maxKeys)
    : events_(events), windowMs_(std::max<int64_t>(1, window.count())), maxKeys_(maxKeys) {}

int64_t RateLimit::Take(const std::string& key, int64_t now) {
    std::lock_guard lock(mutex_);
    // Tokens grow evenly with the time since the last update and stop at a full bucket: at 60 per
    // hour, 90 s bring 1.5 tokens.
    const auto refilled = [&](const Bucket& bucket) {
        return std::min(events_,
                        bucket.tokens + static_cast<double>(now - bucket.updated) * events_ / windowMs_);
    };
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxKeys_)
            // Forget the keys whose buckets have refilled: they are where a new key would start.
            std::erase_if(buckets_, [&](const auto& item) { return refilled(item.second) >= events_; });
        it = buckets_.emplace(key, Bucket{events_, now}).first;
    }
    Bucket& bucket = it->second;
    bucket.tokens = refilled(bucket);
    bucket.updated = now;
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return 0;
    }
    const double msPerToken = static_cast<double>(windowMs_) / events_;
    // A refusal must not answer 0, which means allowed. At 60 per hour with 0.25 tokens left, 0.75
    // * 60000 ms gives 45 s.
    return std::max<int64_t>(1,
                             CeilSeconds(static_cast<int64_t>(std::ceil((1 - bucket.tokens) * msPerToken))));
}

void TakeOrRefuse(RateLimit& limit, const std::string& key, int64_t now, const char* what) {
    if (const int64_t wait = limit.Take(key, now))
        throw ApiError(429, ApiResult::Failed, std::string("too many ") + what + "; try again later")
            .RetryAfter(wait);
}

void TakeOrRefuse(RateLimit& limit, int64_t userId, int64_t now, const char* what) {
    TakeOrRefuse(limit, std::to_string(userId), now, what);
}

}  // namespace BrenvoServer
