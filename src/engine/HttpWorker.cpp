/*
 * Runs HTTP transfers on one worker thread through a single libcurl multi handle. Submit and
 * Cancel leave their requests in mutex-guarded lists and wake the worker; Run swaps the lists out,
 * applies cancellations, starts new transfers, lets curl move data and finishes what completed.
 * The map of running transfers is used by the worker alone and needs no lock. Done callbacks run
 * on the worker thread, so anything meant for game state has to be posted on from there.
 */
#include "engine/HttpWorker.h"

#include <curl/curl.h>

#include <atomic>
#include <map>
#include <mutex>

namespace Engine {
namespace {

// Curl keeps raw pointers to this object, its error buffer, headers and body, so it must stay at
// one address and outlive its easy handle.
struct Transfer {
    HttpWorker::Ticket ticket = 0;
    HttpRequest request;
    HttpWorker::Done done;
    curl_slist* headers = nullptr;
    std::string received;
    bool tooLarge = false;
    char error[CURL_ERROR_SIZE] = {};
    ~Transfer() { curl_slist_free_all(headers); }
};

// A limit of 0 means none. With a limit of 100 and 90 bytes received, a chunk of 20 is refused
// whole, while 10 would still fit. The flag lets Run tell this apart from other write errors.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t.request.maxAnswerBytes > 0 && t.received.size() + n > t.request.maxAnswerBytes) {
        t.tooLarge = true;
        return 0;  // ends the transfer
    }
    t.received.append(data, n);
    return n;
}

