/*
 * Tracks absent players by account. HoldLocked arms a timer that reports back with the hold's
 * serial; the hall then asks IsCurrentLocked before acting on it, so a seat released or held anew
 * in the meantime is left alone. Id aliases and results of ended matches sit in tables of their
 * own, which releasing a seat does not touch.
 */
#include "server/game/SeatKeeper.h"

#include <utility>
#include <vector>

namespace BrenvoServer::Game {

namespace {

// A result waits this long beyond the grace for a player who comes back too late.
constexpr std::chrono::seconds KeepEndedFor{60};

}  // namespace

SeatKeeper::SeatKeeper(boost::asio::io_context& io, std::chrono::milliseconds grace, GraceOver onGraceOver)
    : io_(io), grace_(grace), onGraceOver_(std::move(onGraceOver)) {}

const SeatKeeper::Seat& SeatKeeper::HoldLocked(int64_t account, const std::string& matchId,
                                               const std::string& absentId, int side) {
    // A second hold for the account reuses the slot; replacing its timer cancels the earlier wait.
    Seat& seat = seats_[account];
    seat.matchId = matchId;
    seat.absentId = absentId;
    seat.side = side;
    seat.serial = nextSerial_++;
    seat.deadline = Clock::now() + grace_;
    seat.timer = std::make_unique<boost::asio::steady_timer>(io_);
    seat.timer->expires_at(seat.deadline);
    // The handler captures copies, since the seat may be gone when it runs. A cancelled wait
    // brings an error code, but one that had already expired can still report success, which is
    // why the serial goes along.
    seat.timer->async_wait(
        [onGraceOver = onGraceOver_, account, matchId, serial = seat.serial](boost::system::error_code ec) {
            if (!ec) onGraceOver(account, matchId, serial);
        });
    return seat;
}

const SeatKeeper::Seat* SeatKeeper::HeldLocked(int64_t account) const {
    const auto it = seats_.find(account);
    return it == seats_.end() ? nullptr : &it->second;
}

bool SeatKeeper::IsCurrentLocked(int64_t account, uint64_t serial) const {
    const Seat* seat = HeldLocked(account);
    return seat && seat->serial == serial;
}

void SeatKeeper::ReleaseLocked(int64_t account) { seats_.erase(account); }  // the timer is cancelled with it

void SeatKeeper::ResumedLocked(const std::string& oldId, const std::string& newId) {
    // Every id that led to the old one now leads to the new one, so a lookup takes one step.
    for (auto& [before, after] : ids_)
        if (after == oldId) after = newId;
    // If A resumed as B and now B as C, the loop has just turned A towards C, and B joins it here.
    ids_[oldId] = newId;
}

std::string SeatKeeper::CurrentIdLocked(const std::string& id) const {
    const auto it = ids_.find(id);
    return it == ids_.end() ? id : it->second;
}

void SeatKeeper::ForgetIdLocked(const std::string& id) {
    for (auto it = ids_.begin(); it != ids_.end();) {
        if (it->second == id)
            it = ids_.erase(it);
        else
            ++it;
    }
}

void SeatKeeper::EndedLocked(int64_t account, const std::string& matchId, bool won,
                             const std::string& winnerId) {
    const auto now = Clock::now();
    for (auto it = ended_.begin(); it != ended_.end();) {
        if (it->second.forgetAt <= now)
            it = ended_.erase(it);
        else
            ++it;
    }
    ended_[account] = {matchId, won, winnerId, now + grace_ + KeepEndedFor};
}

std::optional<SeatKeeper::Ended> SeatKeeper::EndedForLocked(int64_t account) {
    const auto it = ended_.find(account);
    if (it == ended_.end()) return std::nullopt;
    Ended ended = it->second;
    // Erased even if expired, so a result is handed out at most once.
    ended_.erase(it);
    if (ended.forgetAt <= Clock::now()) return std::nullopt;
    return ended;
}

void SeatKeeper::ClearLocked() {
    // `nextSerial_` is not reset, so a late callback from before cannot match a newer seat.
    seats_.clear();
    ids_.clear();
    ended_.clear();
}

}  // namespace BrenvoServer::Game
