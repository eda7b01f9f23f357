#include <utility>

#include "server/realtime/TcpListener.h"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>

#include "server/realtime/AddressText.h"
#include "server/realtime/ClientHub.h"

namespace BrenvoServer {

namespace asio = boost::asio;
using boost::system::error_code;

TcpListener::TcpListener(asio::io_context& io, std::shared_ptr<ClientHub> hub, StreamSettings settings)
    : io_(io), hub_(std::move(hub)), settings_(settings), acceptor_(asio::make_strand(io)), retry_(acceptor_.get_executor()) {}

uint16_t TcpListener::Listen(const asio::ip::tcp::endpoint& endpoint) {
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
    const uint16_t port = acceptor_.local_endpoint().port();
    Accept();
    return port;
}

void TcpListener::Stop() {
    asio::post(acceptor_.get_executor(), [self = shared_from_this()] {
        error_code ec;
        self->acceptor_.close(ec);
        self->retry_.cancel();
    });
}

void TcpListener::Accept() {
    acceptor_.async_accept(io_, [self = shared_from_this()](error_code ec, asio::ip::tcp::socket socket) {
        if (!self->acceptor_.is_open()) return;
        if (ec) {
            self->retry_.expires_after(std::chrono::milliseconds(50));
            self->retry_.async_wait([self](error_code waitError) {
                if (!waitError && self->acceptor_.is_open()) self->Accept();
            });
            return;
        }
        error_code peerError;
        const auto peer = socket.remote_endpoint(peerError);
        if (!peerError) try {
            std::shared_ptr<TcpConnection> connection;
            const std::weak_ptr<ClientHub> hub = self->hub_;
            self->hub_->Add(AddressText(peer.address()), [&](const std::string& id) {
                connection = std::make_shared<TcpConnection>(std::move(socket), id, self->settings_,
                                                             [hub](const std::string& closedId) {
                                                                 if (auto h = hub.lock()) h->Remove(closedId);
                                                             });
                return connection;
            });
            connection->Start();
        } catch (const std::exception&) {
            // No id could be made (no random bytes): the socket closes as it goes out of scope.
        }
        self->Accept();
    });
}

}  // namespace BrenvoServer
