#pragma once
// What the realtime connection needs of a transport. The callbacks may be raised on the transport's I/O
// thread (data, disconnect) or on the thread that called ConnectAsync (connected); setting a callback is
// safe while the transport runs.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Task.h"
#include "rtc/Clients/RtcClient.h"

namespace BrenvoRtc::Protocols {

class IBrenvoRtcConnection {
public:
    using ConnectedCallback = std::function<void()>;
    using DisconnectedCallback = std::function<void()>;
    using ErrorCallback = std::function<void(std::exception_ptr)>;
    using ReceiveCallback =
        std::function<void(std::shared_ptr<BrenvoRTC::Clients::RtcClient>, std::vector<uint8_t>)>;

    virtual ~IBrenvoRtcConnection() = default;

    virtual void SetOnConnectedToServer(ConnectedCallback callback) = 0;
    virtual void SetOnDisconnectedFromServer(DisconnectedCallback callback) = 0;
    virtual void SetOnClientGotError(ErrorCallback callback) = 0;
    virtual void SetOnReceiveData(ReceiveCallback callback) = 0;

    virtual bool IsConnected() const = 0;
    virtual void SetIsConnected(bool connected) = 0;

    virtual Engine::Task<void> ConnectAsync() = 0;
    virtual void CloseConnection() = 0;
    virtual Engine::Task<void> WriteAsync(std::vector<uint8_t> bytes) = 0;
};

}  // namespace BrenvoRtc::Protocols
