/*
 * Runs HTTP transfers on one background thread around a libcurl multi handle. Submit queues a job
 * under the mutex and wakes the loop; Run swaps the queue out, gives each job an easy handle and a
 * Transfer, drives them, and hands finished results to the jobs' callbacks. The mutex guards the
 * incoming queue, the stop flag and the counter are atomic, and the running map belongs to the
 * worker thread alone. The destructor joins the thread before it frees the multi handle.
 */
#include "api/Library/HttpWorker.h"

#include <curl/curl.h>

#include <atomic>
#include <map>

namespace Brenvo::Library {
namespace {

// State of one transfer, kept on the heap at a fixed address because libcurl holds raw pointers to
// it, to its error buffer and to its header list.
struct Transfer {
    std::unique_ptr<HttpJob> job;
    curl_slist* headers = nullptr;
    std::string received;
    char error[CURL_ERROR_SIZE] = {};
    ~Transfer() { curl_slist_free_all(headers); }
};

// May be called several times per answer, so the pieces accumulate. Returning a count other than
// the one offered would make libcurl abort the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->received.append(data, size * count);
    return size * count;
}

// Runs on the worker thread, so a slow callback holds up the other transfers.
void Finish(Transfer& t, RestResponse response) {
    if (t.job && t.job->done) t.job->done(std::move(response));
}

}  // namespace

struct HttpWorker::Impl {
    CURLM* multi = nullptr;
    std::mutex mutex;
    std::vector<std::unique_ptr<HttpJob>> incoming;
    // Leads from the easy handle in a completion message back to its Transfer.
    std::map<CURL*, std::unique_ptr<Transfer>> running;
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
    // Started last, since Run uses the multi handle straight away.
    thread_ = std::thread([this] { Run(); });
}

HttpWorker::~HttpWorker() {
    // Set before the wakeup, so the loop sees the flag as soon as it leaves the poll.
    impl_->stopping = true;
    curl_multi_wakeup(impl_->multi);
    if (thread_.joinable()) thread_.join();
    curl_multi_cleanup(impl_->multi);
    curl_global_cleanup();
}

size_t HttpWorker::InFlight() const { return impl_->inFlight.load(); }

void HttpWorker::Submit(std::unique_ptr<HttpJob> job) {
    // Counted before the job is queued; otherwise the worker could finish it and decrement first,
    // wrapping the unsigned counter below zero.
    ++impl_->inFlight;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->incoming.push_back(std::move(job));
    }
    // libcurl remembers a wakeup sent while the loop is not polling, so a job queued just after
    // the swap does not wait for the poll to time out.
    curl_multi_wakeup(impl_->multi);
}

void HttpWorker::Run() {
    Impl& s = *impl_;
    while (!s.stopping) {
        std::vector<std::unique_ptr<HttpJob>> fresh;
        {
            std::lock_guard lock(s.mutex);
            // Swapping keeps the lock short. Callbacks run without it, so one may itself call
            // Submit.
            fresh.swap(s.incoming);
        }
        for (auto& job : fresh) {
            auto t = std::make_unique<Transfer>();
            t->job = std::move(job);
            CURL* easy = curl_easy_init();
            if (!easy) {
                RestResponse r;
                r.ErrorMessage = "cannot create a transfer";
                Finish(*t, std::move(r));
                --s.inFlight;
                continue;
            }
            const HttpJob& j = *t->job;
            curl_easy_setopt(easy, CURLOPT_URL, j.url.c_str());
            // Signals are process-wide, so libcurl must not use them for timeouts in a threaded
            // program.
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
            // Whole milliseconds: 100 seconds becomes 100000. libcurl takes 0 as no limit.
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(j.timeoutSeconds * 1000));
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
            curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->error);
            curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
            for (const auto& line : j.headerLines) t->headers = curl_slist_append(t->headers, line.c_str());
            // No "Expect: 100-continue" pause before bodies.
            t->headers = curl_slist_append(t->headers, "Expect:");
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
            switch (j.method) {
                case Method::Get: curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L); break;
                case Method::Post: curl_easy_setopt(easy, CURLOPT_POST, 1L); break;
                case Method::Put: curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT"); break;
                case Method::Delete: curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
            }
            if (j.body) {
                // libcurl does not copy this data; it stays valid because the Transfer owns the
                // job while the transfer runs.
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, j.body->data());
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(j.body->size()));
            } else if (j.method == Method::Post || j.method == Method::Put) {
                // An explicit body of length 0 keeps libcurl from asking its read callback for the
                // data.
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
            }
            curl_multi_add_handle(s.multi, easy);
            s.running.emplace(easy, std::move(t));
        }

        int stillRunning = 0;
        curl_multi_perform(s.multi, &stillRunning);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(s.multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            // Copied out before curl_multi_remove_handle, which invalidates msg.
            const CURLcode code = msg->data.result;
            auto it = s.running.find(easy);
            curl_multi_remove_handle(s.multi, easy);
            if (it != s.running.end()) {
                Transfer& t = *it->second;
                RestResponse r;
                // CURLE_OK means that an answer was read, whatever its status: a 404 is Completed
                // with StatusCode 404, while a timeout leaves Completed false and StatusCode 0.
                if (code == CURLE_OK) {
                    long status = 0;
                    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                    r.StatusCode = static_cast<int>(status);
                    r.Content = std::move(t.received);
                    r.Completed = true;
                } else {
                    r.ErrorMessage = t.error[0] ? t.error : curl_easy_strerror(code);
                }
                Finish(t, std::move(r));
                s.running.erase(it);
                // Lowered after the callback, so InFlight still counts a request while its
                // callback runs.
                --s.inFlight;
            }
            curl_easy_cleanup(easy);
        }
        // Sleeps until there is socket activity, a wakeup or one second has passed.
        curl_multi_poll(s.multi, nullptr, 0, 1000, nullptr);
    }
    // The process is ending: requests still in flight are dropped without their callbacks, which
    // would post to a main-thread queue that may already be gone.
    for (auto& [easy, t] : s.running) {
        // The handles go before the map is cleared, since they still point into their Transfers.
        curl_multi_remove_handle(s.multi, easy);
        curl_easy_cleanup(easy);
    }
    s.running.clear();
}

}  // namespace Brenvo::Library
