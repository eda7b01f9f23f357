/*
 * Runs one Boost.Asio context on a single background thread that starts on first use and lasts
 * until process exit. Other threads reach it by posting to the context, or through RunOnIoThread,
 * which posts a step and waits for it for a limited time.
 */
#include "rtc/Internal/IoThread.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

#include "engine/Log.h"

namespace BrenvoRtc::Internal {

namespace {

class IoThread {
public:
    // The work guard keeps run() from returning while no handler is queued.
    IoThread() : guard_(boost::asio::make_work_guard(io_)) {
        thread_ = std::thread([this] {
            // An exception from a handler leaves run() but does not stop the context, so calling
            // it again carries on with the remaining handlers. A normal return means the context
            // was stopped.
            for (;;) {
                try {
                    io_.run();
                    return;
                } catch (const std::exception& e) {
                    Engine::Log::Error(std::string("[BrenvoRtc] I/O handler failed: ") + e.what());
                }
            }
        });
    }
    ~IoThread() {
        guard_.reset();
        // Makes run() return without draining the queue; the join then ensures that the thread has
        // left the context before the members are destroyed.
        io_.stop();
        if (thread_.joinable()) thread_.join();
    }
    boost::asio::io_context& Io() { return io_; }
    std::thread::id Id() const { return thread_.get_id(); }

private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
    std::thread thread_;
};

IoThread& Instance() {
    static IoThread thread;
    return thread;
}

}  // namespace

boost::asio::io_context& IoContext() { return Instance().Io(); }

bool OnIoThread() { return std::this_thread::get_id() == Instance().Id(); }

bool RunOnIoThread(const std::function<void()>& work, int waitMs) {
    // Posting and waiting from the I/O thread would block the very thread that has to do the work.
    // On this path an exception reaches the caller, while a posted step logs it.
    if (OnIoThread()) {
        work();
        return true;
    }
    // Shared with the handler, which may set the promise after this call has timed out and
    // returned.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    // `work` must hold only state it shares: after a time-out it still runs later.
    boost::asio::post(IoContext(), [work, done] {
        try {
            work();
        } catch (const std::exception& e) {
            Engine::Log::Error(std::string("[BrenvoRtc] I/O step failed: ") + e.what());
        }
        // Also set after a logged failure, so true means that the step ended, not that it
        // succeeded.
        done->set_value();
    });
    return future.wait_for(std::chrono::milliseconds(waitMs)) == std::future_status::ready;
}

}  // namespace BrenvoRtc::Internal
