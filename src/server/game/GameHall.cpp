/*
 * Keeps the server's matches, queues and match requests, and ends matches when a connection closes
 * or a cluster node is lost. Register ties each client call to a method here and to the node that
 * must answer it. Code that ends a match does so under the locks and only gathers Outcomes; Record
 * then clears the cluster marks, stores the ratings and sends the end packets after the locks are
 * released. Where several locks are held, queueMutex_ comes first, before the mutex of a match,
 * the table or the seats. Once stopped_ is set, late events are ignored.
 */
#include "server/game/GameHall.h"

#include <openssl/rand.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <charconv>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "server/game/Letters.h"
#include "server/realtime/ClusterLink.h"
#include "server/realtime/MicroService.h"
#include "server/realtime/RealtimeServices.h"
#include "server/realtime/StreamClient.h"
#include "server/storage/Database.h"
#include "server/storage/RatingStore.h"
#include "text/Utf8.h"

namespace BrenvoServer::Game {

namespace {

int AtLeastOne(int ms) { return ms < 1 ? 1 : ms; }

RatingQueue::Window WindowOf(const GameSettings& settings) {
    return {static_cast<double>(settings.ratingWindowPoints),
            static_cast<double>(settings.ratingWindowPointsPerSecond)};
}

std::string Utf8(const std::u16string& word) { return Brenvo::Text::Utf16ToUtf8(word); }

// Raises values that are too low to the smallest usable one, so that later code need not check
// them: a classicTurnMs of 0 becomes 1. A seatGraceMs of 0 is allowed, and only a negative one is
// changed.
GameSettings Sane(GameSettings settings) {
    settings.queueWaitMs = AtLeastOne(settings.queueWaitMs);
    settings.requestLifetimeMs = AtLeastOne(settings.requestLifetimeMs);
    settings.readyWaitMs = AtLeastOne(settings.readyWaitMs);
    settings.classicTurnMs = AtLeastOne(settings.classicTurnMs);
    settings.deathMatchTurnMs = AtLeastOne(settings.deathMatchTurnMs);
    if (settings.classicTargetScore < 1) settings.classicTargetScore = 1;
    if (settings.minWordLength < 1) settings.minWordLength = 1;
    if (settings.seatGraceMs < 0) settings.seatGraceMs = 0;
    return settings;
}

}  // namespace

// The initialisers of words_, the queues and the rate limit read settings_ and db_, so those two
// must stay declared before them. The recorder pool has a single thread, so results are written
// one at a time in the order they were posted.
GameHall::GameHall(RealtimeServices& hub, GameSettings settings, std::shared_ptr<Storage::Database> db,
                   const std::string& defaultWordsFile)
    : hub_(hub),
      settings_(Sane(std::move(settings))),
      db_(std::move(db)),
      words_(settings_.wordsFile, db_.get(), defaultWordsFile),
      queues_{RatingQueue(WindowOf(settings_)), RatingQueue(WindowOf(settings_))},
      challengeRate_(settings_.challengesPerMinute, std::chrono::minutes(1)),
      recorder_(std::make_unique<boost::asio::thread_pool>(1)) {
    // Tested before the conversion, so that a damaged setting stops the start instead of excluding
    // the wrong letters.
    if (!Brenvo::Text::IsValidUtf8(settings_.excludedLetters))
        throw std::runtime_error("game setting excludedLetters is not UTF-8 text");
    const std::u16string excluded = Brenvo::Text::Utf8ToUtf16(settings_.excludedLetters);
    // A letter beyond the 16-bit range becomes two surrogate units in UTF-16. For example, U+1F600
    // becomes D83D DE00, and excluding those halves one by one would not mean that letter.
    for (const char16_t letter : excluded)
        if (letter >= 0xD800 && letter <= 0xDFFF)
            throw std::runtime_error("game setting excludedLetters holds a letter the game cannot type");
    excluded_.assign(excluded.begin(), excluded.end());
    PrepareTurnTexts();
}

// Posted tasks hold a plain `this`, so they have to finish before the members they use are
// destroyed.
GameHall::~GameHall() { recorder_->join(); }  // the results still being recorded

// Needs a hall that is already owned by a shared_ptr, since it calls shared_from_this. The
// registered handlers hold the hall strongly, while listeners and route lookups hold it weakly and
// do nothing, or fall back to the caller, once it is gone.
void GameHall::Register(MicroServiceRegistry& registry) {
    using Method = MicroServiceCallResult (GameHall::*)(const MicroServiceCall&);
    // Where each call is answered on a node of a cluster: a match's calls on its host (the parameter that
    // names the match), a request's on the requester's node (its match id names that node), leaving and
    // emotes on the host of the match the caller plays, a rejoin on the host of the match its account
    // plays (its new stream may be on any node), the rest on the caller's node.
    enum class Route { Caller, Param, PlayedMatch, AccountMatch };
    struct Entry {
        Brenvo::Protocol::GameCall call;
        const char* caller;
        Method method;
        Route route;
        const char* param = nullptr;  // Route::Param: the parameter whose id names the node
        MicroServiceRuns runs = MicroServiceRuns::OnIoThread;
    };
    namespace Calls = Brenvo::Protocol::Calls;
    const Entry entries[] = {
        {Calls::AddToQueue, "netId", &GameHall::AddToQueue, Route::Caller},
        {Calls::RemoveFromQueue, "netId", &GameHall::RemoveFromQueue, Route::Caller},
        {Calls::RequestToJoinMatch, "senderId", &GameHall::RequestToJoinMatch, Route::Caller},
        {Calls::AcceptJoinMatch, "opponentId", &GameHall::AcceptJoinMatch, Route::Param, "matchId"},
        {Calls::RejectCustomMatchRequest, "netId", &GameHall::RejectCustomMatchRequest, Route::Param,
         "opponentId"},
        {Calls::CreateOrJoinCustomMatch, "netId", &GameHall::CreateOrJoinCustomMatch, Route::Param,
         "matchId"},
        {Calls::ReadyGame, "netId", &GameHall::ReadyGame, Route::Param, "gameId"},
        {Calls::CheckWord, "", &GameHall::CheckWordCall, Route::Param, "gameId",
         MicroServiceRuns::OnIoThreadOnNodes},
        {Calls::LeaveGame, "netId", &GameHall::LeaveGame, Route::PlayedMatch},
        {Calls::SendEmoji, "netId", &GameHall::SendEmoji, Route::PlayedMatch},
        {Calls::RejoinGame, "netId", &GameHall::RejoinGame, Route::AccountMatch},
    };
    const auto self = shared_from_this();
    // None of them blocks in a single process (the database is used on recorder_), so they run on the
    // I/O thread. A node of a cluster answers them on the pool (they may ask Redis), all but a word,
    // which asks Redis only when its mover's address is not known yet.
    const std::weak_ptr<GameHall> weak = self;
    // Made here and not in the constructor because the callback needs a weak pointer to the hall,
    // which does not exist until a shared_ptr owns it. Until then seats_ is null, which is why
    // other methods test it. A strong pointer would form a cycle, as the hall owns the keeper.
    seats_ =
        std::make_unique<SeatKeeper>(hub_.Io(), std::chrono::milliseconds(settings_.seatGraceMs),
                                     [weak](int64_t account, const std::string& matchId, uint64_t serial) {
                                         if (const auto hall = weak.lock())
                                             hall->EndHeldSeat(account, matchId, serial);
                                     });
    for (const Entry& e : entries) {
        MicroServiceRoute route;
        switch (e.route) {
            case Route::Caller:
                break;
            case Route::Param:
                route.owner = [name = std::string(e.param)](const nlohmann::json& params,
                                                            const std::string&) {
                    // A missing parameter, or one that is not a string, gives an empty id instead
                    // of an exception while the call is being routed.
                    const auto it = params.find(name);
                    return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
                };
                break;
            case Route::PlayedMatch:
                // Without a cluster or a marked match the caller's own id is answered, so the call
                // is routed by the caller rather than by a match.
                route.owner = [weak](const nlohmann::json&, const std::string& caller) {
                    const auto hall = weak.lock();
                    ClusterLink* cluster = hall ? hall->hub_.Cluster() : nullptr;
                    const std::string match = cluster ? cluster->PlayingMatch(caller) : std::string();
                    return match.empty() ? caller : match;
                };
                route.asksCluster = true;
                break;
            case Route::AccountMatch:
                route.owner = [weak](const nlohmann::json&, const std::string& caller) {
                    const auto hall = weak.lock();
                    ClusterLink* cluster = hall ? hall->hub_.Cluster() : nullptr;
                    // The account is nonzero only when `cluster` is set, so the next line may use
                    // the pointer after testing the account alone.
                    const int64_t account = cluster ? hall->LinkedAccount(caller) : 0;
                    const std::string match = account ? cluster->MatchOfAccount(account) : std::string();
                    // The mark of a host that is gone lapses (the survivors clear it); until then the call
                    // fails as every call for that host does.
                    return match.empty() ? caller : match;
                };
                route.asksCluster = true;
                break;
        }
        registry.Register(
            std::string(Brenvo::Protocol::MicroService), std::string(e.call.module),
            std::string(e.call.function), e.caller,
            [self, method = e.method](const MicroServiceCall& call) { return ((*self).*method)(call); },
            std::move(route), e.runs);
    }
    hub_.AddCloseListener([weak](const std::string& id) {
        if (const auto hall = weak.lock()) hall->OnClosed(id);
    });
}

// Connections closed on other nodes go through the same OnClosed as local ones, which tells the
// two apart with IsMine. Like Register, this needs a hall owned by a shared_ptr.
void GameHall::AttachCluster(ClusterLink& cluster) {
    const std::weak_ptr<GameHall> weak = shared_from_this();
    cluster.AddRemoteClosedListener([weak](const std::string& id) {
        if (const auto hall = weak.lock()) hall->OnClosed(id);
    });
    cluster.AddNodeLostListener([weak](char node) {
        if (const auto hall = weak.lock()) hall->OnNodeLost(node);
    });
}

// Settles what a lost node leaves behind in three steps: matches hosted here with a player on that
// node are ended, requests that involve it are dropped, and matches it hosted are won by their
// players connected to this node.
void GameHall::OnNodeLost(char node) {
    ClusterLink* cluster = hub_.Cluster();
    if (!cluster) return;
    // This node's players in matches the lost node hosted win them; asked before taking the lock.
    std::vector<HostedPlayer> hosted;
    // If the lookup fails, `hosted` stays empty and the rest still runs, so the matches and
    // requests held here are settled anyway.
    try {
        hosted = cluster->HostedBy(node);
    } catch (const std::exception& e) {
        std::cerr << "rtc: warning: the matches node " << node << " hosted are not known: " << e.what()
                  << std::endl;
    }
    const WriteBatch batch;
    Outcomes outcomes;
    {
        std::lock_guard queueLock(queueMutex_);
        if (stopped_) return;
        for (const auto& match : TableSnapshot()) {
            std::lock_guard lock(match->mutex);
            // The snapshot was taken without this match's lock, so the match may have ended since
            // then.
            if (match->ended) continue;
            // The index handed to EndMatchLocked is the side that stays: 1 when players[0] was on
            // the lost node, otherwise 0.
            if (ClusterLink::NodeOf(match->players[0]) == node ||
                ClusterLink::NodeOf(match->players[1]) == node)
                EndMatchLocked(*match, ClusterLink::NodeOf(match->players[0]) == node ? 1 : 0, outcomes);
        }
        for (auto it = requests_.begin(); it != requests_.end();) {
            if (ClusterLink::NodeOf(it->second.requester) == node ||
                ClusterLink::NodeOf(it->second.opponent) == node)
                it = requests_.erase(it);
            else
                ++it;
        }
        std::lock_guard tableLock(tableMutex_);
        for (const HostedPlayer& p : hosted) {
            // Each surviving node handles only its own players, so nobody is told twice. A player
            // who is already in a match here is passed over, because the mark is then out of date.
            if (!cluster->IsMine(p.player) || playing_.count(p.player)) continue;
            // The marks carry neither the match type nor the words, hence the -1 and the empty
            // word records. When the two players sit on different surviving nodes, both nodes
            // produce an outcome with the same match id, and RecordOne uses that id as the key
            // under which a result is applied once.
            outcomes.push_back({p.playerAccount,
                                p.opponentAccount,
                                {p.player},
                                std::make_shared<const std::string>(
                                    Packet(Packet::ServerId, MatchEnded, p.player, p.matchId).ToWire()),
                                {p},
                                p.matchId,
                                -1,
                                {},
                                {}});
        }
    }
    Record(outcomes);
}

bool GameHall::PlaysElsewhere(const std::string& id) {
    ClusterLink* cluster = hub_.Cluster();
    return cluster && !cluster->PlayingMatch(id).empty();
}

// Gives one mark per player, each seen from that player's side. For players a (account 7) and b
// (account 9) in match m, they are {a, m, b, 7, 9} and {b, m, a, 9, 7}. Without a cluster the list
// is empty, and Record then skips the clearing.
std::vector<HostedPlayer> GameHall::Marks(const std::string& matchId, const std::string& a, int64_t accountA,
                                          const std::string& b, int64_t accountB) const {
    if (!hub_.Cluster()) return {};
    return {{a, matchId, b, accountA, accountB}, {b, matchId, a, accountB, accountA}};
}

std::vector<HostedPlayer> GameHall::MarksLocked(const Match& match) const {
    return Marks(match.id, match.players[0], match.accounts[0], match.players[1], match.accounts[1]);
}

// Sets stopped_ and empties the state under one hold of queueMutex_, so a close or node loss that
// was waiting for the lock finds the flag and returns. No Outcomes are gathered, so matches cut
// off here get no winner from this method.
void GameHall::Stop() {
    std::lock_guard queueLock(queueMutex_);
    stopped_ = true;
    for (auto& queue : queues_) queue.Clear();
    queueTimers_.clear();  // cancels them
    for (auto& timer : sweepTimers_) timer.reset();
    queuedIn_.clear();
    sharedWaits_.clear();
    requests_.clear();
    requestOrder_.clear();
    for (const auto& match : TableSnapshot()) {
        std::lock_guard lock(match->mutex);
        if (!match->ended) ForgetMatchLocked(*match);
    }
    std::lock_guard seatsLock(seatsMutex_);
    if (seats_) seats_->ClearLocked();
}

// Copies the pointers so that callers can lock matches one by one without holding tableMutex_. A
// match removed meanwhile stays alive through its copy, so callers must test `ended` after locking
// it.
std::vector<std::shared_ptr<GameHall::Match>> GameHall::TableSnapshot() const {
    std::lock_guard lock(tableMutex_);
    std::vector<std::shared_ptr<Match>> all;
    all.reserve(matches_.size());
    for (const auto& [id, match] : matches_) all.push_back(match);
    return all;
}

size_t GameHall::MatchCount() const {
    std::lock_guard lock(tableMutex_);
    return matches_.size();
}

GameHall::Census GameHall::Count() const {
    const auto now = std::chrono::steady_clock::now();
    Census census;
    std::lock_guard queueLock(queueMutex_);
    for (size_t type = 0; type < 2; ++type) census.queued[type] = queues_[type].Size();
    // A request past its time can still be in the map, so the expiry is compared here instead of
    // counting the entries.
    for (const auto& [id, request] : requests_)
        if (request.expires > now) ++census.pendingChallenges;
    census.matches = MatchCount();
    return census;
}

// Each match is locked in turn, so every view is consistent in itself, but the list as a whole is
// not one single moment.
std::vector<GameHall::MatchView> GameHall::Matches() const {
    const auto now = std::chrono::steady_clock::now();
    const auto all = TableSnapshot();
    std::vector<MatchView> views;
    views.reserve(all.size());
    for (const auto& match : all) {
        std::lock_guard lock(match->mutex);
        if (match->ended) continue;
        MatchView& v = views.emplace_back();
        v.id = match->id;
        v.type = match->type;
        v.playing = match->phase == Phase::Playing;
        for (int i = 0; i < 2; ++i) {
            v.players[i] = match->players[i];
            v.accounts[i] = match->accounts[i];
            v.scores[i] = match->scores[i];
        }
        v.turn = match->turn;
        // A deadline can already be past when the match is read, for example by 300 ms; that shows
        // as 0 and not as a negative time.
        v.msLeft = std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(match->deadline - now).count());
        for (const std::u16string& word : match->played) v.words.push_back(Brenvo::Text::Utf16ToUtf8(word));
    }
    return views;
}

