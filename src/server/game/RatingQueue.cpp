#include "server/game/RatingQueue.h"

#include <cmath>
#include <limits>

namespace BrenvoServer::Game {

bool RatingQueue::MayMeet(const Entry& newcomer, const Entry& waiting, Clock::time_point now) const {
    if (newcomer.account != 0 && newcomer.account == waiting.account) return false;
    if (window_.basePoints <= 0) return true;
    const double waited = std::chrono::duration<double>(now - waiting.since).count();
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
        const bool takeUp =
            down == byRating_.rend() ||
            (up != byRating_.end() && up->first - newcomer.rating <= newcomer.rating - down->first);
        const Order::iterator candidate = takeUp ? up++ : std::prev((down++).base());
        if (std::abs(candidate->first - newcomer.rating) > reach) break;
        if (!MayMeet(newcomer, candidate->second, now)) continue;
        Entry partner = std::move(candidate->second);
        byId_.erase(partner.id);
        bySerial_.erase(partner.serial);
        byRating_.erase(candidate);
        return partner;
    }
    return std::nullopt;
}

void RatingQueue::Add(Entry entry) {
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
