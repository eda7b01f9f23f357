#include "server/realtime/TcpListener.h"

#include <boost/asio/strand.hpp>
#include <utility>

#include "server/net/AddressText.h"
#include "server/net/IoSpread.h"
#include "server/realtime/AcceptorSteps.h"
#include "server/realtime/ClientHub.h"

namespace BrenvoServer {

namespace asio = boost::asio;
using boost::system::error_code;

TcpListener::TcpListener(asio::io_context& io, std::shared_ptr<ClientHub> hub, StreamSettings settings,
                         size_t maxConnections, size_t maxConnectionsPerAddress)
    : io_(io),
      hub_(std::move(hub)),
      settings_(settings),
      acceptor_(asio::make_strand(io)),
      retry_(acceptor_.get_executor()),
      gate_(maxConnections, maxConnectionsPerAddress) {}

uint16_t TcpListener::Listen(const asio::ip::tcp::endpoint& endpoint, bool sharePort) {
    const uint16_t port = OpenAcceptor(acceptor_, endpoint, sharePort);
    Accept();
    return port;
}

void TcpListener::Stop() { CloseAcceptor(shared_from_this(), acceptor_, retry_); }

void TcpListener::Accept() {
    acceptor_.async_accept(IoSpread::Next(io_), [self = shared_from_this()](error_code ec,
                                                                            asio::ip::tcp::socket socket) {
        if (!self->acceptor_.is_open()) return;
        if (ec) return RetryAcceptSoon(self->retry_, self->acceptor_, [self] { self->Accept(); });
        error_code peerError;
        const auto peer = socket.remote_endpoint(peerError);
        const std::string address = peerError ? std::string() : AddressText(peer.address());
        auto ticket = peerError ? std::nullopt : self->gate_.Admit(address);
        if (!ticket) {
            error_code ignored;
            socket.close(ignored);  // at the cap: refused before the id packet
        } else
            try {
                std::shared_ptr<TcpConnection> connection;  // held by the hub from here on
                const std::weak_ptr<ClientHub> hub = self->hub_;
                // The connection holds its place under the cap until it is gone.
                auto place = std::make_shared<ConnectionGate::Ticket>(std::move(*ticket));
                auto made = std::make_shared<std::weak_ptr<TcpConnection>>();
                const auto make = [&](const std::string& id) {
                    connection = std::make_shared<TcpConnection>(std::move(socket), id, self->settings_,
                                                                 [hub, place](const std::string& closedId) {
                                                                     if (auto h = hub.lock())
                                                                         h->Remove(closedId);
                                                                 });
                    *made = connection;
                    return connection;
                };
                // The id packet goes out once the connection can be found (on a node: once Redis has
                // it); the accept goes on meanwhile.
                self->hub_->Add(address, make, [made](bool ready) {
                    const auto c = made->lock();
                    if (!c) return;
                    if (ready)
                        c->Start();
                    else
                        c->Close();
                });
            } catch (const std::exception&) {
                // No id could be made (no random bytes): the socket closes as it goes out of scope.
            }
        self->Accept();
    });
}

}  // namespace BrenvoServer