// Runs for connections of this node and, in a cluster, of the others. It clears the connection's
// requests and queue place, then either holds its seat or ends its match in the opponent's favour.
// Recording waits until the locks are released.
void GameHall::OnClosed(const std::string& id) {
    challengeRate_.Forget(id);
    Outcomes outcomes;
    ClusterLink* cluster = hub_.Cluster();
    bool leaveShared = false;
    const WriteBatch batch;
    {
        // Under queueMutex_ throughout, so that no match is being made with this connection meanwhile.
        std::lock_guard queueLock(queueMutex_);
        if (stopped_) return;
        // A connection of another node left its shared queue place through its own node; this node's own
        // leaves its place on the cluster's strand (this runs on an I/O thread).
        if (!cluster) {
            LeaveQueueLocked(id);
        } else if (cluster->IsMine(id)) {
            sharedWaits_.erase(id);  // its timer is cancelled with it
            leaveShared = true;
        }
        for (auto it = requests_.begin(); it != requests_.end();) {
            if (it->second.requester == id || it->second.opponent == id)
                it = requests_.erase(it);
            else
                ++it;
        }
        // The match stays locked only for this block, so its lock is released before seatsMutex_
        // is taken below.
        if (const LockedMatch match = LockMatchOf(id)) {
            // [seat hook] A dropped player's seat may wait for it instead of the match ending now.
            if (HoldSeatLocked(*match, id)) return;
            EndMatchLocked(*match, match->players[0] == id ? 1 : 0, outcomes);
        }
        std::lock_guard seatsLock(seatsMutex_);
        if (seats_) seats_->ForgetIdLocked(id);
    }
    if (leaveShared && !cluster->Later([cluster, id] { cluster->LeaveQueue(id); }))
        std::cerr << "rtc: warning: " << id << " closed but stays in a shared queue (Redis is behind)"
                  << std::endl;
    Record(std::move(outcomes));
}

