#pragma once
// A stream client over a TCP socket.

#include <memory>

#include "rtc/Clients/RtcClient.h"
#include "rtc/Clients/TcpClient.h"

namespace BrenvoRTC::Clients {

class RtcTcpClient : public RtcClient {
public:
    // The buffer is as long as the socket's receive buffer.
    RtcTcpClient(std::optional<std::string> id, std::shared_ptr<TcpClient> tcpClient);
    RtcTcpClient(std::optional<std::string> id, std::shared_ptr<TcpClient> tcpClient,
                 std::vector<uint8_t> buffer);

    // Writes the whole array; fails with std::system_error when the socket cannot take it.
    Engine::Task<void> WriteAsync(std::vector<uint8_t> bytes) override;
    TcpClient& GetClient() override { return *tcpClient_; }
    const std::shared_ptr<TcpClient>& Client() const { return tcpClient_; }

private:
    const std::shared_ptr<TcpClient> tcpClient_;
};

}  // namespace BrenvoRTC::Clients
