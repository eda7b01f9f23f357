/*
 * Runs spawned coroutines until they end or are cancelled, and resumes suspended ones. Start wraps
 * a task in a RunDetached frame, records it in LiveRuns and resumes it with currentRun set.
 * Awaiters capture that run beside the coroutine handle, so a later Resume can tell whether the
 * run has finished or lost its owner before touching the handle. A run leaves LiveRuns either at
 * the end of RunDetached or through Cancel.
 */
#include "engine/Task.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/Dispatcher.h"
#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/Runtime.h"

namespace Engine {
namespace detail {

// One piece of spawned work: the frame of its outermost coroutine and, for owned work, its owner.
struct SpawnedRun {
    std::coroutine_handle<> root;
    std::weak_ptr<void> owner;
    bool owned = false;
    bool finished = false;
    // An empty weak_ptr also counts as expired, so without the flag ownerless work would look
    // orphaned.
    bool OwnerGone() const { return owned && owner.expired(); }
};

}  // namespace detail

namespace {

using detail::SpawnedRun;

// The spawned work being run on this thread right now (null outside spawned work).
thread_local SpawnedRun* currentRun = nullptr;

// Spawned work still suspended, so a shutdown can free it. Main thread only.
std::unordered_map<SpawnedRun*, std::shared_ptr<SpawnedRun>>& LiveRuns() {
    static std::unordered_map<SpawnedRun*, std::shared_ptr<SpawnedRun>> runs;
    return runs;
}

class RunScope {
public:
    // Runs nest when running work spawns more, so the outer run is put back afterwards and its
    // later awaits are captured under the right record.
    explicit RunScope(SpawnedRun* run) : previous_(std::exchange(currentRun, run)) {}
    ~RunScope() { currentRun = previous_; }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    SpawnedRun* previous_;
};

// Frees the frames of unfinished work: destroying the outermost frame destroys the tasks it awaits.
void Cancel(const std::shared_ptr<SpawnedRun>& run) {
    if (run->finished) return;
    // Marked and erased before the frame is destroyed, because destructors in it may run code that
    // reaches this run again. The argument must not refer to the map's own entry, which the erase
    // destroys.
    run->finished = true;
    LiveRuns().erase(run.get());
    run->root.destroy();
}

// A coroutine that owns itself: it starts at once and frees its frame when it ends.
struct Detached {
    struct promise_type {
        Detached get_return_object() noexcept {
            return {std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { Log::Error("[Spawn] unexpected failure"); }
    };
    std::coroutine_handle<promise_type> handle;
};

// Waits for the first resumption, so that the run's record holds the frame before the work starts.
struct StartSignal {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

Detached RunDetached(Task<void> task, std::string what, std::shared_ptr<SpawnedRun> run) {
    co_await StartSignal{};
    std::string failure;
    try {
        co_await task;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (!failure.empty()) Log::Error("[" + (what.empty() ? std::string("Task") : what) + "] " + failure);
    // The frame frees itself right after this, so a resumption arriving later must find the flag
    // set and leave its handle alone.
    run->finished = true;
    LiveRuns().erase(run.get());
}

void Start(Task<void> task, std::string what, std::shared_ptr<SpawnedRun> run) {
    Detached detached = RunDetached(std::move(task), std::move(what), run);
    run->root = detached.handle;
    // Registered before the first resume: Capture looks the run up here, and work that finishes
    // without suspending erases itself during that resume. Afterwards the handle may already be
    // dangling.
    LiveRuns().emplace(run.get(), run);
    RunScope scope(run.get());
    detached.handle.resume();
}

}  // namespace

namespace detail {

Resumption Resumption::Capture(std::coroutine_handle<> h) {
    Resumption r;
    r.handle_ = h;
    if (currentRun) {
        // The raw pointer is exchanged for shared ownership, so the record outlives the run for as
        // long as a resumption holds it.
        const auto it = LiveRuns().find(currentRun);
        if (it != LiveRuns().end()) r.run_ = it->second;
    }
    return r;
}

void Resumption::Resume() const {
    if (!run_) {
        handle_.resume();
        return;
    }
    // Tested first, since the handle of a finished run may point into a freed frame.
    if (run_->finished) return;
    if (run_->OwnerGone()) {
        Cancel(run_);
        return;
    }
    RunScope scope(run_.get());
    handle_.resume();
}

void Resumption::Post() const {
    Dispatcher::Main().Post([r = *this] { r.Resume(); });
}

}  // namespace detail

void Spawn(Task<void> task, std::string what) {
    Start(std::move(task), std::move(what), std::make_shared<SpawnedRun>());
}

void Spawn(const Component& owner, Task<void> task, std::string what) {
    auto run = std::make_shared<SpawnedRun>();
    run->owner = owner.lifeToken();
    run->owned = true;
    Start(std::move(task), std::move(what), std::move(run));
}

Task<void> Owned(const Component& owner, Task<void> task, std::string what) {
    // Wraps the void task so that it has a value to complete with. The result is dropped, so the
    // awaiter continues alike whether the work ended or was orphaned; an exception still reaches
    // it.
    auto done = [](Task<void> inner) -> Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    co_await Owned(owner, done(std::move(task)), false, std::move(what));
}

void DestroySuspendedWork() {
    // Works on a copy because Cancel erases from the map being walked. A run that ends while
    // another is cancelled is skipped by its finished flag.
    std::vector<std::shared_ptr<SpawnedRun>> runs;
    for (auto& [key, run] : LiveRuns()) runs.push_back(run);
    for (auto& run : runs) Cancel(run);
}

void ResumeOnMainThread(std::coroutine_handle<> h) { detail::Resumption::Capture(h).Post(); }

void DelayAwaiter::await_suspend(std::coroutine_handle<> h) const {
    // The capture happens now, while currentRun is still the awaiting work; by the time the
    // callback runs it may be another run or null.
    Runtime::Current().Schedule(seconds, [r = detail::Resumption::Capture(h)] { r.Resume(); });
}

void NextFrameAwaiter::await_suspend(std::coroutine_handle<> h) const {
    Runtime::Current().nextFrame_.push_back([r = detail::Resumption::Capture(h)] { r.Resume(); });
}

void MainThreadAwaiter::await_suspend(std::coroutine_handle<> h) const { ResumeOnMainThread(h); }

void RunTaskToCompletion(Task<void>& task, double maxSeconds) {
    Runtime& rt = Runtime::Current();
    task.StartEagerly();
    // The clock starts after the eager part, and the deadline is checked only between frames, so a
    // task that finishes at once succeeds even with a limit of zero.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    while (!task.done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw std::runtime_error("task did not finish within " + std::to_string(maxSeconds) + " s");
        // Each pass hands the frame a fixed 1/30 s, however little real time went by. The short
        // sleep below applies only when nothing is queued, leaving other threads time to post.
        rt.Frame(1.0f / 30);
        if (Dispatcher::Main().Pending() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}  // namespace Engine
