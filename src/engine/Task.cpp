#include "engine/Task.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "engine/Dispatcher.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

namespace Engine {
namespace {

// A coroutine that owns itself: it starts at once and frees its frame when it ends.
struct Detached {
    struct promise_type {
        Detached get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { Log::Error("[Spawn] unexpected failure"); }
    };
};

Detached RunDetached(Task<void> task, std::string what) {
    std::string failure;
    try {
        co_await task;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (!failure.empty()) Log::Error("[" + (what.empty() ? std::string("Task") : what) + "] " + failure);
}

}  // namespace

void Spawn(Task<void> task, std::string what) { RunDetached(std::move(task), std::move(what)); }

void ResumeOnMainThread(std::coroutine_handle<> h) {
    Dispatcher::Main().Post([h] { h.resume(); });
}

void DelayAwaiter::await_suspend(std::coroutine_handle<> h) const {
    Runtime::Current().Schedule(seconds, [h] { h.resume(); });
}

void NextFrameAwaiter::await_suspend(std::coroutine_handle<> h) const {
    Runtime::Current().nextFrame_.push_back([h] { h.resume(); });
}

void MainThreadAwaiter::await_suspend(std::coroutine_handle<> h) const { ResumeOnMainThread(h); }

void RunTaskToCompletion(Task<void>& task, double maxSeconds) {
    Runtime& rt = Runtime::Current();
    task.StartEagerly();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    while (!task.done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw std::runtime_error("task did not finish within " + std::to_string(maxSeconds) + " s");
        rt.Frame(1.0f / 30);
        if (Dispatcher::Main().Pending() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}  // namespace Engine
