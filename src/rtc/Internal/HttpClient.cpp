/*
 * Sends HTTP requests through the shared worker and hands each answer to the coroutine that awaits
 * it. Send files a completion under a fresh key, submits the request, and the worker's callback
 * passes the result to Settle, which looks the key up and finishes the completion. The table of
 * pending requests is guarded by a mutex and held by a shared pointer, so a callback that comes
 * after the client is gone still finds a valid table, with its entry removed.
 */
#include "rtc/Internal/HttpClient.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

#include "engine/HttpWorker.h"

namespace BrenvoRtc::Internal {

namespace {

// Takes the completion by value, so the coroutine keeps its own handle after Send has returned.
Engine::Task<HttpAnswer> AwaitAnswer(Engine::Completion<HttpAnswer> done) { co_return co_await done; }

}  // namespace

// The requests of this client that have not finished, so that closing the client fails them. Shared
// with the worker's callbacks, which may outlive the client.
struct HttpClient::Impl {
    struct Pending {
        Engine::Completion<HttpAnswer> done;
        Engine::HttpWorker::Ticket ticket = 0;
    };
    std::mutex mutex;
    uint64_t lastKey = 0;
    std::map<uint64_t, Pending> pending;

    // Whoever removes the entry finishes the request. A key that is no longer there was settled or
    // dropped by the destructor, so its result is ignored. The completion is finished after the
    // lock is released, so code it runs may use the client again.
    void Settle(uint64_t key, Engine::HttpResult result) {
        std::optional<Engine::Completion<HttpAnswer>> done;
        {
            std::lock_guard lock(mutex);
            const auto it = pending.find(key);
            if (it == pending.end()) return;
            done = it->second.done;
            pending.erase(it);
        }
        if (!result.completed) {
            done->Fail(std::make_exception_ptr(std::runtime_error(result.error)));
            return;
        }
        done->Complete(HttpAnswer{result.status, std::move(result.body)});
    }
};

HttpClient::HttpClient(std::string baseAddress)
    : baseAddress_(std::move(baseAddress)), impl_(std::make_shared<Impl>()) {}

HttpClient::~HttpClient() {
    std::map<uint64_t, Impl::Pending> left;
    {
        std::lock_guard lock(impl_->mutex);
        // Emptying the table in one step under the lock means a callback running at the same time
        // either has already taken its entry or finds none.
        left.swap(impl_->pending);
    }
    const auto closed = std::make_exception_ptr(std::runtime_error("the HTTP client is closed"));
    for (auto& [key, request] : left) {
        Engine::HttpWorker::Instance().Cancel(request.ticket);
        request.done.Fail(closed);
    }
}

// Not a coroutine itself: the request is built and submitted during the call, so the token
// reference need not outlive it.
Engine::Task<HttpAnswer> HttpClient::Send(std::string method, std::string pathAndQuery,
                                          std::optional<std::string> jsonBody,
                                          const std::optional<std::string>& bearerToken) {
    Engine::HttpRequest request;
    request.url = baseAddress_ + pathAndQuery;
    request.method = std::move(method);
    request.timeoutMs = TimeoutMs;
    request.connectTimeoutMs = ConnectTimeoutMs;
    request.maxAnswerBytes = MaxAnswerBytes;
    request.headerLines.push_back("Accept: application/json");
    if (jsonBody) request.headerLines.push_back("Content-Type: application/json; charset=utf-8");
    const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
    // A line break inside the token would end the header line early. Such a token, or an empty
    // one, is left out and the request goes without authorization.
    if (bearerToken && !bearerToken->empty() &&
        std::none_of(bearerToken->begin(), bearerToken->end(), control))
        request.headerLines.push_back("Authorization: Bearer " + *bearerToken);
    request.body = std::move(jsonBody);

    Engine::Completion<HttpAnswer> done;
    uint64_t key = 0;
    {
        // Registered before it is submitted, so an answer that comes at once finds it.
        std::lock_guard lock(impl_->mutex);
        key = ++impl_->lastKey;
        impl_->pending.emplace(key, Impl::Pending{done, 0});
    }
    // Submitted without holding the lock, because Settle takes the same mutex. The callback
    // captures the table and not the client, which may be destroyed first.
    const auto ticket = Engine::HttpWorker::Instance().Submit(
        std::move(request),
        [impl = impl_, key](Engine::HttpResult result) { impl->Settle(key, std::move(result)); });
    {
        std::lock_guard lock(impl_->mutex);
        // The answer may already have removed the entry, and then there is nothing left to cancel.
        if (const auto it = impl_->pending.find(key); it != impl_->pending.end()) it->second.ticket = ticket;
    }
    return AwaitAnswer(done);
}

std::string UrlEncode(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Unsigned, so that bytes from 0x80 up give table indexes 0 to 15 below. A space (0x20)
        // becomes %20, and the two bytes C3 A9 become %C3%A9.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(Hex[c >> 4]);
            out.push_back(Hex[c & 15]);
        }
    }
    return out;
}

}  // namespace BrenvoRtc::Internal
