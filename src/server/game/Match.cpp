// The "game" module: readiness, turns, words, emotes and the end of a match.

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <random>
#include <utility>

#include "server/game/GameHall.h"
#include "server/game/Letters.h"
#include "server/net/Metrics.h"
#include "server/realtime/ClusterLink.h"
#include "server/realtime/JsonText.h"
#include "server/realtime/MicroService.h"
#include "server/realtime/RealtimeServices.h"
#include "server/realtime/StreamClient.h"
#include "text/ShownText.h"
#include "text/Utf8.h"

namespace BrenvoServer::Game {

namespace {

constexpr size_t MaxEmojiBytes = 128;
// A string holding one NUL character, not an empty string; LetterText gives it for letter 0, when
// no first letter is set.
const std::string NoLetter(1, '\0');

MicroServiceCallResult Refused(std::string_view reason) { return {false, std::string(reason)}; }

std::string LetterText(char16_t letter) {
    return letter == 0 ? NoLetter : Brenvo::Text::Utf16ToUtf8(std::u16string_view(&letter, 1));
}

// Who moves first; one generator per thread, since matches start under their own locks.
int CoinToss() {
    thread_local std::mt19937_64 random(std::random_device{}());
    return static_cast<int>(random() % 2);
}

// The search resumes behind the inserted text, so a replacement that itself contains the
// placeholder is not expanded again. The placeholder must not be empty.
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

// Copies the shared pointer under the table lock and releases that lock before waiting for the
// match. ForgetMatchLocked takes the two in the other order, match first, so holding the table
// while waiting here could deadlock. The match may have ended by the time its lock is gained;
// callers have to check.
GameHall::LockedMatch GameHall::TakeAndLock(const MatchIndex& index, const std::string& key) const {
    LockedMatch locked;
    {
        std::lock_guard tableLock(tableMutex_);
        const auto it = index.find(key);
        if (it == index.end()) return {};
        locked.match = it->second;
    }
    locked.lock = std::unique_lock(locked.match->mutex);
    return locked;
}

GameHall::LockedMatch GameHall::LockMatch(const std::string& matchId) const {
    LockedMatch locked = TakeAndLock(matches_, matchId);
    // It ended while this waited for it: an id is never used again, so there is no other to find.
    if (locked && locked->ended) return {};
    return locked;
}

// Finds a match by player. Unlike a match id, a player's entry can come to point at another match,
// hence the loop; each failed pass drops its match lock before looking again. Empty when the
// player has no entry.
GameHall::LockedMatch GameHall::LockMatchOf(const std::string& id) const {
    for (;;) {
        LockedMatch locked = TakeAndLock(playing_, id);
        if (!locked) return {};
        const Match& match = *locked;
        if (!match.ended && (match.players[0] == id || match.players[1] == id)) return locked;
        // It ended, or its seat was taken back by another id, while this waited: the table has changed
        // with it (under the match's lock), so looking again finds what is current.
    }
}

// The callers hold queueMutex_, which gives the lock order: queue, then match, then table. Players
// in slots 0 and 1 keep those side numbers for scores, accounts, readiness and turns.
void GameHall::CreateMatchLocked(MatchType type, const std::string& matchId, const std::string& a,
                                 int64_t accountA, const std::string& b, int64_t accountB, bool announce) {
    const auto match = std::make_shared<Match>();
    match->id = matchId;
    match->type = type;
    match->players[0] = a;
    match->players[1] = b;
    match->accounts[0] = accountA;
    match->accounts[1] = accountB;
    match->rules.excluded = excluded_;
    match->rules.minLength = settings_.minWordLength;
    bool recheck = false;
    match->words = words_.Loaded(recheck);
    // Posted to the recorder's pool so that the recheck does not run here, under the queue lock.
    // This match keeps the list it was just given.
    if (recheck) boost::asio::post(*recorder_, [this] { words_.Recheck(); });
    match->timer = std::make_unique<boost::asio::steady_timer>(hub_.Io());
    // Locked before anyone can find it, so that its players hear of it before any packet of it.
    const std::lock_guard lock(match->mutex);
    {
        std::lock_guard tableLock(tableMutex_);
        matches_.emplace(matchId, match);
        playing_[a] = match;
        playing_[b] = match;
    }
    // Players paired from a queue learn the match id from this packet, and need it for ReadyGame.
    if (announce) {
        hub_.Push(a, Packet(Packet::ServerId, ChannelFound, matchId));
        hub_.Push(b, Packet(Packet::ServerId, ChannelFound, matchId));
    }
    // From here the match ends by itself if its players do not get ready: OnMatchTimer settles it
    // while the phase is still Readying.
    ArmTimerLocked(*match, settings_.readyWaitMs);
}

// Needs the match's lock, and a shared pointer held by the caller, since the tables may drop
// theirs here. The ended flag tells threads already waiting for the lock that they came too late.
// An entry is erased only if it still points to this match, because a player's entry may have been
// overwritten by a newer one.
void GameHall::ForgetMatchLocked(Match& match) {
    match.ended = true;
    match.timer->cancel();
    std::lock_guard tableLock(tableMutex_);
    for (const auto& player : match.players) {
        const auto it = playing_.find(player);
        if (it != playing_.end() && it->second.get() == &match) playing_.erase(it);
    }
    if (const auto it = matches_.find(match.id); it != matches_.end() && it->second.get() == &match)
        matches_.erase(it);
}

// Moves the deadline, but leaves a timer that fires no later than it alone. With a timer due at
// second 10 and a new deadline at second 25, it fires at 10, OnMatchTimer sees time left and waits
// on until 25. A new deadline at second 8 resets the timer at once. So a quickly played word
// usually costs no timer change.
void GameHall::ArmTimerLocked(Match& match, int ms) {
    match.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (match.timerSet && match.timer->expiry() <= match.deadline) return;
    WaitLocked(match);
}

// Setting a new expiry cancels the pending wait, but a handler already queued can still run
// without an error. The serial exposes it: OnMatchTimer ignores any but the latest. The handler
// holds the hall weakly and the match by id, so it keeps neither alive.
void GameHall::WaitLocked(Match& match) {
    const uint64_t serial = ++match.turnSerial;
    match.timerSet = true;
    match.timer->expires_at(match.deadline);
    match.timer->async_wait([weak = weak_from_this(), id = match.id, serial](boost::system::error_code ec) {
        if (ec) return;
        if (const auto self = weak.lock()) self->OnMatchTimer(id, serial);
    });
}

// Results are gathered under the match's lock and recorded after the inner block has released it.
// A wait that fires for an ended match finds nothing and does no harm.
void GameHall::OnMatchTimer(const std::string& matchId, uint64_t serial) {
    const WriteBatch batch;
    Outcomes outcomes;
    {
        if (stopped_) return;
        const LockedMatch locked = LockMatch(matchId);
        if (!locked || locked->turnSerial != serial) return;
        Match& match = *locked;
        match.timerSet = false;
        if (std::chrono::steady_clock::now() < match.deadline) {
            WaitLocked(match);  // the deadline moved on since the timer was set
            return;
        }
        if (match.phase == Phase::Readying) {
            // Whoever is not ready by now loses; with neither ready the match is called off.
            if (match.ready[0] != match.ready[1]) {
                EndMatchLocked(match, match.ready[0] ? 0 : 1, outcomes);
            } else {
                // On a cluster even a called-off match yields an outcome, to carry its players'
                // marks. It has no accounts, a null end packet and type -1, so code that takes
                // outcomes must cope with these.
                if (hub_.Cluster())
                    outcomes.push_back({0, 0, {}, nullptr, MarksLocked(match), match.id, -1, {}, {}});
                ForgetMatchLocked(match);
            }
        } else if (match.type == MatchType::BattleRoyal) {
            EndMatchLocked(match, 1 - match.turn, outcomes);  // the side whose time ran out loses
        } else {
            BeginTurnLocked(match, 1 - match.turn);  // the turn passes; the letter stays
        }
    }
    Record(std::move(outcomes));
}

// Two levels of optional: the outer one is empty when the address of a player on another node is
// not stored yet and must be asked for without the lock; the inner one is empty when the player
// has no address. A remote player is looked up only in the match, so nothing waits on the cluster
// here.
std::optional<std::optional<std::string>> GameHall::MoverAddressLocked(Match& match) {
    const std::string& mover = match.players[match.turn];
    const ClusterLink* cluster = hub_.Cluster();
    if (!cluster || cluster->IsMine(mover)) return hub_.PeerAddress(mover);
    const auto& known = match.remotePeers[match.turn];
    if (!known) return std::nullopt;
    return known;
}

// Both players share one immutable buffer, so the packet is not copied for each.
void GameHall::SendToBothLocked(const Match& match, std::string wire) {
    const auto shared = std::make_shared<const std::string>(std::move(wire));
    for (const auto& player : match.players) hub_.PushWire(player, shared);
}

void GameHall::StartMatchLocked(Match& match) {
    match.phase = Phase::Playing;
    nlohmann::json start = {{"players", {match.players[0], match.players[1]}}};
    // Rounded up to whole seconds: 1500 ms is announced as 2, so clients are not told a shorter
    // grace than the real one.
    if (seats_ && seats_->Holds())
        start[Brenvo::Protocol::MatchStartedContent::SeatGraceSeconds] = (settings_.seatGraceMs + 999) / 1000;
    // The start packet goes in front of the first turn's, in the same write, so clients see the
    // start first.
    BeginTurnLocked(match, CoinToss(), Packet(Packet::ServerId, MatchStarted, start, match.id).ToWire());
}

// Builds once the JSON pieces that are the same for every match. It must run after excluded_ is
// filled and before the first turn, because TurnWireLocked inserts these strings as they are.
void GameHall::PrepareTurnTexts() {
    const auto text = [](const std::string& value) {
        std::string out;
        AppendJsonString(out, value);
        return out;
    };
    classicConditionJson_ =
        text(ReplaceAll(settings_.classicRule, "{target}", PersianDigits(settings_.classicTargetScore)));
    deathConditionJson_ = text(settings_.deathMatchRule);
    nlohmann::json excluded = nlohmann::json::array();
    for (const char16_t letter : excluded_) excluded.push_back(LetterText(letter));
    // With the replace handler, text that is not valid UTF-8 gets a substitute character; the
    // default handler would throw.
    excludedJson_ = excluded.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string GameHall::TurnWireLocked(const Match& match, int seconds) const {
    const bool classic = match.type == MatchType::Classic;
    // The content written straight as text, as a JSON object of these members would be (in name order).
    std::string content;
    content.reserve(320);
    const Brenvo::Protocol::TurnScore scores[2] = {{match.players[0], match.scores[0]},
                                                   {match.players[1], match.scores[1]}};
    Brenvo::Protocol::WriteTurn(content, classic ? classicConditionJson_ : deathConditionJson_,
                                match.players[match.turn], seconds, scores, NoLetter, excludedJson_,
                                LetterText(match.rules.firstLetter), AppendJsonString);
    return Packet::Wire(Packet::ServerId, match.id, TurnStarted, content);
}

// Sends whatever wire text is passed in before, followed by the turn packet, as one write. The
// seconds shown are rounded up (4500 ms shows 5), while the timer uses the exact milliseconds. The
// turn must be set first, since the packet names the mover from it.
void GameHall::BeginTurnLocked(Match& match, int turn, std::string before) {
    match.turn = turn;
    const int ms = match.type == MatchType::Classic ? settings_.classicTurnMs : settings_.deathMatchTurnMs;
    before += TurnWireLocked(match, (ms + 999) / 1000);
    SendToBothLocked(match, std::move(before));
    ArmTimerLocked(match, ms);
}

// Takes the winner as a side, 0 or 1. The end packet is built here but only placed in outcomes,
// which the caller must pass to Record once the match's lock is released. seatsMutex_ is taken
// under that lock, so code holding seatsMutex_ must not wait for a match.
void GameHall::EndMatchLocked(Match& match, int winner, Outcomes& outcomes) {
    // [seat hook] A held seat ends with its match; its player learns the result when it comes back.
    if (seats_ && seats_->Holds()) {
        std::lock_guard seatsLock(seatsMutex_);
        for (int side = 0; side < 2; ++side) {
            const SeatKeeper::Seat* seat =
                match.accounts[side] ? seats_->HeldLocked(match.accounts[side]) : nullptr;
            // An account may hold a seat in a different match; that one is left alone.
            if (!seat || seat->matchId != match.id) continue;
            seats_->ReleaseLocked(match.accounts[side]);
            seats_->EndedLocked(match.accounts[side], match.id, side == winner, match.players[winner]);
        }
    }
    outcomes.push_back({match.accounts[winner],
                        match.accounts[1 - winner],
                        {match.players[0], match.players[1]},
                        std::make_shared<const std::string>(
                            Packet(Packet::ServerId, MatchEnded, match.players[winner], match.id).ToWire()),
                        MarksLocked(match),
                        match.id,
                        static_cast<int>(match.type),
                        match.best[winner],
                        match.best[1 - winner]});
    ForgetMatchLocked(match);
}

MicroServiceCallResult GameHall::ReadyGame(const MicroServiceCall& call) {
    const std::string gameId = call.params.at("gameId").get<std::string>();
    // A player of another node: its address, asked now and outside the lock, lets its words be taken
    // without asking Redis.
    std::optional<std::string> remotePeer;
    int64_t remoteHolder = 0;
    if (const ClusterLink* cluster = hub_.Cluster(); cluster && !cluster->IsMine(call.caller)) {
        remotePeer = hub_.PeerAddress(call.caller);
        remoteHolder = hub_.TokenHolder(call.caller);
    }
    // Looked up by caller, so a player cannot ready a match it is not in, even with a valid id.
    const LockedMatch match = LockMatchOf(call.caller);
    if (!match || match->id != gameId) return Refused("NotInThisMatch");
    // A repeated call after the start succeeds without effect, so the match cannot start twice.
    if (match->phase != Phase::Readying) return {true, nullptr};
    const int side = match->players[0] == call.caller ? 0 : 1;
    match->ready[side] = true;
    if (remotePeer && !match->remotePeers[side]) {
        match->remotePeers[side] = remotePeer;
        match->remoteHolders[side] = remoteHolder;
    }
    if (match->ready[0] && match->ready[1]) StartMatchLocked(*match);
    return {true, nullptr};
}

// Checks a word and plays it, in one pass if the mover's address is known. Otherwise it unlocks,
// asks the cluster and starts over, since the match may have ended or the turn passed meanwhile.
// The answer is used only if the mover is still the player asked about.
MicroServiceCallResult GameHall::CheckWordCall(const MicroServiceCall& call) {
    const std::string gameId = call.params.at("gameId").get<std::string>();
    const std::string word = call.params.at("word").get<std::string>();
    Outcomes outcomes;
    MicroServiceCallResult result{true, nullptr};
    // The address of a mover of another node, asked of the cluster without the lock (once per player).
    std::string asked;
    std::optional<std::string> askedAddress;
    int64_t askedHolder = 0;
    for (;;) {
        LockedMatch locked = LockMatch(gameId);
        if (!locked) throw MicroServiceError(ApiResponseCode::ChannelNotFound, "no such match");
        Match& match = *locked;
        // The call names no sender: only the address of the player whose turn it is may play, and with a
        // web token, when the mover's account is linked, only that account (two players behind one address).
        const std::string& mover = match.players[match.turn];
        auto moverAddress = MoverAddressLocked(match);
        if (!moverAddress && asked == mover) {
            // Only a found address is stored; after a failed lookup the next word asks again.
            if (askedAddress) {
                match.remotePeers[match.turn] = askedAddress;
                match.remoteHolders[match.turn] = askedHolder;
            }
            // emplace wraps even an empty answer, so the loop goes on to the refusal instead of
            // asking forever.
            moverAddress.emplace(askedAddress);  // none: that player is gone, the word is refused
        }
        if (!moverAddress) {
            // A call that may not block gives up before the cluster is asked, with nothing
            // changed.
            if (!call.mayBlock) throw MicroServiceWouldWait();
            asked = mover;
            locked.lock.unlock();
            askedAddress = hub_.PeerAddress(asked);
            askedHolder = hub_.TokenHolder(asked);
            continue;
        }
        if (match.phase != Phase::Playing || *moverAddress != call.remoteAddress)
            throw MicroServiceError(ApiResponseCode::AccessDenied, "not this address's turn");
        const int64_t moverAccount = match.accounts[match.turn];
        if (call.tokenAccount && moverAccount != 0 && *call.tokenAccount != moverAccount)
            throw MicroServiceError(ApiResponseCode::AccessDenied, "not this account's turn");
        // A mover linked by its token plays only with that token.
        const ClusterLink* cluster = hub_.Cluster();
        const int64_t holder =
            !cluster || cluster->IsMine(mover) ? hub_.TokenHolder(mover) : match.remoteHolders[match.turn];
        // An empty tokenAccount does not equal a holder, so a call without a token is refused
        // here, though the check above lets it through.
        if (holder != 0 && call.tokenAccount != holder)
            throw MicroServiceError(ApiResponseCode::AccessDenied, "not this account's turn");
        const CheckedWord checked = CheckWord(*match.words, match.played, match.rules, word);
        const bool accepted = checked.refusal == Brenvo::Rules::Refusal::None;
        Metrics::WordChecked(accepted);
        // A refused word leaves the turn, score and deadline as they were: the mover may try again
        // until time runs out.
        if (!accepted) return Refused(Brenvo::Rules::RefusalName(checked.refusal).data());

        const int turn = match.turn;
        match.scores[turn] += checked.points;
        match.played.Add(checked.word);
        match.best[turn].Add(checked.word, checked.points);
        match.log.push_back({turn, Brenvo::Text::Utf16ToUtf8(checked.word), checked.points});
        std::string content;
        Brenvo::Protocol::WriteWordPlayed(content, checked.points, mover, match.log.back().word,
                                          AppendJsonString);
        std::string played = Packet::Wire(mover, match.id, WordPlayed, content);
        result.result = checked.points;
        // Only a classic match ends on points: with a target of 50, a word of 5 at 46 makes 51 and
        // wins. The word is sent before the match ends, and no further turn begins.
        if (match.type == MatchType::Classic && match.scores[turn] >= settings_.classicTargetScore) {
            SendToBothLocked(match, std::move(played));
            EndMatchLocked(match, turn, outcomes);
        } else {
            // The word and the next turn go out in one write.
            match.rules.firstLetter = checked.nextLetter;
            // The next letter is set beforehand because the turn packet built in this call shows
            // it.
            BeginTurnLocked(match, 1 - turn, std::move(played));
        }
        break;
    }
    Record(std::move(outcomes));
    return result;
}

// Leaving loses the match in any phase, even before both are ready and whoever's turn it is.
MicroServiceCallResult GameHall::LeaveGame(const MicroServiceCall& call) {
    Outcomes outcomes;
    {
        const LockedMatch match = LockMatchOf(call.caller);
        if (!match) return Refused("NotInMatch");
        EndMatchLocked(*match, match->players[0] == call.caller ? 1 : 0, outcomes);
    }
    Record(std::move(outcomes));
    return {true, nullptr};
}

MicroServiceCallResult GameHall::SendEmoji(const MicroServiceCall& call) {
    const std::string emoji = Brenvo::Text::ShownText(call.params.at("emoji").get<std::string>());
    // Measured after ShownText, so the limit applies to the text actually sent, in bytes: 128
    // holds 32 characters of four bytes.
    if (emoji.empty() || emoji.size() > MaxEmojiBytes) return Refused("BadEmoji");
    const LockedMatch match = LockMatchOf(call.caller);
    if (!match) return Refused("NotInMatch");
    const std::string& other = match->players[match->players[0] == call.caller ? 1 : 0];
    hub_.Push(other, Packet(call.caller, Emote, emoji, match->id));
    return {true, nullptr};
}

}  // namespace BrenvoServer::Game
