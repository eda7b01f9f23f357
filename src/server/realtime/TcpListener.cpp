#include <utility>

#include "server/realtime/TcpListener.h"

#include <boost/asio/strand.hpp>

#include "server/realtime/AcceptorSteps.h"
#include "server/realtime/AddressText.h"
#include "server/realtime/ClientHub.h"

namespace BrenvoServer {

namespace asio = boost::asio;
using boost::system::error_code;

TcpListener::TcpListener(asio::io_context& io, std::shared_ptr<ClientHub> hub, StreamSettings settings)
    : io_(io), hub_(std::move(hub)), settings_(settings), acceptor_(asio::make_strand(io)), retry_(acceptor_.get_executor()) {}

uint16_t TcpListener::Listen(const asio::ip::tcp::endpoint& endpoint) {
    const uint16_t port = OpenAcceptor(acceptor_, endpoint);
    Accept();
    return port;
}

void TcpListener::Stop() { CloseAcceptor(shared_from_this(), acceptor_, retry_); }

void TcpListener::Accept() {
    acceptor_.async_accept(io_, [self = shared_from_this()](error_code ec, asio::ip::tcp::socket socket) {
        if (!self->acceptor_.is_open()) return;
        if (ec) return RetryAcceptSoon(self->retry_, self->acceptor_, [self] { self->Accept(); });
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
