#pragma once
// Coroutine tasks. `Task<T>` is lazy: it runs when awaited (or handed to Spawn). Awaits of delays,
// frames and Completions resume on the main thread, so code after a co_await may touch game state.
//
// Pitfall: a coroutine lambda keeps its captures in the lambda object, not in the coroutine frame.
// `Spawn([&]() -> Task<void> { ... }())` destroys the lambda while the task is suspended; name the
// lambda (and keep it alive), or write a member or free coroutine function that takes parameters.
// Never co_await inside a braced initialiser list or an aggregate initialisation: await into a local.
// Never pass a class temporary chosen by ?: in a co_await expression (`co_await f(c ? std::string(..)
// : std::string())`): the compiler copies it bit for bit and the callee frees the frame's buffer. Build
// the argument into a named local first.

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace Engine {

class Component;

template <typename T = void>
class Task;

namespace detail {

struct SpawnedRun;

// A suspended coroutine and the spawned work it belongs to (if any). Resume() runs it on the main
// thread, unless that work was cancelled: its owner was destroyed, or the runtime shut down.
class Resumption {
public:
    Resumption() = default;
    // Captures `h` together with the spawned work running now on this thread.
    static Resumption Capture(std::coroutine_handle<> h);
    explicit operator bool() const { return static_cast<bool>(handle_); }
    void Resume() const;
    // Resume() from the main-thread queue (callable from any thread).
    void Post() const;

private:
    std::coroutine_handle<> handle_;
    std::shared_ptr<SpawnedRun> run_;
};

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;
    // Set once the awaiting coroutine has really suspended. A task that finishes while its awaiter is
    // still inside await_suspend hands control back by returning instead of resuming the awaiter, so
    // long loops over already-finished tasks do not nest stack frames.
    bool awaiterSuspended = false;
    bool started = false;

    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            auto& p = h.promise();
            if (p.awaiterSuspended && p.continuation) return p.continuation;
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <typename T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    template <typename U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
    T Take() {
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void Take() {
        if (error) std::rethrow_exception(error);
    }
};

}  // namespace detail

template <typename T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return handle_ && handle_.done(); }

    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    bool await_suspend(std::coroutine_handle<> awaiting) noexcept {
        auto& p = handle_.promise();
        p.continuation = awaiting;
        if (p.started) {
            // Already running (StartEagerly): it resumes us when it ends.
            p.awaiterSuspended = true;
            return true;
        }
        p.started = true;
        p.awaiterSuspended = false;
        handle_.resume();
        if (handle_.done()) return false;  // finished synchronously: carry on without suspending
        p.awaiterSuspended = true;
        return true;
    }
    T await_resume() {
        if (!handle_) throw std::logic_error("awaited an empty task");
        return handle_.promise().Take();
    }

    // Runs the task until its first suspension (used by Spawn and by tests). Returns done().
    bool StartEagerly() {
        if (handle_ && !handle_.done() && !handle_.promise().started) {
            handle_.promise().started = true;
            handle_.resume();
        }
        return done();
    }
    // The result of a finished task (rethrows its error).
    T Result() { return handle_.promise().Take(); }

private:
    Handle handle_;
};

namespace detail {
template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

// Starts fire-and-forget work. Whatever escapes it is logged as an error with `what` in brackets.
void Spawn(Task<void> task, std::string what = "");
// Starts fire-and-forget work for `owner`: once the owner is destroyed the work is never resumed
// again and its coroutine frames are freed, so code after a co_await may use the owner's members.
// (Destructors of the work's locals then run without the owner: guards must check its lifeToken().)
void Spawn(const Component& owner, Task<void> task, std::string what = "");
// Frees the frames of all spawned work still suspended (the runtime calls it when it shuts down).
void DestroySuspendedWork();

// Waits of game time; they resume on the main thread during a frame.
struct DelayAwaiter {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};
inline DelayAwaiter Delay(int milliseconds) { return {milliseconds / 1000.0}; }
inline DelayAwaiter WaitSeconds(double seconds) { return {seconds}; }

struct NextFrameAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};
inline NextFrameAwaiter NextFrame() { return {}; }

// Posts the rest of the coroutine to the main-thread queue (from any thread).
struct MainThreadAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};
inline MainThreadAwaiter SwitchToMainThread() { return {}; }

// Resumes the awaiting coroutine on the main thread via the dispatch queue.
void ResumeOnMainThread(std::coroutine_handle<> h);

