#pragma once
// The socket side of TcpClient; touched only on the I/O thread.

#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Task.h"
#include "rtc/Clients/TcpClient.h"

namespace BrenvoRTC::Clients {

struct TcpClient::Impl : std::enable_shared_from_this<TcpClient::Impl> {
    Impl();

    // Queues a write (I/O thread). Writes go out one after the other, in order.
    void Write(std::shared_ptr<std::vector<uint8_t>> bytes, Engine::Completion<bool> done);
    void Close();  // I/O thread; fails the queued writes

    boost::asio::ip::tcp::socket socket;

private:
    void Pump();
    struct Pending {
        std::shared_ptr<std::vector<uint8_t>> bytes;
        Engine::Completion<bool> done;
    };
    std::deque<Pending> writes_;
    bool writing_ = false;
};

}  // namespace BrenvoRTC::Clients