// Answers 0 unless the connection names an account and the hub links that account to this same
// connection. The stored value may be a number or text: "42" gives 42, while "42x" or a number too
// large for 64 bits gives 0. An account now linked to another connection also gives 0.
int64_t GameHall::LinkedAccount(const std::string& id) const {
    const auto value = hub_.MemoryValue(id, RealtimeServices::AccountKey);
    if (!value) return 0;
    int64_t account = 0;
    if (value->is_number_integer()) {
        account = value->get<int64_t>();
    } else if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), account);
        if (ec != std::errc() || end != text.data() + text.size()) return 0;
    } else {
        return 0;
    }
    // Only a claim the hub has linked counts: it was checked against a login from the same address.
    return account > 0 && hub_.NetId(account) == id ? account : 0;
}

// Fails in two ways: a missing or non-numeric "type" throws from the JSON library, while a number
// that is no known match type gives an empty result.
std::optional<MatchType> GameHall::TypeParam(const nlohmann::json& params) {
    const int type = params.at("type").get<int>();
    if (type == static_cast<int>(MatchType::BattleRoyal)) return MatchType::BattleRoyal;
    if (type == static_cast<int>(MatchType::Classic)) return MatchType::Classic;
    return std::nullopt;
}

// The caller must hold queueMutex_, because requests_ is read here and requests and matches share
// one set of ids. The id has 21 characters: "m" and 20 random ones, or on a cluster node named b,
// "mb" and 19 random ones. It is not reserved, so it is certain to be unique only while the lock
// is kept.
std::string GameHall::NewMatchIdLocked() {
    static constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (;;) {
        unsigned char bytes[20];
        // RAND_bytes answers 1 only on success; otherwise the buffer may not be random, so no id
        // is made from it.
        if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a match id");
        std::string id = "m";
        // On a node of a cluster the second character names the node that hosts the match.
        if (ClusterLink* cluster = hub_.Cluster()) id.push_back(cluster->Node());
        for (const unsigned char b : bytes)
            if (id.size() < 21)
                id.push_back(
                    Alphabet[b % 36]);  // 256 % 36 bias is harmless here  // 256 % 36 bias is harmless here
        if (requests_.count(id)) continue;
        std::lock_guard tableLock(tableMutex_);
        if (!matches_.count(id)) return id;
    }
}

