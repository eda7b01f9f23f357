#pragma once
// Seats held for players whose stream dropped mid-duel. The match goes on (its turn clock keeps running,
// words of the player still there are judged) while the seat waits for the same account to come back on
// a new stream ("rejoinGame"); when the grace period runs out first, the hall ends the match as it would
// have on the close. A player who left on purpose is never held.
//
// The keeper knows seats, not matches: the hall asks it under the hall's own lock (the members marked
// Locked) and hears of a grace that ran out through the callback given at construction, which it calls
// without any lock held so that the hall takes its own.
//
// Ids: a resumed player plays on under its new connection id. The id it had when the match began stays
// good for the calls that name another player (a rematch request from an opponent who only knows the old
// one): CurrentId follows the chain of resumes.

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace BrenvoServer::Game {

class SeatKeeper {
public:
    using Clock = std::chrono::steady_clock;
    // Called when a held seat's grace ran out: (account, match id, serial of the hold).
    using GraceOver = std::function<void(int64_t account, const std::string& matchId, uint64_t serial)>;

    struct Seat {
        std::string matchId;
        std::string absentId;  // the connection id the seat had when its stream closed
        int side = 0;
        uint64_t serial = 0;
        Clock::time_point deadline;
        std::unique_ptr<boost::asio::steady_timer> timer;
    };
    // How a match ended, kept a while for a player who comes back too late to learn it.
    struct Ended {
        std::string matchId;
        bool won = false;
        std::string winnerId;
        Clock::time_point forgetAt;
    };

    SeatKeeper(boost::asio::io_context& io, std::chrono::milliseconds grace, GraceOver onGraceOver);

    std::chrono::milliseconds Grace() const { return grace_; }
    // Whether seats are held at all (a grace of 0 ends a match on a close, as it always did).
    bool Holds() const { return grace_.count() > 0; }

    // Holds the seat of `account` (the connection `absentId`, side `side` of match `matchId`) and starts
    // its grace. The caller has checked that holding makes sense (a live match, a linked account).
    const Seat& HoldLocked(int64_t account, const std::string& matchId, const std::string& absentId,
                           int side);
    const Seat* HeldLocked(int64_t account) const;
    // The seat's grace is over for that hold (not taken back or replaced meanwhile).
    bool IsCurrentLocked(int64_t account, uint64_t serial) const;
    // The seat is taken back by `newId`, or given up; its timer is cancelled.
    void ReleaseLocked(int64_t account);
    // The new connection id of a player who resumed as `newId` after playing as `oldId`.
    void ResumedLocked(const std::string& oldId, const std::string& newId);
    // The id a player now plays under, for an id that may be one it had before resuming.
    std::string CurrentIdLocked(const std::string& id) const;
    // A connection that is gone for good: the old ids that led to it are forgotten.
    void ForgetIdLocked(const std::string& id);

    // The match `matchId` ended, won by `winnerId`; `won` tells it for the account whose seat was held.
    void EndedLocked(int64_t account, const std::string& matchId, bool won, const std::string& winnerId);
    std::optional<Ended> EndedForLocked(int64_t account);

    void ClearLocked();

private:
    boost::asio::io_context& io_;
    const std::chrono::milliseconds grace_;
    GraceOver onGraceOver_;
    uint64_t nextSerial_ = 1;
    std::unordered_map<int64_t, Seat> seats_;           // by account
    std::unordered_map<std::string, std::string> ids_;  // old connection id -> the one after it
    std::unordered_map<int64_t, Ended> ended_;          // by account
};

}  // namespace BrenvoServer::Game
