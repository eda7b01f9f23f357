#include "rtc/Internal/HttpClient.h"

#include <curl/curl.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace BrenvoRtc::Internal {

namespace {

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Request {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string url;
    std::string method;
    std::optional<std::string> body;
    std::string answer;
    bool tooLarge = false;
    char error[CURL_ERROR_SIZE] = {};
    Engine::Completion<HttpAnswer> done;

    ~Request() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<Request*>(user);
    const size_t n = size * count;
    if (request->answer.size() + n > HttpClient::MaxAnswerBytes) {
        request->tooLarge = true;
        return 0;  // ends the transfer
    }
    request->answer.append(data, n);
    return n;
}

Engine::Task<HttpAnswer> AwaitAnswer(Engine::Completion<HttpAnswer> done) { co_return co_await done; }

}  // namespace

struct HttpClient::Impl {
    Impl() {
        InitCurlOnce();
        multi = curl_multi_init();
        if (!multi) throw std::runtime_error("could not create the HTTP client");
        worker = std::thread([this] { Run(); });
    }
    ~Impl() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        curl_multi_wakeup(multi);
        worker.join();
        curl_multi_cleanup(multi);
    }

    void Add(std::unique_ptr<Request> request) {
        {
            std::lock_guard lock(mutex);
            if (stopping) {
                request->done.Fail(std::make_exception_ptr(std::runtime_error("the HTTP client is closed")));
                return;
            }
            incoming.push_back(std::move(request));
        }
        curl_multi_wakeup(multi);
    }

    void Start(std::unique_ptr<Request> request, std::map<CURL*, std::unique_ptr<Request>>& active) {
        CURL* easy = curl_easy_init();
        if (!easy) {
            request->done.Fail(std::make_exception_ptr(std::runtime_error("could not create an HTTP request")));
            return;
        }
        request->easy = easy;
        request->headers = curl_slist_append(request->headers, "Accept: application/json");
        if (request->body)
            request->headers = curl_slist_append(request->headers, "Content-Type: application/json; charset=utf-8");
        curl_easy_setopt(easy, CURLOPT_URL, request->url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, TimeoutMs);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->error);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        if (request->method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
        } else if (request->method != "GET") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request->method.c_str());
        }
        if (request->body) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request->body->size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request->body->data());
        }
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            request->done.Fail(std::make_exception_ptr(std::runtime_error("could not start an HTTP request")));
            return;
        }
        active.emplace(easy, std::move(request));
    }

    void Finish(CURL* easy, CURLcode result, std::map<CURL*, std::unique_ptr<Request>>& active) {
        auto it = active.find(easy);
        if (it == active.end()) return;
        auto request = std::move(it->second);
        active.erase(it);
        curl_multi_remove_handle(multi, easy);
        if (result != CURLE_OK) {
            std::string message = request->tooLarge ? "the answer is too large"
                                  : request->error[0] ? request->error
                                                      : curl_easy_strerror(result);
            request->done.Fail(std::make_exception_ptr(std::runtime_error(message)));
            return;
        }
        HttpAnswer answer;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer.status);
        answer.body = std::move(request->answer);
        request->done.Complete(std::move(answer));
    }

    void Run() {
        std::map<CURL*, std::unique_ptr<Request>> active;
        for (;;) {
            std::vector<std::unique_ptr<Request>> fresh;
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                fresh.swap(incoming);
            }
            for (auto& request : fresh) Start(std::move(request), active);
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result, active);
            curl_multi_poll(multi, nullptr, 0, 500, nullptr);
        }
        const auto closed = std::make_exception_ptr(std::runtime_error("the HTTP client is closed"));
        for (auto& [easy, request] : active) {
            curl_multi_remove_handle(multi, easy);
            request->done.Fail(closed);
        }
        std::lock_guard lock(mutex);
        for (auto& request : incoming) request->done.Fail(closed);
        incoming.clear();
    }

    CURLM* multi = nullptr;
    std::mutex mutex;
    bool stopping = false;
    std::vector<std::unique_ptr<Request>> incoming;
    std::thread worker;
};

HttpClient::HttpClient(std::string baseAddress) : baseAddress_(std::move(baseAddress)), impl_(std::make_shared<Impl>()) {}

HttpClient::~HttpClient() = default;

Engine::Task<HttpAnswer> HttpClient::Send(std::string method, std::string pathAndQuery, std::optional<std::string> jsonBody) {
    auto request = std::make_unique<Request>();
    request->url = baseAddress_ + pathAndQuery;
    request->method = std::move(method);
    request->body = std::move(jsonBody);
    Engine::Completion<HttpAnswer> done = request->done;
    impl_->Add(std::move(request));
    return AwaitAnswer(done);
}

std::string UrlEncode(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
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
