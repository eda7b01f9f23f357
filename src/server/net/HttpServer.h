#pragma once
// The HTTP/1.1 server core of both services (the web service and the realtime server's HTTP side), on
// Boost.Beast: keep-alive connections, caps on header and body size, on open connections in total and
// per peer address, a deadline for a request's headers and a short keep-alive idle time, and one
// synchronous handler for every request. The handler sees plain records, so the routes never include
// Beast. Handlers run on a pool of their own, so a slow one (a busy database) never holds up the I/O
// threads that other services share; a class of costly requests (password hashing) can be sent to a
// bounded lane of its own that answers 503 at once when it is full.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace boost {
namespace asio {
class io_context;
}
}  // namespace boost

namespace BrenvoServer {

namespace Metrics {
class HttpRouteMetrics;
}

struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string remoteAddress;  // the TCP peer, e.g. "127.0.0.1" or "::1"

    // Value of the first header of that name (case-insensitive), "" when absent.
    std::string_view Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;  // extra fields, e.g. Retry-After
    // The route pattern that answered, for the request counts (HttpServer::DeclareRoutes); it must
    // outlive the request, e.g. point into the router. Empty: counted under "other".
    std::string_view route;
};

// The credentials of "Authorization: Bearer TOKEN", blanks trimmed; nothing when the request carries no
// Authorization header of that scheme.
std::optional<std::string> BearerToken(const HttpRequest& request);

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

// Lets a quick handler answer a request later, from any thread (a call handed to another process).
class HttpLater {
public:
    using Reply = std::function<void(HttpResponse)>;
    explicit HttpLater(std::function<Reply()> take) : take_(std::move(take)) {}
    // The request is answered by the one call of the returned function; the handler then returns
    // nothing. The connection waits for that call, so it must come (a call handed on has a time-out).
    Reply Defer() { return take_(); }

private:
    std::function<Reply()> take_;
};

// A pool of handler threads of its own for one class of requests, with a bounded queue.
struct HttpLane {
    int threads = 2;
    size_t maxWaiting = 32;  // requests queued beyond the running ones; more are answered 503 at once
};

struct HttpLimits {
    size_t maxBodyBytes = 1 << 20;
    size_t maxHeaderBytes = 16 << 10;
    // The first request's headers must be in within this of the accept; a later one's within the idle
    // time plus this of the answer before it.
    std::chrono::milliseconds headerTimeout{5000};
    std::chrono::milliseconds idleTimeout{10000};  // keep-alive: wait this long for the next request
    std::chrono::milliseconds bodyTimeout{30000};  // reading a request body, at most ...
    // ... and at this pace at least after the first second: a body slower than that is cut.
    size_t minBodyBytesPerSecond = 1024;
    // Open connections of this listener. At the cap, a newcomer from an address that has not been cut
    // for slowness lately takes the place of the connection that has waited longest for its client's
    // bytes; others are answered 503 at once.
    size_t maxConnections = 1024;
    size_t maxConnectionsPerAddress = 128;     // of them, from one peer address
    int handlerThreads = 4;                    // handlers block (SQLite): they run here, not on I/O threads
    std::vector<HttpLane> lanes;               // extra pools; see HttpServer::SetLaneOf
    std::string serverName = "brenvo-server";  // the Server field of every answer
    bool sharePort = false;                    // SO_REUSEPORT: other processes may listen on the port too
};

class HttpServer {
public:
    // `onLimit` builds the answer to a request refused before it reached the handler (413, 400).
    HttpServer(boost::asio::io_context& io, HttpHandler handler, HttpLimits limits,
               std::function<HttpResponse(int status, std::string_view detail)> onRefused);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Which lane a request's handler runs on: 0 for the shared pool, i for limits.lanes[i - 1]. Call
    // before Listen.
    void SetLaneOf(std::function<size_t(const HttpRequest&)> laneOf);
    // A handler that runs on the I/O thread before any pool, for requests it can answer without blocking
    // (no database, no waiting on a lock held for long): nothing means "not here", and the request goes
    // to its lane as usual, unless the handler deferred it (HttpLater). It saves the two thread hand-offs
    // of a pooled request. Call before Listen.
    void SetQuickHandler(std::function<std::optional<HttpResponse>(const HttpRequest&, HttpLater&)> quick);

    // The route patterns the handler answers under (HttpResponse::route): each gets its own request
    // counts and latency histogram. Call before Listen.
    void DeclareRoutes(const std::vector<std::string>& patterns);
    // Runs before the handler, on the same pool, and answers the requests it takes (the operator's
    // paths, see OpsEndpoints); nothing passes the request on to the handler. Call before Listen.
    void SetFrontHandler(std::function<std::optional<HttpResponse>(const HttpRequest&)> front);
    std::shared_ptr<const Metrics::HttpRouteMetrics> RequestMetrics() const;

    uint16_t Listen(const std::string& host, uint16_t port);  // throws std::runtime_error
    void Stop();
    size_t ConnectionCount() const;

    struct State;
    class Workers;

private:
    boost::asio::io_context& io_;
    std::unique_ptr<Workers> workers_;
    std::shared_ptr<State> state_;
};

}  // namespace BrenvoServer
