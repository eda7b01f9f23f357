#pragma once
// What the client hub needs of one connection of the packet stream: queue bytes on it, close it.

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace BrenvoServer {

class StreamClient {
public:
    virtual ~StreamClient() = default;
    // Queues wire text (packets already framed). Thread-safe; ignored once closed. While a WriteBatch is
    // open on the calling thread, the text is only queued (see below).
    virtual void Push(std::shared_ptr<const std::string> wire) = 0;
    // Thread-safe; the hub hears of it through the connection's closed handler.
    virtual void Close() = 0;
    // Writes what was queued while a batch was open. Thread-safe.
    virtual void Flush() {}
};

// While one is open on a thread, a push on that thread queues its packets on the connection, in the
// order pushed, and the batch writes them when it closes: the writes happen after the locks under which
// the packets were pushed are released, and two pushes to one connection cost one write. Batches on one
// thread nest; the outermost one writes.
class WriteBatch {
public:
    WriteBatch();
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    // The open batch of this thread, or null.
    static WriteBatch* Current();
    // Called by a connection that queued text under this batch, once until the batch flushes it.
    void Defer(std::shared_ptr<StreamClient> client) { deferred_.push_back(std::move(client)); }

private:
    WriteBatch* outer_;
    std::vector<std::shared_ptr<StreamClient>> deferred_;
};

}  // namespace BrenvoServer
