#pragma once
// A list of listeners that can be added, removed and cleared, like an on-screen button's click list.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Engine {

template <typename... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;
    using Handle = uint64_t;

    Handle AddListener(Listener listener) {
        listeners_.push_back({++next_, std::move(listener)});
        return next_;
    }
    void RemoveListener(Handle handle) {
        std::erase_if(listeners_, [&](const auto& entry) { return entry.first == handle; });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    size_t ListenerCount() const { return listeners_.size(); }

    // Runs a snapshot of the listeners, so a listener may add or remove listeners safely.
    void Invoke(Args... args) const {
        auto snapshot = listeners_;
        for (auto& entry : snapshot) entry.second(args...);
    }

private:
    std::vector<std::pair<Handle, Listener>> listeners_;
    Handle next_ = 0;
};

}  // namespace Engine
