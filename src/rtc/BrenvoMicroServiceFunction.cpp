/*
 * Keeps the registered handlers in a vector, in registration order, behind one mutex. Lookups scan
 * it and return copies, so a caller can run a handler after the lock is released, and that handler
 * may itself register or unregister.
 */
#include "rtc/BrenvoMicroServiceFunction.h"

#include <algorithm>

namespace BrenvoRtc {

MicroServiceFunctionRegistry& MicroServiceFunctionRegistry::Default() {
    static MicroServiceFunctionRegistry registry;
    return registry;
}

MicroServiceFunctionRegistry::Handle MicroServiceFunctionRegistry::Add(Entry entry) {
    std::lock_guard lock(mutex_);
    // The counter is raised first, so the first handle is 1 and 0 can stand for no handle.
    entries_.emplace_back(++next_, std::move(entry));
    return next_;
}

// A handle that is not in the list removes nothing, so unregistering twice does no harm.
void MicroServiceFunctionRegistry::Unregister(Handle handle) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& e) { return e.first == handle; });
}

std::vector<MicroServiceFunctionRegistry::Entry> MicroServiceFunctionRegistry::AllFunctions() const {
    std::lock_guard lock(mutex_);
    std::vector<Entry> out;
    for (const auto& [handle, entry] : entries_) out.push_back(entry);
    return out;
}

// Matches the handler's own name, unlike Find, which matches the call name that the mark may
// override.
std::optional<BrenvoMicroServiceFunction> MicroServiceFunctionRegistry::MarkOf(
    std::string_view typeName, std::string_view functionName) const {
    std::lock_guard lock(mutex_);
    for (const auto& [handle, entry] : entries_)
        if (entry.typeName == typeName && entry.functionName == functionName) return entry.mark;
    return std::nullopt;
}

std::optional<MicroServiceFunctionRegistry::Entry> MicroServiceFunctionRegistry::Find(
    std::string_view functionName) const {
    std::lock_guard lock(mutex_);
    for (const auto& [handle, entry] : entries_)
        if (entry.CallName() == functionName) return entry;
    return std::nullopt;
}

}  // namespace BrenvoRtc
