#pragma once
// The realtime server's HTTP client: a base address and JSON requests, sent on the process's one HTTP
// worker (Engine::HttpWorker). Answers resume the awaiting coroutine on the main thread. Requests may
// overlap.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Task.h"

namespace BrenvoRtc::Internal {

struct HttpAnswer {
    long status = 0;
    std::string body;
    bool IsSuccess() const { return status >= 200 && status < 300; }
};

class HttpClient {
public:
    static constexpr long TimeoutMs = 15000;
    static constexpr long ConnectTimeoutMs = 5000;
    static constexpr size_t MaxAnswerBytes = 32u << 20;

    explicit HttpClient(std::string baseAddress);
    ~HttpClient();  // fails the requests still running
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const std::string& BaseAddress() const { return baseAddress_; }

    // Every request carries "Accept: application/json"; a body goes as UTF-8 JSON; with a bearer token,
    // "Authorization: Bearer <token>" (a token with control characters is not sent). Fails with
    // std::runtime_error on a network failure or time-out; any HTTP status is an answer.
    Engine::Task<HttpAnswer> Send(std::string method, std::string pathAndQuery,
                                  std::optional<std::string> jsonBody = {},
                                  const std::optional<std::string>& bearerToken = {});

    struct Impl;

private:
    const std::string baseAddress_;
    std::shared_ptr<Impl> impl_;
};

// Percent-encoding of a query value (RFC 3986 unreserved characters stay as they are).
std::string UrlEncode(std::string_view text);

}  // namespace BrenvoRtc::Internal