// A value that another thread (or a callback) completes later. Awaiting it resumes on the main thread.
// Copies share one state; completing twice keeps the first outcome.
template <typename T>
class Completion {
    struct State {
        std::mutex mutex;
        std::variant<std::monostate, T, std::exception_ptr> outcome;
        detail::Resumption waiter;
    };

public:
    Completion() : state_(std::make_shared<State>()) {}

    void Complete(T value) { Finish(std::move(value)); }
    void Fail(std::exception_ptr error) { Finish(std::move(error)); }
    bool IsDone() const {
        std::lock_guard lock(state_->mutex);
        return state_->outcome.index() != 0;
    }

    bool await_ready() const { return IsDone(); }
    bool await_suspend(std::coroutine_handle<> h) const {
        std::lock_guard lock(state_->mutex);
        if (state_->outcome.index() != 0) return false;
        state_->waiter = detail::Resumption::Capture(h);
        return true;
    }
    T await_resume() const {
        std::lock_guard lock(state_->mutex);
        if (auto* e = std::get_if<std::exception_ptr>(&state_->outcome)) std::rethrow_exception(*e);
        return std::get<T>(state_->outcome);
    }

private:
    template <typename V>
    void Finish(V&& v) {
        detail::Resumption waiter;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->outcome.index() != 0) return;
            state_->outcome = std::forward<V>(v);
            waiter = std::exchange(state_->waiter, {});
        }
        if (waiter) waiter.Post();
    }
    std::shared_ptr<State> state_;
};

// A component's coroutine that other work awaits (another component's, or work of no owner) is not
// bound to that component by the awaiter's Spawn. `co_await Owned(*this, Step(), orphaned)` runs Step
// as work owned by this component: once it is destroyed Step is never resumed again and its frames are
// freed, and the awaiter goes on with `orphaned` (on the main thread) instead of Step's result.
template <typename T>
Task<T> Owned(const Component& owner, Task<T> task, T orphaned, std::string what = "");
Task<void> Owned(const Component& owner, Task<void> task, std::string what = "");
// The other way round: `task` runs as work of no owner, to its end even when the awaiting work's owner
// is destroyed meanwhile (a purchase that must not stop halfway); the awaiter resumes only while its
// own owner lives. `orphaned` stands in only if the runtime shuts down first.
template <typename T>
Task<T> Unowned(Task<T> task, T orphaned, std::string what = "");

namespace detail {
// Lives in the frame of owned work: when the frame is freed before the work ended, the awaiter gets
// the stand-in value (completing twice keeps the first outcome).
template <typename T>
struct OrphanGuard {
    Completion<T> done;
    T orphaned;
    ~OrphanGuard() { done.Complete(std::move(orphaned)); }
};
template <typename T>
Task<void> RunOwned(Task<T> task, Completion<T> done, T orphaned) {
    OrphanGuard<T> guard{done, std::move(orphaned)};
    try {
        done.Complete(co_await std::move(task));
    } catch (...) {
        done.Fail(std::current_exception());
    }
}
}  // namespace detail

template <typename T>
Task<T> Owned(const Component& owner, Task<T> task, T orphaned, std::string what) {
    Completion<T> done;
    Spawn(owner, detail::RunOwned(std::move(task), done, std::move(orphaned)), std::move(what));
    co_return co_await done;
}

template <typename T>
Task<T> Unowned(Task<T> task, T orphaned, std::string what) {
    Completion<T> done;
    Spawn(detail::RunOwned(std::move(task), done, std::move(orphaned)), std::move(what));
    co_return co_await done;
}

// Runs a task to its end by driving the current runtime's frames (for tests and tools).
// Throws when `maxSeconds` of real time pass first.
template <typename T>
T RunToCompletion(Task<T> task, double maxSeconds = 30);
void RunTaskToCompletion(Task<void>& task, double maxSeconds);
template <typename T>
T RunToCompletion(Task<T> task, double maxSeconds) {
    if constexpr (std::is_void_v<T>) {
        RunTaskToCompletion(task, maxSeconds);
        task.Result();
    } else {
        // Wrap the value-returning task in a void task that stores the result.
        std::optional<T> result;
        auto wrapper = [](Task<T> inner, std::optional<T>& out) -> Task<void> {
            out.emplace(co_await std::move(inner));
        }(std::move(task), result);
        RunTaskToCompletion(wrapper, maxSeconds);
        wrapper.Result();
        return std::move(*result);
    }
}

}  // namespace Engine
