#pragma once
// Runs the web service and the realtime server on a pool of I/O threads. Used by brenvo-server and by
// tests that host the servers in-process on free ports.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>  // before any Boost.Asio header in the sources that include this one first

#include "server/common/ServerOptions.h"

namespace BrenvoServer {

class RealtimeServer;
namespace Game {
class GameHall;
}

class ServerHost {
public:
    explicit ServerHost(ServerOptions options);
    ~ServerHost();
    ServerHost(const ServerHost&) = delete;
    ServerHost& operator=(const ServerHost&) = delete;

    // Binds every listener and starts the worker threads. For each listener bound, `announce` gets one
    // line such as "web http://127.0.0.1:8080". Throws std::runtime_error when a port cannot be bound.
    void Start(const std::function<void(const std::string&)>& announce = {});
    void Stop();

    uint16_t WebPort() const { return webPort_; }
    uint16_t RtcPort() const { return rtcPort_; }
    uint16_t RtcApiPort() const { return rtcApiPort_; }
    uint16_t UdpPort() const { return udpPort_; }
    const ServerOptions& Options() const { return options_; }
    std::string WebUrl() const;     // "http://HOST:PORT"
    std::string RtcApiUrl() const;  // "http://HOST:PORT"

    RealtimeServer* Realtime();  // null when the realtime server does not run
    Game::GameHall* Hall();      // the realtime server's game; null when it does not run

    class Impl;
    Impl& Internals() { return *impl_; }  // for tests that reach into the services

private:
    ServerOptions options_;
    std::unique_ptr<Impl> impl_;
    uint16_t webPort_ = 0, rtcPort_ = 0, rtcApiPort_ = 0, udpPort_ = 0;
};

}  // namespace BrenvoServer
