#pragma once
// What a node tells its operator (see OpsEndpoints): who may ask, and the node's own figures besides
// the HTTP ones: stream connections, matches, queues, challenges, words checked, database and Redis
// errors, and whether the database answers.

#include <memory>
#include <string>
#include <vector>

#include "server/net/OpsEndpoints.h"

namespace BrenvoServer {

class RealtimeServer;
namespace Game {
class GameHall;
}

// Callers in `local` (ServerOptions::opsLocalRanges: loopback) and those in `allowed` (CIDR ranges, as in
// server.json's metricsAllowedAddresses). Throws std::runtime_error for an invalid range.
OpsEndpoints::Gate OpsAddressGate(const std::vector<std::string>& allowed, std::vector<std::string> local);

// Adds the node's figures and its database check to `ops`. `realtime` and `hall` (null when they do not
// run in this process) must stay until ops.Clear(). `database` is server.json's setting ("" for the SQLite
// file in `dataDir`).
void AddNodeFigures(OpsEndpoints& ops, const RealtimeServer* realtime, const Game::GameHall* hall,
                    const std::string& dataDir, const std::string& database);

}  // namespace BrenvoServer
