#pragma once
// The game's micro-service "main": the matchmaking queues and custom matches ("matchMaking") and the
// referee of every match ("game"). Its state is split by what guards it, so that two matches' words never
// wait on each other and a word never waits on matchmaking:
//   1. queueMutex_    matchmaking and challenges: the queues and their timers, the shared waits, pending
//                     challenges and rematches. Every match is created under it, and so every place a
//                     connection takes in a match, which keeps a connection in at most one of them.
//   2. Match::mutex   one match: its state, its timer, the packets of its players. Never two at once.
//   3. tableMutex_    the table of matches: id -> match, connection -> match. Held only to look up or
//                     change an entry; a word takes its match from here, lets go, then locks the match.
//   4. seatsMutex_    the held seats (SeatKeeper).
// A path that holds more than one takes them in that order (1 before 2 before 3 before 4), and nothing
// else is waited for under 3 or 4. The result recorder is a strand of its own (recorder_, one thread),
// which runs with none of them held. Redis is never asked and no socket is written under any of them:
// packets pushed under a lock are queued on their connections (under a WriteBatch) and written once it is
// released, so two players still see the packets of their match in the same order; results and the
// clearing of Redis marks go to the recorder after the locks are released.
//
// A function marked Locked runs under the lock of what it is given (a match: its Match::mutex) or, for the
// queues, requests and the creation of matches, under queueMutex_; each says which where it is not plain.
//
// Who may act: every function that names its caller acts for that connection only (the registry checks
// the caller's address); "checkWord" names no caller, so it is taken only from the address of the
// connection whose turn it is and, when the request carries a web token, only for that connection's
// account. A connection waits in at most one queue and plays at most one match.

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "protocol/GameProtocol.h"
#include "server/common/GameSettings.h"
#include "server/game/BestWords.h"
#include "server/game/RatingQueue.h"
#include "server/game/Referee.h"
#include "server/game/SeatKeeper.h"
#include "server/game/SenderRate.h"
#include "server/game/WordList.h"
#include "server/realtime/RealtimeModule.h"

namespace boost::asio {
class thread_pool;
}  // namespace boost::asio

namespace BrenvoServer {
class ClusterLink;
struct HostedPlayer;
class RealtimeServices;
class MicroServiceRegistry;
struct MicroServiceCall;
struct MicroServiceCallResult;
namespace Storage {
class Database;
class RatingStore;
}  // namespace Storage
}  // namespace BrenvoServer

namespace BrenvoServer::Game {

using Brenvo::Protocol::MatchType;
// The game's packet issues.
using Brenvo::Protocol::ChannelFound;
using Brenvo::Protocol::DuelResumed;
using Brenvo::Protocol::Emote;
using Brenvo::Protocol::MatchEnded;
using Brenvo::Protocol::MatchRequest;
using Brenvo::Protocol::MatchRequestAccepted;
using Brenvo::Protocol::MatchRequestRejected;
using Brenvo::Protocol::MatchStarted;
using Brenvo::Protocol::NobodyFound;
using Brenvo::Protocol::OpponentAway;
using Brenvo::Protocol::OpponentBack;
using Brenvo::Protocol::TurnStarted;
using Brenvo::Protocol::WordPlayed;

class GameHall : public RealtimeModule, public std::enable_shared_from_this<GameHall> {
public:
    // `db` (may be null) is where results are recorded and published word lists are found.
    GameHall(RealtimeServices& hub, GameSettings settings, std::shared_ptr<Storage::Database> db,
             const std::string& defaultWordsFile);
    ~GameHall() override;

    void Register(MicroServiceRegistry& registry);
    // On a node of a cluster (the hub's cluster, after Register): the queues are shared, closes on other
    // nodes end this node's matches with their players, and so does a node that is gone.
    void AttachCluster(ClusterLink& cluster) override;
    // Cancels every timer and forgets every queue, request and match (the server is stopping).
    void Stop() override;
    // "giveUpSeat": another node's player queues, challenges or asks a rematch from a new stream while its
    // seat is held here.
    std::optional<HttpResponse> AnswerNodeCall(const std::string& name,
                                               const MicroServiceCall& call) override;

