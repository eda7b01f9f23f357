#pragma once
// What the realtime server asks of the cluster it is a node of (server/cluster implements it over Redis).
// A node's connection ids start with its own node character and its match ids carry it second ("m" + node
// + …), so the owner of a connection or a match is known from its id without asking anyone.
//
// The node that holds a connection writes what other nodes may read about it (its peer address, account
// link and memory); packets for a connection of another node travel to that node, and HTTP calls about
// connections or matches of another node are answered there.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/net/HttpServer.h"

namespace BrenvoServer {

// An HTTP call handed to the node that owns what it is about.
struct ForwardedCall {
    std::string method, target, body, remoteAddress;
    std::optional<std::string> bearerToken;
};

// A call one node makes to another for a connection, acting for that connection's caller: it carries the
// caller's address and token, and the receiving node checks them as it checks a micro-service's caller
// before a module answers it (RealtimeModule::AnswerNodeCall). Only a node sends these: the public HTTP
// side forwards only its own paths.
constexpr const char* ModuleCallTarget = "/node/module/";
inline ForwardedCall ModuleCall(const std::string& name, const std::string& caller, std::string remoteAddress,
                                std::optional<std::string> bearerToken) {
    return {"POST",
            ModuleCallTarget + name + "?netId=" + caller,
            {},
            std::move(remoteAddress),
            std::move(bearerToken)};
}

// A match hosted on one node with a player of another: what that player's node needs to end the match if
// the host dies.
struct HostedPlayer {
    std::string player, matchId, opponent;
    int64_t playerAccount = 0, opponentAccount = 0;
};

// The outcome of joining a shared matchmaking queue.
struct QueueJoin {
    enum class Kind { Waiting, Paired, AlreadyQueued, InAnotherQueue, InMatch } kind = Kind::Waiting;
    std::string opponent;  // Paired: taken from the queue, never the caller's own account
    int64_t opponentAccount = 0;
};

class ClusterLink {
public:
    virtual ~ClusterLink() = default;

    static constexpr size_t ConnectionIdLength = 5;
    // The node character of a connection id or a match id (0 for anything else).
    static char NodeOf(const std::string& id) {
        if (id.size() == ConnectionIdLength) return id[0];
        if (id.size() > ConnectionIdLength && id[0] == 'm') return id[1];
        return 0;
    }

    virtual char Node() const = 0;
    // The nodes whose heartbeat was last seen live, this one included.
    virtual std::set<char> LiveNodes() const = 0;
    bool IsMine(const std::string& id) const { return NodeOf(id) == Node(); }

    // Written by the node that holds the connection. The opening is sent without waiting; `registered`
    // runs once, on a thread of the cluster's, when other nodes can see the connection (true) or when it
    // could not be shared (false: Redis did not take it).
    virtual void ConnectionOpened(const std::string& id, const std::string& peerAddress,
                                  std::function<void(bool)> registered) = 0;
    // Sent without waiting, in order after the connection's opening.
    virtual void ConnectionClosed(const std::string& id, int64_t account) = 0;
    // These wait for Redis (not on an I/O thread nor under a lock that a word needs).
    // `tokenHolder`: the account whose token linked the connection (0: none).
    virtual void AccountLinked(const std::string& id, int64_t previousAccount, int64_t account,
                               int64_t tokenHolder) = 0;
    virtual void MemoryWritten(const std::string& id, const std::string& key,
                               const std::string& valueJson) = 0;

