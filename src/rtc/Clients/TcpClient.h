#pragma once
// The TCP socket under a stream client. Its workings live on the library's I/O thread; this header keeps
// the socket library out of the game's includes.

#include <memory>

namespace BrenvoRTC::Clients {

class TcpClient {
public:
    TcpClient();
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // The system's default receive-buffer size for a TCP socket.
    int ReceiveBufferSize() const;

    struct Impl;
    const std::shared_ptr<Impl>& Internals() const { return impl_; }

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace BrenvoRTC::Clients