    std::string WordsOrigin() const { return words_.Origin(); }
    size_t MatchCount() const;

    // What the hall holds right now, for the operator's figures.
    struct Census {
        size_t matches = 0;
        size_t queued[2] = {0, 0};     // by MatchType
        size_t pendingChallenges = 0;  // friend challenges not yet expired
    };
    Census Count() const;
    // A match as the operator's console lists it; `words` in the order they were played.
    struct MatchView {
        std::string id;
        MatchType type = MatchType::Classic;
        bool playing = false;  // false while the players ready
        std::string players[2];
        int64_t accounts[2] = {0, 0};
        int scores[2] = {0, 0};
        int turn = 0;
        int64_t msLeft = 0;  // of the current turn (or the ready wait)
        std::vector<std::string> words;
    };
    std::vector<MatchView> Matches() const;

private:
    // What to record once the lock is released, and the end packet that goes out after it, so that a
    // player who asks for the counts on the end packet already finds this match in them. On a node of a
    // cluster the match's marks in Redis are cleared first, off the lock and the I/O threads.
    struct Outcome {
        int64_t winnerAccount = 0;
        int64_t loserAccount = 0;
        std::vector<std::string> players;
        std::shared_ptr<const std::string> endWire;  // null: a match called off, nothing to send
        std::vector<HostedPlayer> unmark;            // of match `matchId`
        std::string matchId;
        int matchType = -1;                 // -1: not known (a match of a lost node), not rated
        BestWords winnerWords, loserWords;  // for the players' records
    };
    using Outcomes = std::vector<Outcome>;

    struct Request {
        std::string matchId, requester, opponent;
        MatchType type = MatchType::Classic;
        bool accepted = false;
        std::chrono::steady_clock::time_point expires;
    };
    enum class Phase { Readying, Playing };
    struct Match {
        std::string id;
        MatchType type = MatchType::Classic;
        Phase phase = Phase::Readying;
        std::string players[2];
        int64_t accounts[2] = {0, 0};
        bool ready[2] = {false, false};
        int scores[2] = {0, 0};
        int turn = 0;
        uint64_t turnSerial = 0;                         // of the timer's current wait
        std::chrono::steady_clock::time_point deadline;  // when the ready wait or the turn runs out
        bool timerSet = false;                           // a wait is pending
        TurnRules rules;
        std::shared_ptr<const WordList> words;
        PlayedWords played;
        BestWords best[2];  // of each side
        struct Played {
            int side = 0;
            std::string word;  // UTF-8
            int points = 0;
        };
        std::vector<Played> log;  // in the order played, for a player who comes back
        std::unique_ptr<boost::asio::steady_timer> timer;
        std::optional<std::string> remotePeers[2];  // of players on other nodes, asked once
        int64_t remoteHolders[2] = {0, 0};          // their TokenHolder, asked with the address
        // Everything above that changes is guarded by this (id, type and accounts never change).
        std::mutex mutex;
        bool ended = false;  // out of the table: whoever still holds it leaves it alone
    };
    // A match taken from the table and locked alone (tableMutex_ is no longer held).
    struct LockedMatch {
        std::shared_ptr<Match> match;  // declared first: the lock is released before the match may go
        std::unique_lock<std::mutex> lock;
        explicit operator bool() const { return match != nullptr; }
        Match& operator*() const { return *match; }
        Match* operator->() const { return match.get(); }
    };
    // A place in a shared queue: the timer that gives up on it.
    struct SharedWait {
        uint64_t serial = 0;
        std::unique_ptr<boost::asio::steady_timer> timer;
    };

