#pragma once
// In-memory limits on what one key (an account, an address) may do: FailureThrottle slows guessing
// after a few failures, RateLimit caps events per hour. Both are thread-safe, hold at most `maxKeys`
// keys (the oldest idle ones are forgotten first) and take the time as Unix milliseconds, so a test
// can drive them without waiting.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace BrenvoServer {

class FailureThrottle {
public:
    // The `freeFailures`th failure starts a wait of `firstWaitMs`; each further one doubles it, up to
    // `maxWaitMs`. A key that has not failed for an hour starts afresh.
    explicit FailureThrottle(int freeFailures, int64_t firstWaitMs = 15000, int64_t maxWaitMs = 900000,
                             size_t maxKeys = 100000);

    // Seconds (rounded up) the key must wait before its next try; 0 when it may try now.
    int64_t WaitSeconds(const std::string& key, int64_t now);
    void Failed(const std::string& key, int64_t now);
    void Succeeded(const std::string& key);

private:
    struct Entry {
        int failures = 0;
        int64_t lastFailure = 0;
        int64_t lockedUntil = 0;
    };
    void ForgetIdleLocked(int64_t now);

    const int freeFailures_;
    const int64_t firstWaitMs_, maxWaitMs_;
    const size_t maxKeys_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

class RateLimit {
public:
    // At most `perHour` events per key within any hour, refilled evenly.
    explicit RateLimit(int perHour, size_t maxKeys = 100000);
    // At most `events` per key within any `window`, refilled evenly.
    RateLimit(int events, std::chrono::milliseconds window, size_t maxKeys = 100000);

    // Takes one event: 0 when it is allowed, otherwise the seconds until one will be.
    int64_t Take(const std::string& key, int64_t now);

private:
    struct Bucket {
        double tokens = 0;
        int64_t updated = 0;
    };

    const double events_;
    const int64_t windowMs_;
    const size_t maxKeys_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

// Takes one event of `limit` for the account (or another key: an address), or refuses the request
// (429, "ResultCode" Failed, with Retry-After).
void TakeOrRefuse(RateLimit& limit, int64_t userId, int64_t now, const char* what);
void TakeOrRefuse(RateLimit& limit, const std::string& key, int64_t now, const char* what);

}  // namespace BrenvoServer
