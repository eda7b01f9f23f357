#pragma once
// Players of the online duel against the realtime server and web service hosted in-process: each player
// has a packet stream from its own loopback address, an account logged in from there and linked under
// "myId", and makes the game's micro-service calls over HTTP from the same address.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../server_realtime/RtcTestSupport.h"

namespace BrenvoServer::Testing {

// The words the referee knows in these tests: a chain سلام → مرد → دست → تخت → تاب → باران → نان → نور → رود.
extern const std::vector<std::string> TestWords;

constexpr int Classic = 1;
constexpr int DeathMatch = 0;

class GameServer;

class Player {
public:
    Player(GameServer& server, std::string address, const std::string& userName);

    // A micro-service call on "main", from this player's address unless `from` is given.
    CallAnswer Call(const std::string& module, const std::string& function, const Params& params,
                    const std::string& from = {});
    CallAnswer Queue(int type) { return Call("matchMaking", "addToQueue", {{"netId", id}, {"type", type}}); }
    CallAnswer Ready(const std::string& gameId) {
        return Call("game", "readyGame", {{"netId", id}, {"gameId", gameId}});
    }
    CallAnswer Word(const std::string& gameId, const std::string& word) {
        return Call("game", "checkWord", {{"gameId", gameId}, {"word", word}});
    }

    // The next packet of that issue, skipping others; nothing within the limit.
    std::optional<nlohmann::json> Next(int issue, std::chrono::milliseconds limit = 5000ms);
    // Whether no game packet (1000 and up) arrives within `quiet`.
    bool Silent(std::chrono::milliseconds quiet = 300ms);

    // The web service's counts for this player's account.
    std::pair<int64_t, int64_t> WinsAndLosses();

    GameServer& server;
    std::string address;
    std::string userName;
    std::string token;
    bool sendsToken = false;  // its calls carry its token, as the game's do once "myId" was linked with it
    int64_t account = 0;
    std::unique_ptr<StreamProbe> stream;
    std::string id;
};

class GameServer {
public:
    explicit GameServer(const std::function<void(GameSettings&)>& tune = {});

    std::unique_ptr<Player> NewPlayer();
    HttpResult Web(const std::string& method, const std::string& path, const std::string& token,
                   const nlohmann::json& body, const std::string& from);

    HostedServer hosted;
    int players = 0;
};

// A new stream from `address`, linked to the player's account with its web token.
void NewStream(Player& p, const std::string& address);

// Two players paired by a queue of `type` who both said readyGame: the match id, and which of them moves
// first (from the first turn packet, already taken from both streams).
struct StartedMatch {
    std::string gameId;
    Player* mover = nullptr;
    Player* other = nullptr;
    nlohmann::json turn;
};
StartedMatch QueueAndStart(Player& a, Player& b, int type);
// Both players say readyGame for `gameId` and take 1001 and the first 1004.
StartedMatch StartReady(Player& a, Player& b, const std::string& gameId);

}  // namespace BrenvoServer::Testing
