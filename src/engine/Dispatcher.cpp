/*
 * Collects steps under a mutex and runs them outside it, so a running step can call Post without
 * deadlock.
 */
#include "engine/Dispatcher.h"

#include <exception>
#include <string>

#include "engine/Log.h"

namespace Engine {

Dispatcher& Dispatcher::Main() {
    static Dispatcher* main = new Dispatcher();  // outlives threads that post during exit
    return *main;
}

void Dispatcher::Post(Step step) {
    std::lock_guard lock(mutex_);
    steps_.push_back(std::move(step));
}

size_t Dispatcher::Drain() {
    std::vector<Step> batch;
    {
        std::lock_guard lock(mutex_);
        // Empties the shared list in one move; what is posted from here on forms the next batch.
        batch.swap(steps_);
    }
    for (auto& step : batch) {
        try {
            step();
        } catch (const std::exception& e) {
            Log::Error(std::string("[Dispatcher] step failed: ") + e.what());
        } catch (...) {
            Log::Error("[Dispatcher] step failed with an unknown error");
        }
    }
    return batch.size();
}

size_t Dispatcher::Pending() const {
    std::lock_guard lock(mutex_);
    return steps_.size();
}

// Steps already taken by a running Drain still run.
void Dispatcher::Clear() {
    std::lock_guard lock(mutex_);
    steps_.clear();
}

}  // namespace Engine
