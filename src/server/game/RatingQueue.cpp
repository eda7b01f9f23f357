/*
 * Keeps waiting players in three indexes that must describe the same set: `byRating_` owns the
 * entries, `byId_` holds iterators into it, and `bySerial_` leads from a serial to an id. Multimap
 * iterators stay good while other entries come and go. A newcomer is matched by walking outward
 * from its rating; pairs already waiting are matched by computing the moment they may meet and
 * comparing it with now. RatingCache stands apart, with its own mutex.
 */
#include "server/game/RatingQueue.h"

#include <cmath>
#include <limits>

namespace BrenvoServer::Game {

bool RatingQueue::MayMeet(const Entry& newcomer, const Entry& waiting, Clock::time_point now) const {
    // Account 0 is exempt, so two players without an account may meet.
    if (newcomer.account != 0 && newcomer.account == waiting.account) return false;
    if (window_.basePoints <= 0) return true;
    const double waited = std::chrono::duration<double>(now - waiting.since).count();
    // With the defaults, 4 s of waiting give 100 + 25 * 4 = 200 points, so a gap of 180 passes.
    // The clamp keeps a `since` later than `now` from shrinking the window.
    const double window = window_.basePoints + window_.pointsPerSecond * std::max(0.0, waited);
    return std::abs(newcomer.rating - waiting.rating) <= window;
}

std::optional<RatingQueue::Entry> RatingQueue::TakePartner(const Entry& newcomer, Clock::time_point now) {
    // Outward from the newcomer's rating, nearer side first, as far as the widest window reaches: that
    // of the player who has waited longest.
    double reach = std::numeric_limits<double>::infinity();
    if (window_.basePoints > 0 && !bySerial_.empty()) {
        const Entry& oldest = byId_.at(bySerial_.begin()->second)->second;
        const double waited = std::chrono::duration<double>(now - oldest.since).count();
        reach = window_.basePoints + window_.pointsPerSecond * std::max(0.0, waited);
    }
    auto up = byRating_.lower_bound(newcomer.rating);
    auto down = std::make_reverse_iterator(up);
    while (up != byRating_.end() || down != byRating_.rend()) {
        // Newcomer 1500, waiting 1480 and 1530: the gaps are 20 and 30, so the lower one is tried
        // first. Equal gaps go to the higher side.
        const bool takeUp =
            down == byRating_.rend() ||
            (up != byRating_.end() && up->first - newcomer.rating <= newcomer.rating - down->first);
        // A reverse iterator's base lies one past its entry, so a step back gives the forward
        // iterator that the erase below needs.
        const Order::iterator candidate = takeUp ? up++ : std::prev((down++).base());
        // Gaps never shrink along the walk, so the first one out of reach ends it.
        if (std::abs(candidate->first - newcomer.rating) > reach) break;
        // Someone further off may still qualify: with the defaults, a fresh arrival at a gap of
        // 150 (window 100) is passed over, while one at 180 who waited 4 s (window 200) is taken.
        if (!MayMeet(newcomer, candidate->second, now)) continue;
        Entry partner = std::move(candidate->second);
        byId_.erase(partner.id);
        bySerial_.erase(partner.serial);
        byRating_.erase(candidate);
        return partner;
    }
    return std::nullopt;
}

std::optional<RatingQueue::Clock::time_point> RatingQueue::MeetingOf(const Entry& a, const Entry& b) const {
    if (a.account != 0 && a.account == b.account) return std::nullopt;
    // Both must be waiting: with base 100, 25 a second and a gap of 200, the older window gets
    // there 4 s after its start, but if the other joined 10 s after the first, the answer is those
    // 10 s.
    const Clock::time_point both = std::max(a.since, b.since);
    const double gap = std::abs(a.rating - b.rating);
    if (window_.basePoints <= 0 || gap <= window_.basePoints) return both;
    if (window_.pointsPerSecond <= 0) return std::nullopt;
    // The older window reaches the gap then; a microsecond more so that MayMeet agrees despite rounding.
    const auto widened = std::chrono::duration<double>((gap - window_.basePoints) / window_.pointsPerSecond);
    const Clock::time_point reached = std::min(a.since, b.since) +
                                      std::chrono::ceil<Clock::duration>(widened) +
                                      std::chrono::microseconds(1);
    return std::max(both, reached);
}

RatingQueue::Order::const_iterator RatingQueue::NextOtherAccount(Order::const_iterator it) const {
    const int64_t account = it->second.account;
    for (auto next = std::next(it); next != byRating_.end(); ++next)
        if (account == 0 || next->second.account != account) return next;
    return byRating_.end();
}

std::optional<RatingQueue::Clock::time_point> RatingQueue::NextMeeting() const {
    // The earliest pair is always one of neighbours by rating (skipping one's own account): a pair with
    // someone between has a wider gap, and one of the two pairs with the one between has the same
    // widest window or a wider one.
    std::optional<Clock::time_point> first;
    for (auto it = byRating_.begin(); it != byRating_.end(); ++it) {
        const auto next = NextOtherAccount(it);
        if (next == byRating_.end()) continue;
        const auto at = MeetingOf(it->second, next->second);
        if (at && (!first || *at < *first)) first = at;
    }
    return first;
}

std::optional<RatingQueue::Clock::time_point> RatingQueue::NextMeetingOf(const std::string& id) const {
    const auto found = byId_.find(id);
    if (found == byId_.end()) return std::nullopt;
    const Order::const_iterator self = found->second;
    std::optional<Clock::time_point> first;
    auto consider = [&](Order::const_iterator other) {
        const auto at = MeetingOf(self->second, other->second);
        if (at && (!first || *at < *first)) first = at;
    };
    if (const auto above = NextOtherAccount(self); above != byRating_.end()) consider(above);
    // The reverse iterator made from `self` starts at the entry just below it; the loop ends at
    // the first one of another account.
    for (auto below = std::make_reverse_iterator(self); below != byRating_.rend(); ++below) {
        if (self->second.account != 0 && below->second.account == self->second.account) continue;
        consider(std::prev(below.base()));
        break;
    }
    return first;
}

std::optional<std::pair<RatingQueue::Entry, RatingQueue::Entry>> RatingQueue::TakeWaitingPair(
    Clock::time_point now) {
    std::optional<std::pair<Order::iterator, Order::iterator>> best;
    for (auto it = byRating_.begin(); it != byRating_.end(); ++it) {
        const auto next = NextOtherAccount(it);
        if (next == byRating_.end()) continue;
        const auto at = MeetingOf(it->second, next->second);
        if (!at || *at > now) continue;
        if (!best || next->first - it->first < best->second->first - best->first->first)
            best.emplace(it, byRating_.erase(next, next));  // a mutable iterator to the same entry
    }
    if (!best) return std::nullopt;
    Entry pair[2];
    int taken = 0;
    // The indexes are cleared first because they need the id that the move takes away; erasing one
    // entry leaves the other iterator valid.
    for (const Order::iterator it : {best->first, best->second}) {
        byId_.erase(it->second.id);
        bySerial_.erase(it->second.serial);
        pair[taken++] = std::move(it->second);
        byRating_.erase(it);
    }
    if (pair[1].serial < pair[0].serial) std::swap(pair[0], pair[1]);  // serials grow with time
    return std::make_pair(std::move(pair[0]), std::move(pair[1]));
}

void RatingQueue::Add(Entry entry) {
    // Copied before the move empties `entry`. Id and serial must be new to the queue: a repeated
    // id would redirect `byId_` while the earlier entry stayed in `byRating_`.
    const std::string id = entry.id;
    const uint64_t serial = entry.serial;
    const double rating = entry.rating;
    byId_[id] = byRating_.emplace(rating, std::move(entry));
    bySerial_[serial] = id;
}

bool RatingQueue::Remove(const std::string& id) {
    const auto it = byId_.find(id);
    if (it == byId_.end()) return false;
    bySerial_.erase(it->second->second.serial);
    byRating_.erase(it->second);
    byId_.erase(it);
    return true;
}

std::optional<std::string> RatingQueue::RemoveSerial(uint64_t serial) {
    const auto it = bySerial_.find(serial);
    if (it == bySerial_.end()) return std::nullopt;
    // A copy, because Remove erases the `bySerial_` node that holds this string.
    std::string id = it->second;
    Remove(id);
    return id;
}

void RatingQueue::Clear() {
    byRating_.clear();
    byId_.clear();
    bySerial_.clear();
}

std::optional<double> RatingCache::Find(int64_t account, int matchType) const {
    std::lock_guard lock(mutex_);
    // Type 0 has its own map and all other values share the second, so the index stays within the
    // array.
    const auto& ratings = ratings_[matchType == 0 ? 0 : 1];
    const auto it = ratings.find(account);
    if (it == ratings.end()) return std::nullopt;
    return it->second;
}

void RatingCache::Set(int64_t account, int matchType, double rating) {
    std::lock_guard lock(mutex_);
    ratings_[matchType == 0 ? 0 : 1][account] = rating;
}

}  // namespace BrenvoServer::Game
