#pragma once
// Accepts clients of the packet stream: each gets a fresh connection id from the hub and a TcpConnection.
// Past the cap on open connections (in total or from one address) a new client is closed at once, before
// its id packet, so the process keeps descriptors for its HTTP listeners and the database.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <memory>

#include "server/net/ConnectionGate.h"
#include "server/realtime/TcpConnection.h"

namespace BrenvoServer {

class ClientHub;

class TcpListener : public std::enable_shared_from_this<TcpListener> {
public:
    TcpListener(boost::asio::io_context& io, std::shared_ptr<ClientHub> hub, StreamSettings settings,
                size_t maxConnections, size_t maxConnectionsPerAddress);
    // Throws boost::system::system_error. `sharePort`: SO_REUSEPORT (the nodes of a cluster).
    uint16_t Listen(const boost::asio::ip::tcp::endpoint& endpoint, bool sharePort = false);
    void Stop();

private:
    void Accept();

    boost::asio::io_context& io_;
    std::shared_ptr<ClientHub> hub_;
    const StreamSettings settings_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    ConnectionGate gate_;
};

}  // namespace BrenvoServer
