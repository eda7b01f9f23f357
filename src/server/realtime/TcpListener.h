#pragma once
// Accepts clients of the packet stream: each gets a fresh connection id from the hub and a TcpConnection.

#include <cstdint>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/realtime/TcpConnection.h"

namespace BrenvoServer {

class ClientHub;

class TcpListener : public std::enable_shared_from_this<TcpListener> {
public:
    TcpListener(boost::asio::io_context& io, std::shared_ptr<ClientHub> hub, StreamSettings settings);
    uint16_t Listen(const boost::asio::ip::tcp::endpoint& endpoint);  // throws boost::system::system_error
    void Stop();

private:
    void Accept();

    boost::asio::io_context& io_;
    std::shared_ptr<ClientHub> hub_;
    const StreamSettings settings_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
};

}  // namespace BrenvoServer
