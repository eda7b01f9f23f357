#pragma once
// The one HTTP worker thread of the process: libcurl's multi interface drives every request in flight,
// whoever made it (the web API client, the realtime library's HTTP side). Each finished request's
// callback runs on this thread; it should only hand the result over (complete an awaitable, post to the
// main-thread queue).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Engine {

struct HttpRequest {
    std::string url;
    std::string method = "GET";            // GET and POST as such, anything else as a custom request
    std::vector<std::string> headerLines;  // "Name: value"
    std::optional<std::string> body;       // POST and PUT without one send an empty body
    long timeoutMs = 100000;               // the whole exchange
    long connectTimeoutMs = 15000;
    size_t maxAnswerBytes = 0;      // 0: no limit; a longer answer fails with "the answer is too large"
    bool acceptCompressed = false;  // offer every content encoding libcurl decodes
};

struct HttpResult {
    bool completed = false;  // an HTTP answer was read, whatever its status
    long status = 0;         // 0 when no answer came
    std::string body;
    std::string error;  // why the exchange did not finish
};

class HttpWorker {
public:
    using Ticket = uint64_t;
    using Done = std::function<void(HttpResult)>;

    static HttpWorker& Instance();
    ~HttpWorker();
    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

    // `done` runs once on the worker thread, unless the request is cancelled before it finishes or the
    // process ends first (requests still running at exit are dropped without their callbacks).
    Ticket Submit(HttpRequest request, Done done);
    // Stops a request; its callback no longer runs, except when it had finished already and the
    // callback is running or about to (a caller that cancels must accept a late call).
    void Cancel(Ticket ticket);
    // Requests submitted whose callback has not run yet and that were not cancelled.
    size_t InFlight() const;

private:
    HttpWorker();
    void Run();

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
};

}  // namespace Engine
