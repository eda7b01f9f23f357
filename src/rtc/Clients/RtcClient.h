#pragma once
// One endpoint of a stream: its id, its read buffer and a way to write to it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Task.h"

namespace BrenvoRTC::Clients {

class TcpClient;

class RtcClient {
public:
    virtual ~RtcClient() = default;

    const std::optional<std::string>& Id() const { return id_; }
    std::vector<uint8_t>& Buffer() { return buffer_; }
    const std::vector<uint8_t>& Buffer() const { return buffer_; }

    // Starts writing at once; the task completes (on the main thread) when the bytes are written.
    virtual Engine::Task<void> WriteAsync(std::vector<uint8_t> bytes) = 0;
    // The underlying TCP client. Throws BrenvoRtc::NotImplementedError unless a subclass has one.
    virtual TcpClient& GetClient();

protected:
    std::optional<std::string> id_;
    std::vector<uint8_t> buffer_;
};

}  // namespace BrenvoRTC::Clients
