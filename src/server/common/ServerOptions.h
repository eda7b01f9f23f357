#pragma once
// What one run of the servers listens on and where it keeps its data.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/common/GameSettings.h"

namespace BrenvoServer {

class OpsEndpoints;

struct ServerOptions {
    std::string dataDir = "./brenvo-server-data";
    std::string host = "127.0.0.1";
    uint16_t webPort = 8080;
    uint16_t rtcPort = 5001;     // realtime TCP stream
    uint16_t rtcApiPort = 5000;  // realtime HTTP side
    uint16_t udpPort = 5200;     // realtime UDP relay
    bool runWeb = true;
    bool runRealtime = true;
    int threads = 2;                      // io_context worker threads
    int rtcPingIntervalMs = 5000;         // realtime stream: a "ping" probe this often when idle
    int rtcPingTimeoutMs = 15000;         // no "pong" (or a write stalled) this long drops the client
    size_t rtcWriteQueueBytes = 1 << 20;  // packets piling up beyond this for a slow reader drop it
    int udpAddressSilenceMs = 3000;  // a learnt UDP address moves only after this long without a datagram

    // From server.json (see ServerConfig), the totals fitted to the descriptor limit by ServerHost.
    std::string database;  // "": brenvo.db in dataDir; else a SQLite path or a PostgreSQL connection string
    size_t webMaxConnections = 1024, webMaxConnectionsPerAddress = 128;
    size_t rtcMaxConnections = 4096, rtcMaxConnectionsPerAddress = 256;          // the packet stream
    size_t rtcHttpMaxConnections = 1024, rtcHttpMaxConnectionsPerAddress = 128;  // the realtime HTTP side
    int httpHeaderTimeoutMs = 5000;                                              // both HTTP listeners
    int httpIdleTimeoutMs = 10000;
    int httpBodyTimeoutMs = 30000;
    size_t httpMinBodyBytesPerSecond = 1024;
    size_t rtcMemoryBytesPerConnection = 8 << 10;
    size_t rtcMemoryBytesTotal = 64 << 20;
    size_t rtcChannelsPerConnection = 64;
    size_t rtcChannelAnswerBytes = 1 << 20;
    GameSettings game;         // the online duel (matchmaking, turns, word list)
    bool gameServices = true;  // the game's micro-service "main" (false: a bare realtime server)
    // Where each HTTP listener serves /health and /metrics (ServerHost sets it); null: neither is served.
    std::shared_ptr<OpsEndpoints> ops;
    // The callers those paths always answer, besides server.json's metricsAllowedAddresses. Only tests
    // narrow it, so that another loopback address can stand for a caller from outside.
    std::vector<std::string> opsLocalRanges = {"127.0.0.0/8", "::1/128"};

    // A realtime node of a cluster: "HOST:PORT" of the Redis the nodes share (empty: this process keeps
    // all the realtime state itself) and this node's character (a-z, 0-9), unique among live nodes.
    // Nodes share the stream and HTTP ports (SO_REUSEPORT).
    std::string redis;
    char node = 'a';
};

}  // namespace BrenvoServer
