/*
 * Writes log lines to a replaceable sink or to standard error, one at a time under a shared mutex.
 */
#include "server/web/WebLog.h"

#include <cstdio>
#include <mutex>

namespace BrenvoServer {

namespace {

std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& Sink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

}  // namespace

void WebLog(std::string_view line) {
    std::lock_guard lock(SinkMutex());
    if (Sink()) {
        // The lock is held during this call, so a sink must not call WebLog or SetWebLogSink,
        // which take the same non-recursive mutex.
        Sink()(std::string(line));
        return;
    }
    std::fprintf(stderr, "[web] %.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
}

void SetWebLogSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(SinkMutex());
    Sink() = std::move(sink);
}

}  // namespace BrenvoServer
