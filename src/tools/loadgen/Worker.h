#pragma once
// One process's bots. Each bot holds a packet stream (answering the keep-alive), queues, plays whole
// duels with a think time before each word, and after a duel the winner asks for a rematch that the loser
// accepts; a bot whose rematch does not come about queues again. Commands arrive on `commandFd` one per
// line ("play", "measure", "report", "quit"); reports go to `reportFd`.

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
};

int RunWorker(const WorkerConfig& config, int commandFd, int reportFd);

}  // namespace Loadgen
