#pragma once
// One process's bots. Each bot holds a packet stream (answering the keep-alive), queues, plays whole
// duels with a think time before each word, and after a duel the winner asks for a rematch that the loser
// accepts; a bot whose rematch does not come about queues again. Commands arrive on `commandFd` one per
// line ("play", "measure", "report", "quit"); reports go to `reportFd`.
//
// With accounts, each bot first signs up and logs in on the web service and links its stream to the
// account ("myId" written with its token). With drops, one of its bots' streams in a duel is closed per
// `dropPerWords` words its bots play; after `dropPauseMs` the bot opens a new stream, links it with the
// same token and calls rejoinGame, and the duel goes on from the state the server sends.

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Loadgen {

struct WorkerConfig {
    sockaddr_in stream{};  // the server's TCP stream
    sockaddr_in api{};     // its HTTP side
    sockaddr_in source{};  // this process's own loopback address
    int clients = 0;
    int firstIndex = 0;  // index of the first bot across processes (picks the match type)
    int httpConnections = 8;
    double thinkMin = 0.5, thinkMax = 1.5;  // seconds
    std::string type = "mixed";             // "classic", "death" or "mixed" (alternating bots)
    // Words by first letter (UTF-8 text of the letter), and all of them for a first word.
    const std::unordered_map<std::string, std::vector<std::string>>* byLetter = nullptr;
    const std::vector<std::string>* all = nullptr;
    bool accounts = false;
    sockaddr_in web{};       // the web service, for the accounts
    std::string runTag;      // makes this run's user names unique
    int dropPerWords = 0;    // 0: no drops
    int dropPauseMs = 2000;  // from a drop to the new stream
};

int RunWorker(const WorkerConfig& config, int commandFd, int reportFd);

}  // namespace Loadgen