void Configure(CURL* easy, Transfer& t) {
    const HttpRequest& r = t.request;
    curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    // Keeps curl from using signals for timeouts, which is unfit for a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, r.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, r.timeoutMs);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.error);
    if (r.acceptCompressed) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    for (const auto& line : r.headerLines) t.headers = curl_slist_append(t.headers, line.c_str());
    // No "Expect: 100-continue" pause before bodies.
    t.headers = curl_slist_append(t.headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers);
    if (r.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (r.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
    } else {
        // Replaces only the method word; the body options below decide whether data is sent.
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    if (r.body) {
        // Curl does not copy these bytes; they stay valid because the request lives in the
        // Transfer. The explicit size lets a body contain zero bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body->data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size()));
    } else if (r.method == "POST" || r.method == "PUT") {
        // Without fields, curl would ask its read callback for a POST body, so an empty one is
        // given explicitly.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    }
}

}  // namespace

struct HttpWorker::Impl {
    CURLM* multi = nullptr;
    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> incoming;     // guarded by mutex
    std::vector<Ticket> cancelled;                       // guarded by mutex
    std::map<CURL*, std::unique_ptr<Transfer>> running;  // worker thread
    Ticket lastTicket = 0;                               // guarded by mutex
    std::atomic<bool> stopping{false};
    std::atomic<size_t> inFlight{0};
};

HttpWorker& HttpWorker::Instance() {
    static HttpWorker worker;
    return worker;
}

HttpWorker::HttpWorker() : impl_(std::make_unique<Impl>()) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    impl_->multi = curl_multi_init();
    // Started last, because Run uses the multi handle at once.
    thread_ = std::thread([this] { Run(); });
}

// The flag is set before the wakeup so the woken loop sees it, and the thread is joined before the
// handle it uses is cleaned up.
HttpWorker::~HttpWorker() {
    impl_->stopping = true;
    curl_multi_wakeup(impl_->multi);
    if (thread_.joinable()) thread_.join();
    curl_multi_cleanup(impl_->multi);
    curl_global_cleanup();
}

// A request counts from Submit until its callback has returned, not just until its data is in.
size_t HttpWorker::InFlight() const { return impl_->inFlight.load(); }

HttpWorker::Ticket HttpWorker::Submit(HttpRequest request, Done done) {
    auto t = std::make_unique<Transfer>();
    t->request = std::move(request);
    t->done = std::move(done);
    Ticket ticket = 0;
    // Raised before the worker can see the transfer; otherwise a quick finish could take the
    // unsigned count below zero.
    ++impl_->inFlight;
    {
        std::lock_guard lock(impl_->mutex);
        ticket = t->ticket = ++impl_->lastTicket;
        impl_->incoming.push_back(std::move(t));
    }
    curl_multi_wakeup(impl_->multi);
    return ticket;
}

// A cancelled request gets no callback, unless its completion is already under way. A ticket that
// has finished or is unknown matches nothing in Run and is ignored.
void HttpWorker::Cancel(Ticket ticket) {
    {
        std::lock_guard lock(impl_->mutex);
        // Not started yet: dropped here.
        for (auto it = impl_->incoming.begin(); it != impl_->incoming.end(); ++it)
            if ((*it)->ticket == ticket) {
                impl_->incoming.erase(it);
                --impl_->inFlight;
                return;
            }
        impl_->cancelled.push_back(ticket);
    }
    curl_multi_wakeup(impl_->multi);
}

void HttpWorker::Run() {
    Impl& s = *impl_;
    // Takes the transfer out of the map, then detaches the easy handle before freeing it, as curl
    // requires. The Transfer itself goes last, after the callback.
    auto finish = [&](std::map<CURL*, std::unique_ptr<Transfer>>::iterator it, HttpResult result) {
        CURL* easy = it->first;
        auto t = std::move(it->second);
        s.running.erase(it);
        curl_multi_remove_handle(s.multi, easy);
        curl_easy_cleanup(easy);
        if (t->done) t->done(std::move(result));
        --s.inFlight;
    };
    while (!s.stopping) {
        std::vector<std::unique_ptr<Transfer>> fresh;
        std::vector<Ticket> cancelled;
        {
            std::lock_guard lock(s.mutex);
            fresh.swap(s.incoming);
            cancelled.swap(s.cancelled);
        }
        // Safe to do before starting the fresh ones: Cancel lists a ticket only if it was no
        // longer in incoming, so its transfer is already in the map or finished.
        for (const Ticket ticket : cancelled)
            for (auto it = s.running.begin(); it != s.running.end(); ++it)
                if (it->second->ticket == ticket) {
                    // Makes finish silent for this transfer.
                    it->second->done = nullptr;
                    finish(it, {});
                    break;
                }
        for (auto& t : fresh) {
            CURL* easy = curl_easy_init();
            if (!easy) {
                HttpResult r;
                r.error = "cannot create a transfer";
                if (t->done) t->done(std::move(r));
                --s.inFlight;
                continue;
            }
            Configure(easy, *t);
            if (curl_multi_add_handle(s.multi, easy) != CURLM_OK) {
                curl_easy_cleanup(easy);
                HttpResult r;
                r.error = "cannot start a transfer";
                if (t->done) t->done(std::move(r));
                --s.inFlight;
                continue;
            }
            s.running.emplace(easy, std::move(t));
        }

        int stillRunning = 0;
        curl_multi_perform(s.multi, &stillRunning);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(s.multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            // Copied now, because the message is no longer valid once its handle is removed.
            const CURLcode code = msg->data.result;
            auto it = s.running.find(easy);
            if (it == s.running.end()) {
                curl_multi_remove_handle(s.multi, easy);
                curl_easy_cleanup(easy);
                continue;
            }
            Transfer& t = *it->second;
            HttpResult r;
            if (code == CURLE_OK) {
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.status);
                r.body = std::move(t.received);
                // Means that an answer arrived, whatever its status: a 404 is completed too.
                r.completed = true;
            } else {
                // Most specific reason first: our own size limit, then curl's detailed text, then
                // the general text for the code.
                r.error = t.tooLarge   ? "the answer is too large"
                          : t.error[0] ? t.error
                                       : curl_easy_strerror(code);
            }
            finish(it, std::move(r));
        }
        // Sleeps until there is socket activity, a wakeup or one second has passed. A wakeup sent
        // before this call is not lost; it makes the poll return at once.
        curl_multi_poll(s.multi, nullptr, 0, 1000, nullptr);
    }
    // The process is ending: requests still in flight are dropped without their callbacks, which
    // would post to a main-thread queue that may already be gone.
    for (auto& [easy, t] : s.running) {
        curl_multi_remove_handle(s.multi, easy);
        curl_easy_cleanup(easy);
    }
    // Only now may the transfers go, since the easy handles pointed into them.
    s.running.clear();
}

}  // namespace Engine