    // About a connection of another node: nothing when it is not live (or its node is gone).
    struct Remote {
        std::string peerAddress;
        int64_t account = 0;
        int64_t tokenHolder = 0;  // the account whose token linked it (0: none)
    };
    virtual std::optional<Remote> Connection(const std::string& id) = 0;
    virtual std::optional<std::string> MemoryJson(const std::string& id, const std::string& key) = 0;
    // The connection the account is linked to on any live node ("" for none).
    virtual std::string ConnectionOfAccount(int64_t account) = 0;
    // Channel membership across nodes, in join order. Joined: the members before `id` joined; Left: those
    // after it left. Members of nodes that are gone are left out.
    virtual std::vector<std::string> ChannelJoined(const std::string& channel, const std::string& id) = 0;
    virtual std::vector<std::string> ChannelLeft(const std::string& channel, const std::string& id) = 0;
    virtual std::vector<std::string> ChannelMembers(const std::string& channel) = 0;
    // All of a connection's memory as key -> JSON text (empty when none or not live).
    virtual std::vector<std::pair<std::string, std::string>> MemoryAll(const std::string& id) = 0;

    // Queues framed wire text for a connection of another node. False when that node is not live.
    virtual bool Push(const std::string& id, std::shared_ptr<const std::string> wire) = 0;
    // How wire text that another node pushed reaches a connection of this one (set once, before listening).
    virtual void SetDeliver(
        std::function<void(const std::string& id, std::shared_ptr<const std::string>)> deliver) = 0;

    // Answers the call on the node `node`; nothing when that node does not answer in time.
    virtual std::optional<HttpResponse> Forward(char node, const ForwardedCall& call) = 0;
    // The same without waiting: `done` gets the answer (nothing when the node does not answer in time or
    // is not live) once, on a thread of the cluster's or at once, and never after the cluster stopped.
    using ForwardDone = std::function<void(std::optional<HttpResponse>)>;
    virtual void ForwardAsync(char node, const ForwardedCall& call, ForwardDone done) = 0;
    // How this node answers calls forwarded to it (set once, before the listeners start). `quick`, when
    // given, is tried first on the thread that receives the call and must not wait; nothing from it
    // hands the call to `handler` on a thread that may.
    virtual void SetCallHandler(std::function<HttpResponse(const ForwardedCall&)> handler,
                                std::function<std::optional<HttpResponse>(const ForwardedCall&)> quick) = 0;

    // Shared matchmaking queues, by match type number.
    virtual QueueJoin JoinQueue(int type, const std::string& id, int64_t account) = 0;
    virtual bool LeaveQueue(const std::string& id) = 0;  // false: it was not queued (or was taken)
    // The match a connection plays on any node ("" for none), and the marks its host keeps of it.
    virtual std::string PlayingMatch(const std::string& id) = 0;
    virtual void MarkPlaying(const std::string& matchId, const std::vector<HostedPlayer>& players) = 0;
    virtual void ClearPlaying(const std::string& matchId, const std::vector<HostedPlayer>& players) = 0;
    // A player of a live match plays on under another connection (a seat taken back): the marks
    // `before` give way to `after`, without the opponent's own mark ever lapsing.
    virtual void MovePlaying(const std::string& matchId, const std::vector<HostedPlayer>& before,
                             const std::vector<HostedPlayer>& after) = 0;
    // The match the account plays, or played until a little while ago, on any node ("" for none): where
    // a player who comes back on a new stream finds its seat, or the result given without it.
    virtual std::string MatchOfAccount(int64_t account) = 0;
    // The players of other nodes in matches that the node `host` hosted.
    virtual std::vector<HostedPlayer> HostedBy(char host) = 0;

    // A connection of another node has closed (its node says so), or a node has stopped beating.
    // Listeners run on the cluster's own thread and must not block for long.
    virtual void AddRemoteClosedListener(std::function<void(const std::string& id)> listener) = 0;
    virtual void AddNodeLostListener(std::function<void(char node)> listener) = 0;

    // Runs `task` on the cluster's own strand (one thread, tasks in order), where waiting for Redis holds
    // up nothing but the cluster's other tasks: what an I/O thread or a holder of a lock has to ask of
    // Redis is handed over here. False when too many tasks wait already (Redis stalls): the task is not
    // run, and the caller does without it. Once the cluster stopped, tasks are dropped (the node's leave
    // takes what it shared out of Redis).
    virtual bool Later(std::function<void()> task) = 0;
};

}  // namespace BrenvoServer
