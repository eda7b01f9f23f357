#pragma once
// A realtime node of a cluster that shares its state through Redis (see ClusterLink). Keys, all under
// "brenvo:":
//   node:C            the heartbeat of node C, expiring after the keep-alive time
//   nodes             the node characters that have ever joined
//   conn:ID           hash: "peer" (TCP peer address), "account" (the linked account, when one is)
//   nodeconns:C       the connection ids node C holds (for the clean-up when C is gone)
//   acct:ACCOUNT      the connection the account is linked to (the newest link wins)
//   mem:ID            hash: client memory key -> JSON text
//   q:TYPE, qd:ID     a matchmaking queue ("id|account", oldest first) and where ID waits
//   play:ID           the match a connection plays; hosted:C the players of other nodes in C's matches
//   acctmatch:ACCOUNT the match the account plays; it outlives the match a while (AccountMatchKeptMs)
//   chan:NAME         a channel's members (sorted set, scored by the join sequence chanseq); chans:ID the
//                     channels a connection joined
// Channels: "brenvo:n:C" carries pushes, forwarded calls and their answers for node C (those written at
// once as one bundle); "brenvo:all" the connections that closed.
//
// Reads of another node's connection check that node's heartbeat in the same script, so a dead node's
// clients vanish from presence when its heartbeat expires; the survivors remove its keys when they notice.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/cluster/RedisConnection.h"
#include "server/realtime/ClusterLink.h"

namespace BrenvoServer::Cluster {

struct NodeSettings {
    RedisAddress redis;
    char node = 'a';                              // one of a-z, 0-9
    std::chrono::milliseconds keepAlive{15000};   // the heartbeat's lifetime
    std::chrono::milliseconds callTimeout{2000};  // a forwarded call not answered by then fails
};

class RedisCluster final : public ClusterLink {
public:
    // Joins the cluster: throws RedisError when Redis cannot be reached, std::invalid_argument for a bad
    // node character or one that a live node already uses.
    explicit RedisCluster(NodeSettings settings);
    ~RedisCluster() override;
    void Stop();  // leaves the cluster: the heartbeat is removed, the threads end
    // Whether the last heartbeat reached Redis (the node's /health).
    bool RedisReachable() const { return redisReachable_; }

    // ClusterLink
    char Node() const override { return settings_.node; }
    void ConnectionOpened(const std::string& id, const std::string& peerAddress,
                          std::function<void(bool)> registered) override;
    void ConnectionClosed(const std::string& id, int64_t account) override;
    void AccountLinked(const std::string& id, int64_t previousAccount, int64_t account,
                       int64_t tokenHolder) override;
    void MemoryWritten(const std::string& id, const std::string& key, const std::string& valueJson) override;
    std::optional<Remote> Connection(const std::string& id) override;
    std::optional<std::string> MemoryJson(const std::string& id, const std::string& key) override;
    std::string ConnectionOfAccount(int64_t account) override;
    std::vector<std::string> ChannelJoined(const std::string& channel, const std::string& id) override;
    std::vector<std::string> ChannelLeft(const std::string& channel, const std::string& id) override;
    std::vector<std::string> ChannelMembers(const std::string& channel) override;
    std::vector<std::pair<std::string, std::string>> MemoryAll(const std::string& id) override;
    bool Push(const std::string& id, std::shared_ptr<const std::string> wire) override;
    void SetDeliver(
        std::function<void(const std::string& id, std::shared_ptr<const std::string>)> deliver) override;
    std::optional<HttpResponse> Forward(char node, const ForwardedCall& call) override;
    void ForwardAsync(char node, const ForwardedCall& call, ForwardDone done) override;
    void SetCallHandler(std::function<HttpResponse(const ForwardedCall&)> handler,
                        std::function<std::optional<HttpResponse>(const ForwardedCall&)> quick) override;
    QueueJoin JoinQueue(int type, const std::string& id, int64_t account) override;
    bool LeaveQueue(const std::string& id) override;
    std::string PlayingMatch(const std::string& id) override;
    void MarkPlaying(const std::string& matchId, const std::vector<HostedPlayer>& players) override;
    void ClearPlaying(const std::string& matchId, const std::vector<HostedPlayer>& players) override;
    void MovePlaying(const std::string& matchId, const std::vector<HostedPlayer>& before,
                     const std::vector<HostedPlayer>& after) override;
    std::string MatchOfAccount(int64_t account) override;
    std::vector<HostedPlayer> HostedBy(char host) override;
    void AddRemoteClosedListener(std::function<void(const std::string& id)> listener) override;
    void AddNodeLostListener(std::function<void(char node)> listener) override;
    bool Later(std::function<void()> task) override;

