#pragma once
// The TCP transport: one connection attempt, one read outstanding at a time, chunks handed to the owner
// as they were read. It knows nothing of packets.

#include <memory>
#include <string>

#include "rtc/Clients/RtcTcpClient.h"
#include "rtc/Protocols/IBrenvoRtcConnection.h"

namespace BrenvoRtc::Protocols {

class TcpProtocol : public IBrenvoRtcConnection {
public:
    static constexpr int ConnectWaitMs = 1000;

    TcpProtocol(std::string address, int port);
    ~TcpProtocol() override;

    void SetOnConnectedToServer(ConnectedCallback callback) override;
    void SetOnDisconnectedFromServer(DisconnectedCallback callback) override;
    void SetOnClientGotError(ErrorCallback callback) override;
    void SetOnReceiveData(ReceiveCallback callback) override;

    bool IsConnected() const override;
    void SetIsConnected(bool connected) override;

    // Waits for the connection at most ConnectWaitMs, blocking the calling thread, and returns a task that
    // is already finished: failed with InvalidOperationError when already connected, TimeoutError
    // ("Timeout to connect to host."), or std::system_error for a refused, unreachable or unknown host.
    // On success raises the connected callback on the calling thread and then starts reading.
    Engine::Task<void> ConnectAsync() override;
    // Throws InvalidOperationError when not connected; raises the disconnected callback on the calling
    // thread.
    void CloseConnection() override;
    Engine::Task<void> WriteAsync(std::vector<uint8_t> bytes) override;

    const std::shared_ptr<BrenvoRTC::Clients::RtcTcpClient>& Client() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace BrenvoRtc::Protocols
