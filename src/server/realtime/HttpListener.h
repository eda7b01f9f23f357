#pragma once
// Serves the realtime server's HTTP side over HTTP/1.1 with keep-alive; each request is answered by HttpApi.

#include <cstdint>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

namespace BrenvoServer {

class HttpApi;

class HttpListener : public std::enable_shared_from_this<HttpListener> {
public:
    HttpListener(boost::asio::io_context& io, std::shared_ptr<const HttpApi> api);
    // Binds and starts accepting; answers the bound port. Throws boost::system::system_error.
    uint16_t Listen(const boost::asio::ip::tcp::endpoint& endpoint);
    void Stop();

private:
    void Accept();

    boost::asio::io_context& io_;
    std::shared_ptr<const HttpApi> api_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
};

}  // namespace BrenvoServer