// Runs the work on the recorder thread when there is a database or a cluster, since both can
// block, and otherwise directly on the caller's thread. For each outcome the marks are cleared
// first, then the rating is stored, and the end packet goes out last, so a client that reacts to
// the packet comes after both attempts.
void GameHall::Record(Outcomes outcomes) {
    if (outcomes.empty()) return;
    auto record = [this, outcomes = std::move(outcomes)] {
        std::optional<Storage::RatingStore> ratings;
        if (db_) ratings.emplace(*db_);
        for (const Outcome& o : outcomes) {
            if (ClusterLink* cluster = hub_.Cluster(); cluster && !o.unmark.empty()) {
                // A failure is only logged, so an unreachable Redis does not keep the result from
                // being stored or the players from being told.
                try {
                    cluster->ClearPlaying(o.matchId, o.unmark);
                } catch (const std::exception& e) {
                    std::cerr << "rtc: warning: match " << o.matchId << " still marked in Redis: " << e.what()
                              << std::endl;
                }
            }
            // An outcome without a packet exists only to clear marks and has no result to store.
            if (!o.endWire) continue;
            if (ratings) RecordOne(*ratings, o);
            for (const std::string& player : o.players) hub_.PushWire(player, o.endWire);
        }
    };
    if (db_ || hub_.Cluster())
        boost::asio::post(*recorder_, std::move(record));
    else
        record();
}

