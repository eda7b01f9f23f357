#pragma once
// What the client hub needs of one connection of the packet stream: queue bytes on it, close it.

#include <memory>
#include <string>

namespace BrenvoServer {

class StreamClient {
public:
    virtual ~StreamClient() = default;
    // Queues wire text (packets already framed). Thread-safe; ignored once closed.
    virtual void Push(std::shared_ptr<const std::string> wire) = 0;
    // Thread-safe; the hub hears of it through the connection's closed handler.
    virtual void Close() = 0;
};

}  // namespace BrenvoServer
