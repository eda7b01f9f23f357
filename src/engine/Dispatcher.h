#pragma once
// The main-thread dispatch queue. Any thread may post; the engine loop drains the queue once per frame
// on the main thread, in posting order. This is the only way work crosses into game state.

#include <functional>
#include <mutex>
#include <vector>

namespace Engine {

class Dispatcher {
public:
    using Step = std::function<void()>;

    // The process-wide queue drained by the engine loop.
    static Dispatcher& Main();

    void Post(Step step);
    // Runs every step posted before the call (steps posted while draining wait for the next drain).
    // Returns how many ran. A step that throws is logged and the others still run.
    size_t Drain();
    size_t Pending() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Step> steps_;
};

}  // namespace Engine