void GameHall::RecordOne(Storage::RatingStore& ratings, const Outcome& o) {
    // A match counts only between two different linked accounts: against a connection of no account (or
    // of the same one) a player could hand itself wins.
    if (!o.winnerAccount || !o.loserAccount || o.winnerAccount == o.loserAccount) return;
    Storage::MatchResult result;
    result.key = o.matchId;  // a result recorded again (by another node) is applied once
    result.matchType = o.matchType;
    result.winner = o.winnerAccount;
    result.loser = o.loserAccount;
    result.winnerWords = {Utf8(o.winnerWords.longest), Utf8(o.winnerWords.best), o.winnerWords.bestPoints};
    result.loserWords = {Utf8(o.loserWords.longest), Utf8(o.loserWords.best), o.loserWords.bestPoints};
    // Uses the wall clock because the time is stored; the steady clock used for deadlines has no
    // meaning outside this run.
    result.at = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    // Errors stay in here so that Record still sends the end packets and goes on with the next
    // outcome. The rating cache is filled from the ratings the store answers, so it is left as it
    // was when the store throws.
    try {
        for (const auto& change : ratings.Record(result).changes)
            ratingCache_.Set(change.userId, result.matchType, change.after.rating);
    } catch (const std::exception& e) {
        std::cerr << "rtc: warning: a match result was not recorded: " << e.what() << std::endl;
    }
}

}  // namespace BrenvoServer::Game
