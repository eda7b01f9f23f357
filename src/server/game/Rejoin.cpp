// Held seats: a player whose stream dropped mid-duel keeps its seat for a grace period and takes it back
// from a new stream of the same account ("rejoinGame"). The seats themselves are the SeatKeeper's; this is
// where the hall meets it.

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "server/game/GameHall.h"
#include "server/game/Letters.h"
#include "server/realtime/ClientHub.h"
#include "server/realtime/ClusterLink.h"
#include "server/realtime/MicroService.h"
#include "text/Utf8.h"

namespace BrenvoServer::Game {

namespace {

namespace State = Brenvo::Protocol::DuelStateContent;
namespace Held = Brenvo::Protocol::SeatHeldContent;

// The module call by which a node gives up a seat held on the match's host.
constexpr const char* GiveUpSeatCall = "giveUpSeat";

int SecondsUp(std::chrono::steady_clock::duration d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return ms <= 0 ? 0 : static_cast<int>((ms + 999) / 1000);
}

}  // namespace

bool GameHall::HoldSeatLocked(Match& match, const std::string& id) {
    // On a cluster the seat is held here, on the match's host, whichever node the stream was on.
    if (!seats_ || !seats_->Holds() || match.phase != Phase::Playing) return false;
    const int side = match.players[0] == id ? 0 : 1;
    const int64_t account = match.accounts[side];
    if (account == 0) return false;  // nobody could prove it is the same player
    SeatKeeper::Clock::time_point deadline;
    {
        std::lock_guard seatsLock(seatsMutex_);
        deadline = seats_->HoldLocked(account, match.id, id, side).deadline;
    }
    const nlohmann::json away = {{Held::Id, id},
                                 {Held::SecondsLeft, SecondsUp(deadline - SeatKeeper::Clock::now())}};
    hub_.Push(match.players[1 - side], Packet(Packet::ServerId, OpponentAway, away, match.id));
    return true;
}

void GameHall::EndHeldSeat(int64_t account, const std::string& matchId, uint64_t serial) {
    const WriteBatch batch;
    Outcomes outcomes;
    {
        if (stopped_) return;
        const LockedMatch match = LockMatch(matchId);
        std::unique_lock seatsLock(seatsMutex_);
        if (!seats_->IsCurrentLocked(account, serial)) return;
        const int side = seats_->HeldLocked(account)->side;
        if (!match) {
            seats_->ReleaseLocked(account);
            return;
        }
        seatsLock.unlock();  // the match's lock keeps the seat as it is (a rejoin takes it too)
        EndMatchLocked(*match, 1 - side, outcomes);  // the absent player loses, as on a close
    }
    Record(std::move(outcomes));
}

bool GameHall::GiveUpHeldSeat(int64_t account) {
    if (account == 0 || stopped_ || !seats_ || !seats_->Holds()) return false;
    std::string matchId;
    uint64_t serial = 0;
    {
        std::lock_guard seatsLock(seatsMutex_);
        const SeatKeeper::Seat* seat = seats_->HeldLocked(account);
        if (!seat) return false;
        matchId = seat->matchId;
        serial = seat->serial;
    }
    EndHeldSeat(account, matchId, serial);
    return true;
}

void GameHall::GiveUpSeatOf(const MicroServiceCall& call, int64_t account) {
    if (GiveUpHeldSeat(account)) return;
    ClusterLink* cluster = hub_.Cluster();
    if (!cluster || account == 0 || stopped_ || !seats_ || !seats_->Holds()) return;
    // Asked without any lock (a node answers these calls on its pool). The mark lingers a while after
    // the match: its host then finds no seat held, and nothing changes.
    std::string matchId;
    try {
        matchId = cluster->MatchOfAccount(account);
    } catch (const std::exception& e) {
        std::cerr << "rtc: warning: the match of account " << account << " is not known: " << e.what()
                  << std::endl;
        return;
    }
    const char host = ClusterLink::NodeOf(matchId);
    if (host == 0 || host == cluster->Node()) return;
    // The host checks the caller's address and token itself before it gives the seat up.
    cluster->ForwardAsync(host, ModuleCall(GiveUpSeatCall, call.caller, call.remoteAddress, call.bearerToken),
                          [account, host](std::optional<HttpResponse> answer) {
                              if (!answer || answer->status != 204)
                                  std::cerr << "rtc: warning: node " << host
                                            << " did not give up the seat held for account " << account
                                            << std::endl;
                          });
}

std::optional<HttpResponse> GameHall::AnswerNodeCall(const std::string& name, const MicroServiceCall& call) {
    if (name != GiveUpSeatCall) return std::nullopt;
    // Only the seat of the account the caller's stream is linked to, and with its token where logins are
    // checked (as a rejoin needs it): nobody gives up another player's seat.
    const int64_t account = LinkedAccount(call.caller);
    if (account == 0 || (hub_.ChecksLogins() && call.tokenAccount != account))
        return HttpResponse{403, {}, {}, {}, {}};
    GiveUpHeldSeat(account);
    return HttpResponse{204, {}, {}, {}, {}};
}

std::string GameHall::DuelStateWireLocked(const Match& match) const {
    nlohmann::json players = nlohmann::json::array();
    for (int i = 0; i < 2; ++i) players.push_back({{"Id", match.players[i]}, {"Point", match.scores[i]}});
    nlohmann::json words = nlohmann::json::array();
    for (const Match::Played& p : match.log)
        words.push_back({{"senderId", match.players[p.side]}, {"word", p.word}, {"point", p.points}});
    const char16_t letter = match.rules.firstLetter;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(match.deadline -
                                                                            std::chrono::steady_clock::now());
    nlohmann::json state = {
        {State::MatchId, match.id},
        {State::Type, static_cast<int>(match.type)},
        {State::Target, settings_.classicTargetScore},
        {State::Players, std::move(players)},
        {State::Words, std::move(words)},
        {State::CurrentTurn, match.players[match.turn]},
        {State::FirstChar,
         letter == 0 ? std::string(1, '\0') : Brenvo::Text::Utf16ToUtf8(std::u16string_view(&letter, 1))},
        {State::MsLeft, std::max<int64_t>(0, left.count())},
        {State::SeatGraceSeconds, (settings_.seatGraceMs + 999) / 1000},
    };
    return Packet(Packet::ServerId, DuelResumed, state, match.id).ToWire();
}

void GameHall::TakeSeatLocked(Match& match, int side, const std::string& newId) {
    // Under queueMutex_ and the match's lock.
    const std::string oldId = match.players[side];
    {
        std::lock_guard tableLock(tableMutex_);
        if (const auto it = playing_.find(oldId); it != playing_.end() && it->second.get() == &match)
            playing_.erase(it);
        playing_[newId] = matches_.at(match.id);
    }
    match.players[side] = newId;
    match.remotePeers[side].reset();
    match.remoteHolders[side] = 0;
    {
        std::lock_guard seatsLock(seatsMutex_);
        seats_->ReleaseLocked(match.accounts[side]);
        seats_->ResumedLocked(oldId, newId);
    }
    LeaveQueueLocked(newId);  // a place it took meanwhile: the duel it comes back to goes first
    // The state, then the current turn with the time it has left, in one write.
    const auto left = match.deadline - std::chrono::steady_clock::now();
    std::string wire = DuelStateWireLocked(match) + TurnWireLocked(match, std::max(1, SecondsUp(left)));
    hub_.PushWire(newId, std::make_shared<const std::string>(std::move(wire)));
    const nlohmann::json back = {{Held::Id, oldId}, {Held::NewId, newId}};
    hub_.Push(match.players[1 - side], Packet(Packet::ServerId, OpponentBack, back, match.id));
}

MicroServiceCallResult GameHall::RejoinGame(const MicroServiceCall& call) {
    const int64_t account = LinkedAccount(call.caller);
    if (account == 0) return {false, "NotLinked"};
    // The web token proves the account wherever logins are checked.
    if (hub_.ChecksLogins() && call.tokenAccount != account) return {false, "TokenNeeded"};
    const WriteBatch batch;
    // On a cluster the match's marks move to the new connection on the recorder's thread, in order before
    // whatever end the match comes to; the answer (and the state packet) waits for them, so that what the
    // player asks next through any node finds its match.
    std::future<void> marksMoved;
    const MicroServiceCallResult result = [&]() -> MicroServiceCallResult {
        // Under queueMutex_: the rejoin gives this connection a place in a match.
        std::lock_guard queueLock(queueMutex_);
        if (stopped_ || !seats_) return {false, "NoSeat"};
        LockedMatch match;
        int side = 0;
        std::optional<std::string> heldIn;  // the match of the seat held for this account
        {
            std::lock_guard seatsLock(seatsMutex_);
            if (const SeatKeeper::Seat* seat = seats_->HeldLocked(account)) {
                heldIn = seat->matchId;
                side = seat->side;
            }
        }
        if (heldIn) {
            // A seat is held or taken back only under queueMutex_ and given up only under its match's
            // lock, so once the match is locked the seat is still this one, or the match has ended.
            match = LockMatch(*heldIn);
        } else if (seats_->Holds()) {
            // Its old stream is not found dead yet (the network dropped its packets): the new one takes
            // over, and the old one's close finds no match to end.
            for (const auto& m : TableSnapshot()) {
                LockedMatch candidate{m, std::unique_lock(m->mutex)};
                if (candidate->ended || candidate->phase != Phase::Playing) continue;
                for (int i = 0; i < 2; ++i)
                    if (m->accounts[i] == account && m->players[i] != call.caller) {
                        side = i;
                        match = std::move(candidate);
                        break;
                    }
                if (match) break;
            }
        }
        if (match) {
            if (match->players[side] == call.caller) return {true, nullptr};
            const std::vector<HostedPlayer> before = MarksLocked(*match);
            TakeSeatLocked(*match, side, call.caller);
            if (ClusterLink* cluster = hub_.Cluster()) {
                auto move = std::make_shared<std::packaged_task<void()>>(
                    [cluster, matchId = match->id, before, after = MarksLocked(*match)] {
                        cluster->MovePlaying(matchId, before, after);
                    });
                marksMoved = move->get_future();
                boost::asio::post(*recorder_, [move] { (*move)(); });
            }
            return {true, nullptr};
        }
        std::unique_lock seatsLock(seatsMutex_);
        const auto ended = seats_->EndedForLocked(account);
        seatsLock.unlock();
        if (ended) {
            // Too late: the result the match ended with, named by the id this stream now has.
            const std::string winner = ended->won ? call.caller : ended->winnerId;
            hub_.Push(call.caller, Packet(Packet::ServerId, MatchEnded, winner, ended->matchId));
            return {true, "Ended"};
        }
        return {false, "NoSeat"};
    }();
    if (marksMoved.valid()) marksMoved.wait();
    return result;
}

}  // namespace BrenvoServer::Game
