#pragma once
// The realtime server hosted in-process on free ports, raw socket peers for the faults that server never
// makes (a chunk cut inside a character, text that is not JSON, an HTTP 500), and a fixture with a fresh
// engine runtime and one realtime connection.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "EngineFixture.h"
#include "engine/Task.h"
#include "rtc/BrenvoRtcConnection.h"
#include "server/host/ServerHost.h"
#include "server/realtime/RealtimeServer.h"

namespace RtcTest {

using namespace std::chrono_literals;

struct HostedServer {
    explicit HostedServer(const std::function<void(BrenvoServer::ServerOptions&)>& tune = {});
    ~HostedServer();
    BrenvoServer::RealtimeServer& Realtime() { return *host->Realtime(); }

    EngineTest::TempDir dir;
    std::unique_ptr<BrenvoServer::ServerHost> host;
};

// A TCP listener on 127.0.0.1 that accepts one client and sends what the test says.
class RawPeer {
public:
    RawPeer();
    ~RawPeer();
    uint16_t Port() const { return port_; }
    bool Accept(std::chrono::milliseconds limit = 3000ms);
    void Send(std::string_view bytes);
    // What the client has written within `limit` (stops early once `until` has been read).
    std::string Read(std::chrono::milliseconds limit, std::string_view until = {});
    void CloseClient();

private:
    int listener_ = -1;
    int client_ = -1;
    uint16_t port_ = 0;
};

// A port on 127.0.0.1 whose listener never accepts and whose queue is full, so connects get no answer.
class SilentPort {
public:
    SilentPort();
    ~SilentPort();
    uint16_t Port() const { return port_; }

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    uint16_t port_ = 0;
};

// Answers every HTTP request with the same status and body, on its own thread.
class CannedHttpPeer {
public:
    CannedHttpPeer(int status, std::string body);
    ~CannedHttpPeer();
    uint16_t Port() const { return port_; }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};  // set by the destructor, read by the peer's thread
};

// Another client of the real server over a plain socket: it reads its id and keeps the stream open.
class ProbeClient {
public:
    explicit ProbeClient(uint16_t port);
    ~ProbeClient();
    const std::string& Id() const { return id_; }
    // Everything the server sent after the id packet, within `limit` or until `until` has arrived.
    std::string Read(std::chrono::milliseconds limit, std::string_view until = {});

private:
    int fd_ = -1;
    std::string id_;
    std::string rest_;
};

// A TCP relay on 127.0.0.1 between one client and `targetPort`, on its own thread. Cut() makes it a
// network that drops every packet: nothing is forwarded either way from then on, and neither end gets a
// FIN or an RST (the relay keeps both sockets open until it is destroyed).
class SilentRelay {
public:
    explicit SilentRelay(uint16_t targetPort);
    ~SilentRelay();
    uint16_t Port() const { return port_; }
    void Cut() { cut_ = true; }

private:
    void Run(uint16_t targetPort);

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> cut_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
uint16_t ClosedPort();

class RtcFixture : public EngineTest::EngineFixture {
protected:
    ~RtcFixture() override;

    // The connection object, pointed at `tcpPort` (and the server's other ports when a server runs).
    BrenvoRtc::BrenvoRtcConnection& Connection(uint16_t tcpPort, uint16_t apiPort = 1, uint16_t udpPort = 1);
    BrenvoRtc::BrenvoRtcConnection& ConnectionTo(HostedServer& server);
    // Opens the stream and waits for the id packet; false when it did not come.
    bool ConnectWithId(BrenvoRtc::BrenvoRtcConnection& connection);

    template <typename T>
    T Await(Engine::Task<T> task, double seconds = 10) {
        return Engine::RunToCompletion(std::move(task), seconds);
    }
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
        return runtime->PumpUntil(done, limit);
    }
    void PumpFor(std::chrono::milliseconds duration) {
        runtime->PumpUntil([] { return false; }, duration);
    }

    int connectedEvents = 0;
};

}  // namespace RtcTest
