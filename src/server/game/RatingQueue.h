#pragma once
// One match type's matchmaking queue, ordered by rating. A newcomer meets the waiting player closest to
// its rating whom it may meet: never the same account, and only within a window of rating points that
// starts at `basePoints` and widens by `pointsPerSecond` for every second the waiting player has waited.
// A window of 0 base points has no limit: the closest waiting player is taken, whoever it is.
// Two players who both wait meet once the wider of their windows (the one who waited longer) reaches the
// other's rating: the queue tells when that first happens, and the hall's sweep takes them out then.
// Not thread-safe: the hall calls it under its lock, with ratings read before the lock was taken.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace BrenvoServer::Game {

class RatingQueue {
public:
    using Clock = std::chrono::steady_clock;
    struct Window {
        double basePoints = 100;
        double pointsPerSecond = 25;
    };
    struct Entry {
        std::string id;  // connection id
        uint64_t serial = 0;
        int64_t account = 0;  // 0: none
        double rating = 1500;
        Clock::time_point since;
    };

    explicit RatingQueue(Window window) : window_(window) {}

    // Takes the partner for `newcomer` out of the queue, or answers none (the newcomer is not added).
    std::optional<Entry> TakePartner(const Entry& newcomer, Clock::time_point now);
    void Add(Entry entry);
    // When two waiting players (of two accounts) may first meet; none: never, as things stand.
    std::optional<Clock::time_point> NextMeeting() const;
    // The same, among the pairs `id` makes with its neighbours by rating: what its arrival can bring
    // forward (the other pairs are as they were).
    std::optional<Clock::time_point> NextMeetingOf(const std::string& id) const;
    // Takes out two waiting players who may meet at `now`, the closest ratings first; the one who waited
    // longer comes first.
    std::optional<std::pair<Entry, Entry>> TakeWaitingPair(Clock::time_point now);
    bool Remove(const std::string& id);
    // Takes out the entry of `serial` (its wait ran out) and answers its connection id.
    std::optional<std::string> RemoveSerial(uint64_t serial);
    size_t Size() const { return byId_.size(); }
    void Clear();

private:
    using Order = std::multimap<double, Entry>;
    bool MayMeet(const Entry& newcomer, const Entry& waiting, Clock::time_point now) const;
    // When the waiting `a` and `b` may meet; none: never.
    std::optional<Clock::time_point> MeetingOf(const Entry& a, const Entry& b) const;
    // The nearest entry above `it` in rating of another account; end() when none.
    Order::const_iterator NextOtherAccount(Order::const_iterator it) const;
    Window window_;
    Order byRating_;
    std::unordered_map<std::string, Order::iterator> byId_;
    std::map<uint64_t, std::string> bySerial_;  // oldest first: serials grow with time
};

// The ratings the queue is ordered by, kept apart from the hall's lock: filled from the database when a
// player queues (off the lock) and by every recorded result.
class RatingCache {
public:
    std::optional<double> Find(int64_t account, int matchType) const;
    void Set(int64_t account, int matchType, double rating);

private:
    mutable std::mutex mutex_;
    std::unordered_map<int64_t, double> ratings_[2];
};

}  // namespace BrenvoServer::Game