    // matchMaking
    MicroServiceCallResult AddToQueue(const MicroServiceCall& call);
    MicroServiceCallResult RemoveFromQueue(const MicroServiceCall& call);
    MicroServiceCallResult RequestToJoinMatch(const MicroServiceCall& call);
    MicroServiceCallResult AcceptJoinMatch(const MicroServiceCall& call);
    MicroServiceCallResult RejectCustomMatchRequest(const MicroServiceCall& call);
    MicroServiceCallResult CreateOrJoinCustomMatch(const MicroServiceCall& call);
    // game
    MicroServiceCallResult ReadyGame(const MicroServiceCall& call);
    MicroServiceCallResult CheckWordCall(const MicroServiceCall& call);
    MicroServiceCallResult LeaveGame(const MicroServiceCall& call);
    MicroServiceCallResult SendEmoji(const MicroServiceCall& call);
    MicroServiceCallResult RejoinGame(const MicroServiceCall& call);

    // Held seats (SeatKeeper): the hooks of the close path, the rejoin and the calls that start anew.
    // Holds the seat of `id`, which just closed, when the match and its account allow it; false: the
    // match ends as it always did.
    bool HoldSeatLocked(Match& match, const std::string& id);
    // Ends `matchId` as a loss for `account` if its seat is still the hold `serial` (its grace ran out, or
    // it was given up); a seat taken back meanwhile is left alone.
    void EndHeldSeat(int64_t account, const std::string& matchId, uint64_t serial);
    // `newId` of the same account takes back side `side` of `match`: the duel's state goes to it.
    void TakeSeatLocked(Match& match, int side, const std::string& newId);
    // A player who starts something new while its seat is held gives that seat up (and loses the match):
    // `account`, linked to the caller. On a cluster the seat is held on the match's host, which may be
    // another node: it is told without waiting for it.
    void GiveUpSeatOf(const MicroServiceCall& call, int64_t account);
    // The seat held here for the account, if any (false: none).
    bool GiveUpHeldSeat(int64_t account);
    std::string DuelStateWireLocked(const Match& match) const;

    void OnClosed(const std::string& id);
    void OnNodeLost(char node);
    MicroServiceCallResult AddToSharedQueue(ClusterLink& cluster, MatchType type, const std::string& id,
                                            int64_t account);
    void ExpireSharedWait(const std::string& id, uint64_t serial);
    void ArmSharedWaitLocked(const std::string& id, int ms);
    static constexpr int RetryAfterMs = 200;  // a shared wait's end the cluster could not take yet
    // On a node of a cluster: whether Redis marks the connection as playing a match (on any node).
    // Asked without the lock.
    bool PlaysElsewhere(const std::string& id);
    // The address of the player whose turn it is, or nothing when it is of a player of another node whose
    // address is not known yet (it is asked of the cluster once, without the lock).
    std::optional<std::optional<std::string>> MoverAddressLocked(Match& match);
    // The match's players as the cluster marks them (empty off a cluster). A new match is marked before
    // it is created here, without the lock, so that nobody asks about it before the cluster knows it.
    std::vector<HostedPlayer> Marks(const std::string& matchId, const std::string& a, int64_t accountA,
                                    const std::string& b, int64_t accountB) const;
    std::vector<HostedPlayer> MarksLocked(const Match& match) const;

