#pragma once
// The one HTTP worker thread: libcurl's multi interface drives every request in flight, and each
// finished request's callback runs on this thread (it only completes an awaitable result).

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/Library/RestClient.h"

namespace Brenvo::Library {

struct HttpJob {
    std::string url;
    Method method = Method::Get;
    std::vector<std::string> headerLines;  // "Name: value"
    std::optional<std::string> body;
    double timeoutSeconds = 100;
    std::function<void(RestResponse)> done;
};

class HttpWorker {
public:
    static HttpWorker& Instance();
    ~HttpWorker();
    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

    void Submit(std::unique_ptr<HttpJob> job);
    // Requests submitted whose callback has not run yet.
    size_t InFlight() const;

private:
    HttpWorker();
    void Run();

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
};

}  // namespace Brenvo::Library
