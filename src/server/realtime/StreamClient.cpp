/*
 * Tracks the open batch of each thread; only the outermost registers itself, collects connections
 * and flushes them.
 */
#include "server/realtime/StreamClient.h"

namespace BrenvoServer {

namespace {
thread_local WriteBatch* openBatch = nullptr;
}  // namespace

WriteBatch::WriteBatch() : outer_(openBatch) {
    if (!outer_) openBatch = this;
}

WriteBatch::~WriteBatch() {
    if (outer_) return;
    // Cleared first, so a push during the flushes writes directly.
    openBatch = nullptr;
    for (const auto& client : deferred_) client->Flush();
}

WriteBatch* WriteBatch::Current() { return openBatch; }

}  // namespace BrenvoServer