    // Under the lock. This node's own queues only (off a cluster).
    bool LeaveQueueLocked(const std::string& id);
    void ExpireQueueEntry(MatchType type, uint64_t serial);
    // Two players of a queue paired: their match, and the packet that tells each.
    void PairLocked(MatchType type, const RatingQueue::Entry& first, const RatingQueue::Entry& second);
    // The sweep of a queue: set to `at`, when two of its waiting players may first meet, unless it is
    // set earlier already (none: nothing to set).
    void ArmSweepLocked(MatchType type, std::optional<RatingQueue::Clock::time_point> at);
    void Sweep(MatchType type);
    void PurgeRequestsLocked();
    using MatchIndex = std::unordered_map<std::string, std::shared_ptr<Match>>;
    // The match `key` names in `index` (matches_ or playing_), taken under tableMutex_ and then locked alone.
    LockedMatch TakeAndLock(const MatchIndex& index, const std::string& key) const;
    // The live match of that id, or the one connection `id` plays, locked; empty when there is none.
    LockedMatch LockMatch(const std::string& matchId) const;
    LockedMatch LockMatchOf(const std::string& id) const;
    // Every match in the table, none of them locked.
    std::vector<std::shared_ptr<Match>> TableSnapshot() const;
    // Under queueMutex_. With `announce`, both players are told the match id (players[0] first) before
    // anything else of the match can happen.
    void CreateMatchLocked(MatchType type, const std::string& matchId, const std::string& a, int64_t accountA,
                           const std::string& b, int64_t accountB, bool announce = false);
    // The match leaves the table and its timer stops; whoever still holds it finds it ended.
    void ForgetMatchLocked(Match& match);
    void StartMatchLocked(Match& match);
    // Queues the turn packet for both players after `before` (wire text of packets that go with it).
    void BeginTurnLocked(Match& match, int turn, std::string before = {});
    // The turn packet of the current turn, with `seconds` as its time.
    std::string TurnWireLocked(const Match& match, int seconds) const;
    void SendToBothLocked(const Match& match, std::string wire);
    // The deadline moves with every turn; the timer is set again only when it would ring too late (one
    // that rings early is set for the deadline then), so a turn costs no timer cancellation.
    void ArmTimerLocked(Match& match, int ms);
    void WaitLocked(Match& match);
    void OnMatchTimer(const std::string& matchId, uint64_t serial);
    void EndMatchLocked(Match& match, int winner, Outcomes& outcomes);
    // Records the results on a thread of its own (the callers may be I/O threads), then sends the end
    // packets.
    void Record(Outcomes outcomes);
    void RecordOne(Storage::RatingStore& ratings, const Outcome& o);
    // The rating a queue orders a player by: cached, or read from the database (never under the lock).
    double QueueRating(int64_t account, MatchType type);

    int64_t LinkedAccount(const std::string& id) const;  // 0: none
    static std::optional<MatchType> TypeParam(const nlohmann::json& params);
    std::string NewMatchIdLocked();

    RealtimeServices& hub_;
    const GameSettings settings_;
    std::shared_ptr<Storage::Database> db_;
    WordSource words_;
    std::vector<char16_t> excluded_;
    // Parts of the turn packet that never change, as JSON text.
    std::string classicConditionJson_, deathConditionJson_, excludedJson_;
    void PrepareTurnTexts();

    std::atomic<bool> stopped_{false};
    // Matchmaking and challenges, under queueMutex_. Matchmaking by rating (RatingQueue.h): the queues, the
    // timers that give up on their places, and the ratings read for them before the lock is taken.
    mutable std::mutex queueMutex_;
    RatingQueue queues_[2];  // by MatchType
    std::unordered_map<std::string, std::unique_ptr<boost::asio::steady_timer>> queueTimers_;
    // Per queue, the timer that pairs two who wait once their windows reach each other, and its time.
    std::unique_ptr<boost::asio::steady_timer> sweepTimers_[2];
    RatingQueue::Clock::time_point sweepAt_[2];
    RatingCache ratingCache_;
    std::unordered_map<std::string, MatchType> queuedIn_;  // connection -> its queue
    std::map<std::string, Request> requests_;              // by match id
    std::deque<std::string> requestOrder_;                 // match ids, oldest first (all live equally long)
    std::unordered_map<std::string, SharedWait> sharedWaits_;  // this node's connections in shared queues
    uint64_t nextSerial_ = 1;
    SenderRate challengeRate_;  // requests sent, by requester (a lock of its own)
    // The table of matches, under tableMutex_.
    mutable std::mutex tableMutex_;
    MatchIndex matches_;  // by match id
    MatchIndex playing_;  // connection -> its match
    // The held seats, under seatsMutex_ (the pointer is set once, by Register).
    mutable std::mutex seatsMutex_;
    std::unique_ptr<SeatKeeper> seats_;  // made by Register, which knows the hall's owner
    // One thread for the database: results in order, and the look for a newer word list.
    std::unique_ptr<boost::asio::thread_pool> recorder_;
};

}  // namespace BrenvoServer::Game
