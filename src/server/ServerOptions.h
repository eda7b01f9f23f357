#pragma once
// What one run of the servers listens on and where it keeps its data.

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/GameSettings.h"

namespace BrenvoServer {

struct ServerOptions {
    std::string dataDir = "./brenvo-server-data";
    std::string host = "127.0.0.1";
    uint16_t webPort = 8080;
    uint16_t rtcPort = 5001;     // realtime TCP stream
    uint16_t rtcApiPort = 5000;  // realtime HTTP side
    uint16_t udpPort = 5200;     // realtime UDP relay
    bool runWeb = true;
    bool runRealtime = true;
    int threads = 2;             // io_context worker threads
    int rtcPingIntervalMs = 5000;           // realtime stream: a "ping" probe this often when idle
    int rtcPingTimeoutMs = 15000;           // no "pong" (or a write stalled) this long drops the client
    size_t rtcWriteQueueBytes = 1 << 20;    // packets piling up beyond this for a slow reader drop it
    GameSettings game;                      // the online duel (matchmaking, turns, word list)
    bool gameServices = true;               // the game's micro-service "main" (false: a bare realtime server)
};

}  // namespace BrenvoServer
