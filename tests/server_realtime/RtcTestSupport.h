#pragma once
// Hosts the realtime server in-process on free ports and talks to it the way clients do: a raw TCP stream
// client and plain HTTP through libcurl.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/host/ServerHost.h"
#include "server/realtime/MicroService.h"
#include "server/realtime/RealtimeServer.h"

namespace BrenvoServer::Testing {

using namespace std::chrono_literals;

// A loopback TCP port nothing listens on right now (the kernel's pick). Throws when there is none.
uint16_t FreePort();

// Polls `condition` until it holds or `limit` passes.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms);

struct HostedServer {
    explicit HostedServer(const std::function<void(ServerOptions&)>& tune = {});
    ~HostedServer();

    std::string Url(const std::string& pathAndQuery) const;
    RealtimeServer& Realtime() { return *host->Realtime(); }

    std::string dataDir;
    std::unique_ptr<ServerHost> host;
};

struct HttpResult {
    long status = 0;  // 0: no answer
    std::string text;
    nlohmann::json json;  // discarded when the body is not JSON

    int Code() const { return json.is_object() && json.contains("Code") ? json["Code"].get<int>() : 99999; }
    const nlohmann::json& Body() const { return json.at("Body"); }
};

// One request; `sourceAddress` binds the local end (e.g. "127.0.0.2"); `extraHeaders` are full lines such
// as "deviceId: d1".
HttpResult Http(const std::string& method, const std::string& url, const std::string& body = {},
                const std::string& sourceAddress = {}, const std::vector<std::string>& extraHeaders = {});
std::string UrlEncode(const std::string& text);

using Params = std::vector<std::pair<std::string, nlohmann::json>>;

// What a micro-service call answered.
struct CallAnswer {
    int code = 99999;  // the answer's Code
    bool success = false;
    nlohmann::json result;
    std::string text;
};

// POST /microServices/callFunction of the service "main" at `apiUrl` (e.g. "http://127.0.0.1:5000"), from
// `sourceAddress`, with `token` as its bearer token when one is given.
CallAnswer CallMain(const std::string& apiUrl, const std::string& module, const std::string& function,
                    const Params& params, const std::string& sourceAddress, const std::string& token = {});

// Registers the service "test", module "echo": "echo" (caller "netId"; pushes its parameters back to the
// caller as packet 1000 and answers them), "open" (no caller), "refuse" (throws a code), "typed" (reads
// the integer "count"), "crash" (throws), "flood" ("target", "count", "size": pushes that many packets).
void RegisterTestModule(RealtimeServer& server);

// A client of the packet stream over a plain socket.
// A UDP socket bound to `sourceAddress` that talks to the relay at 127.0.0.1:serverPort.
class UdpProbe {
public:
    explicit UdpProbe(uint16_t serverPort, const char* sourceAddress = "127.0.0.1");
    ~UdpProbe();
    UdpProbe(const UdpProbe&) = delete;
    UdpProbe& operator=(const UdpProbe&) = delete;

    void Send(const std::string& bytes);
    std::optional<std::string> Receive(std::chrono::milliseconds limit = 2000ms);

private:
    int fd_ = -1;
    uint16_t serverPort_ = 0;
};

class StreamProbe {
public:
    // Connects to 127.0.0.1:port, from `sourceAddress` when given.
    explicit StreamProbe(uint16_t port, const std::string& sourceAddress = {});
    ~StreamProbe();

    bool autoPong = true;  // answer "ping" while reading
    int pingsSeen = 0;

    // The connection id from the id packet (the first thing the server sends).
    std::string ReadId(std::chrono::milliseconds limit = 5000ms);
    // The next packet's JSON text without "<eof>", or nothing on time-out or close.
    std::optional<std::string> ReadPacketText(std::chrono::milliseconds limit = 5000ms);
    std::optional<nlohmann::json> ReadPacket(std::chrono::milliseconds limit = 5000ms);
    // Reads (answering pings when autoPong) until the server closes the stream.
    bool WaitClosed(std::chrono::milliseconds limit = 5000ms);
    // Reads and answers pings for a while; false if the server closed the stream.
    bool StayFor(std::chrono::milliseconds duration);

    // The next packet of that issue, skipping others; nothing within the limit.
    std::optional<nlohmann::json> NextOfIssue(int issue, std::chrono::milliseconds limit = 5000ms);

    void Write(const std::string& bytes);
    void Close();
    int Fd() const { return fd_; }
    const std::string& Id() const { return id_; }
    const std::string& Buffered() const { return buffer_; }  // received and not yet taken

private:
    enum class Step { Data, Timeout, Closed };
    Step Fill(std::chrono::steady_clock::time_point deadline);
    bool TakePings();

    int fd_ = -1;
    std::string buffer_;
    std::string id_;
    bool closed_ = false;
};

// One keep-alive HTTP connection to 127.0.0.1:port, read by hand: the order of its answers shows, and
// whether the server ended it.
class RawClient {
public:
    explicit RawClient(uint16_t port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void Send(const std::string& target);  // GET target
    // The body of the next answer; "" when none came within 5 s or the connection ended.
    std::string Body();
    // Reads until the server ends the connection (end of stream or a reset): false when it is still open
    // after `limit`. Answers that come meanwhile are dropped.
    bool WaitClosed(std::chrono::milliseconds limit = 5000ms);
    void Close();

private:
    int fd_;
    std::string in_;
};

}  // namespace BrenvoServer::Testing