    // The live nodes as last seen by the heartbeat (this one included).
    std::set<char> LiveNodes() const override;

private:
    RedisReply Sync(const std::vector<std::string>& args);
    // Removes what `node` left in Redis, a batch of its connections per script (throws RedisError).
    void CleanUp(char node);
    void SyncPipeline(const std::vector<std::vector<std::string>>& commands);  // errors are logged
    // Queued for the writer thread, which sends in order and in batches (answers are only checked).
    // `written`, when given, runs on the writer once Redis answered (true) or the batch was lost (false).
    // False when the queue is full: the write is dropped, `written` is not called.
    bool Async(std::vector<std::string> args, std::function<void(bool)> written = nullptr);
    bool Publish(char node, std::string message);  // false: refused (see Async)
    void Beat();
    void Listen();
    void Write();
    void OnMessage(const std::string& channel, const std::string& message);
    void Lost(char node);
    bool KnownLive(char node);  // asks Redis about a node not seen live yet

    const NodeSettings settings_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> redisReachable_{true};

    // Connections for the calls that wait for their answer, so that callers on different threads do
    // not wait for each other's round trips.
    struct SyncConnection {
        explicit SyncConnection(const RedisAddress& address)
            : connection(address, std::chrono::milliseconds(2000)) {}
        std::mutex mutex;
        RedisConnection connection;
    };
    static constexpr size_t SyncConnections = 4;
    std::vector<std::unique_ptr<SyncConnection>> sync_;
    std::atomic<size_t> nextSync_{0};
    // A free connection of sync_, locked (or, with none free, the next one once it is).
    std::pair<SyncConnection*, std::unique_lock<std::mutex>> TakeSync();

    // Bounds on what waits for Redis: past them a write or a task is refused (and said so), never queued
    // without end while Redis does not answer.
    static constexpr size_t MaxQueuedWrites = 1 << 17;
    static constexpr size_t MaxQueuedTasks = 1 << 16;
    static constexpr size_t MaxQueuedCalls = 4096;

    struct QueuedWrite {
        std::vector<std::string> args;
        std::function<void(bool)> written;
    };
    std::mutex writeMutex_;
    std::condition_variable writeReady_;
    std::deque<QueuedWrite> writes_;
    std::atomic<uint64_t> refusedWrites_{0};

    // Later's strand: one thread, in order.
    std::mutex taskMutex_;
    std::condition_variable taskReady_;
    std::deque<std::function<void()>> tasks_;
    void RunTasks();

    mutable std::mutex stateMutex_;
    std::set<char> live_;
    std::map<char, std::string> suspects_;  // node -> its heartbeat value when a call to it timed out
    std::function<HttpResponse(const ForwardedCall&)> callHandler_;
    std::function<std::optional<HttpResponse>(const ForwardedCall&)> quickCallHandler_;
    std::function<void(const std::string&, std::shared_ptr<const std::string>)> deliver_;
    std::vector<std::function<void(const std::string&)>> closedListeners_;
    std::vector<std::function<void(char)>> lostListeners_;
    // Calls forwarded from here and not answered yet, by number; the heartbeat gives up on them.
    struct PendingCall {
        char node = 0;
        std::chrono::steady_clock::time_point deadline;
        ForwardDone done;
    };
    uint64_t nextCall_ = 1;
    std::map<uint64_t, PendingCall> calls_;
    std::map<char, std::string> beats_;  // every live node's heartbeat value in the last round
    void ExpireCalls();
    // Nobody received a message for `node`: its calls fail now, not at their time-out.
    void NotListening(char node);
    // `node` let a call down: it is not waited for until it beats again (its heartbeat value changes).
    void SuspectLocked(char node);

    // Forwarded calls are answered on their own threads: a handler may wait for the database or Redis.
    std::mutex workMutex_;
    std::condition_variable workReady_;
    struct Incoming {
        char from = 0;       // the caller's node
        std::string number;  // the caller's number for it
        ForwardedCall call;
        // The caller gives up a call time-out after it sent the call: past this nobody waits for the answer.
        std::chrono::steady_clock::time_point deadline;
    };
    std::deque<Incoming> work_;
    std::vector<std::thread> workers_;
    void Work();
    // Answers a forwarded call and publishes the answer. Without `mayWait` only the quick handler is
    // tried: false when it could not answer (the call then goes to a worker).
    bool Answer(const Incoming& incoming, bool mayWait);

    std::thread beat_, listen_, write_, tasker_;
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
};

}  // namespace BrenvoServer::Cluster
