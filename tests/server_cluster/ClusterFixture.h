#pragma once
// Realtime nodes of a cluster for tests: a throw-away redis-server on a free port in a temporary folder,
// nodes hosted in-process or run as brenvo-server child processes (to be killed), and players with a
// stream on one node who make their HTTP calls to any node.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../server_realtime/RtcTestSupport.h"

namespace BrenvoServer::Testing {

constexpr int Classic = 1;
constexpr int KeepAliveMs = 3000;  // of the child-process nodes (heartbeat and stream)
constexpr int TargetScore = 7;

class RedisProcess {
public:
    RedisProcess();  // throws when redis-server does not start
    ~RedisProcess();
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
    // SIGSTOP and SIGCONT: Redis stops answering (its connections stay open) and answers again.
    void Pause();
    void Resume();

    uint16_t port = 0;

private:
    pid_t pid_ = -1;
    std::string dir_;
};

// The word list of these tests, written once to a temporary file.
const std::string& WordsFile();

// An in-process node. `rtcPort`/`apiPort` 0: ports of its own; `tune` changes its options last.
std::unique_ptr<HostedServer> StartNode(const RedisProcess& redis, char node, uint16_t rtcPort = 0,
                                        uint16_t apiPort = 0,
                                        const std::function<void(ServerOptions&)>& tune = {});

// A node in a child process, killed with SIGKILL by Kill() (or stopped at destruction).
class ChildNode {
public:
    ChildNode(const RedisProcess& redis, char node);
    ~ChildNode();
    void Kill();
    void
    Freeze();  // SIGSTOP, back once it has stopped: no answers, its connections kept, as a node that hangs

    uint16_t rtcPort = 0, apiPort = 0;

private:
    pid_t pid_ = -1;
    std::string dir_;
};

class Player {
public:
    // A stream to the node at `rtcPort` from `address`; the account linked under "myId" through `apiPort`.
    Player(uint16_t rtcPort, uint16_t apiPort, std::string address, int64_t account);

    // A call on "main" through the HTTP side at `apiPort` (this player's own node's unless given).
    CallAnswer Call(const std::string& module, const std::string& function, const Params& params,
                    uint16_t viaPort = 0);
    CallAnswer Queue(int type, uint16_t viaPort = 0) {
        return Call("matchMaking", "addToQueue", {{"netId", id}, {"type", type}}, viaPort);
    }
    CallAnswer Ready(const std::string& gameId, uint16_t viaPort = 0) {
        return Call("game", "readyGame", {{"netId", id}, {"gameId", gameId}}, viaPort);
    }
    CallAnswer Word(const std::string& gameId, const std::string& word, uint16_t viaPort = 0) {
        return Call("game", "checkWord", {{"gameId", gameId}, {"word", word}}, viaPort);
    }
    std::optional<nlohmann::json> Next(int issue, std::chrono::milliseconds limit = 10000ms);
    // A new stream to the node at `rtcPort` from `newAddress`, linked to the same account through that
    // node's `newApiPort`, which becomes this player's own (the old stream is closed if still open).
    void Reconnect(uint16_t rtcPort, uint16_t newApiPort, std::string newAddress);

    uint16_t apiPort;
    std::string address;
    int64_t account;
    std::unique_ptr<StreamProbe> stream;
    std::string id;
};

// Both say readyGame (each through the other's node) and take 1001 and the first 1004: who moves first.
std::pair<Player*, Player*> StartReady(Player& a, Player& b, const std::string& gameId);

}  // namespace BrenvoServer::Testing
