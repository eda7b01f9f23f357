#pragma once
// A small HTTP/1.1 server on Boost.Beast: keep-alive connections, a cap on header and body size, an
// idle time-out, and one synchronous handler for every request. The handler sees plain records, so
// the routes never include Beast. Handlers run on a pool of their own, so a slow one (a password
// hash, a busy database) never holds up the I/O threads that other services share.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace boost { namespace asio { class io_context; } }

namespace BrenvoServer {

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
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

struct HttpLimits {
    size_t maxBodyBytes = 1 << 20;
    size_t maxHeaderBytes = 16 << 10;
    std::chrono::seconds idleTimeout{30};
    int handlerThreads = 4;  // handlers block (SQLite, password hashing): they run here, not on I/O threads
};

class HttpServer {
public:
    // `onLimit` builds the answer to a request refused before it reached the handler (413, 400).
    HttpServer(boost::asio::io_context& io, HttpHandler handler, HttpLimits limits,
               std::function<HttpResponse(int status, std::string_view detail)> onRefused);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    uint16_t Listen(const std::string& host, uint16_t port);  // throws std::runtime_error
    void Stop();

    struct State;

private:
    class Workers;
    boost::asio::io_context& io_;
    std::unique_ptr<Workers> workers_;
    std::shared_ptr<State> state_;
};

}  // namespace BrenvoServer
