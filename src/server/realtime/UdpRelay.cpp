#include "server/realtime/UdpRelay.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <utility>

#include "server/net/AddressText.h"
#include "server/realtime/ClientHub.h"
#include "server/realtime/ClusterLink.h"

namespace BrenvoServer {

namespace asio = boost::asio;
using boost::system::error_code;

std::optional<UdpDatagramHeader> ParseUdpDatagram(std::string_view datagram) {
    constexpr size_t idLength = ClientHub::ConnectionIdLength;
    // With 5-character ids, 5 bytes is a registration and 10 or more carry a channel, while 0 to 4
    // and 6 to 9 are refused. The substr calls below rely on this.
    if (datagram.size() != idLength && datagram.size() < 2 * idLength) return std::nullopt;
    UdpDatagramHeader header{std::string(datagram.substr(0, idLength)), {}};
    if (datagram.size() > idLength) header.channel = std::string(datagram.substr(idLength, idLength));
    return header;
}

UdpRelay::UdpRelay(asio::io_context& io, std::shared_ptr<ClientHub> hub,
                   std::chrono::milliseconds addressSilence)
    : hub_(std::move(hub)),
      strand_(asio::make_strand(io)),
      socket_(strand_),
      addressSilence_(addressSilence) {}

uint16_t UdpRelay::Listen(const asio::ip::udp::endpoint& endpoint) {
    socket_.open(endpoint.protocol());
    socket_.bind(endpoint);
    socket_.non_blocking(true);  // sends never wait: a datagram that does not fit now is dropped
    const uint16_t port = socket_.local_endpoint().port();
    // The relay owns the hub, so a shared_ptr in the hub's listener would make a cycle that frees
    // neither.
    std::weak_ptr<UdpRelay> weak = shared_from_this();
    hub_->AddCloseListener([weak](const std::string& id) {
        if (auto relay = weak.lock()) relay->Forget(id);
    });
    asio::post(strand_, [self = shared_from_this()] { self->Receive(); });
    return port;
}

void UdpRelay::Stop() {
    asio::post(strand_, [self = shared_from_this()] {
        error_code ec;
        self->socket_.close(ec);
    });
}

void UdpRelay::Forget(const std::string& connectionId) {
    asio::post(strand_, [self = shared_from_this(), connectionId] { self->endpoints_.erase(connectionId); });
}

// One receive is pending at a time, so buffer_ and sender_ cannot change while Relay reads them.
void UdpRelay::Receive() {
    socket_.async_receive_from(
        asio::buffer(buffer_), sender_,
        asio::bind_executor(strand_, [self = shared_from_this()](error_code ec, size_t n) {
            if (!self->socket_.is_open()) return;
            if (!ec) self->Relay(n);
            self->Receive();  // errors such as a port unreachable report do not end the relay
        }));
}

void UdpRelay::Relay(size_t size) {
    const auto header = ParseUdpDatagram(std::string_view(buffer_.data(), size));
    if (!header) return;
    const std::string& id = header->id;
    // A connection of another node is never relayed here: dropped before anything is looked up (asking
    // the cluster about it would hold up this strand for a datagram anyone can send).
    if (const ClusterLink* cluster = hub_->Cluster(); cluster && !cluster->IsMine(id)) return;
    const auto peer = hub_->PeerAddress(id);
    if (!peer || *peer != AddressText(sender_.address())) return;
    const auto now = std::chrono::steady_clock::now();
    const auto known = endpoints_.find(id);
    if (known == endpoints_.end()) {
        endpoints_.emplace(id, Learnt{sender_, now});
    } else if (known->second.endpoint == sender_) {
        known->second.lastHeard = now;
    } else if (now - known->second.lastHeard >= addressSilence_) {
        known->second = Learnt{sender_, now};  // the client's NAT mapping changed
    } else {
        return;  // another port of the same address while the learnt one is alive
    }
    if (header->channel.empty()) return;

    const std::string& channel = header->channel;
    if (!hub_->IsMember(channel, id)) return;
    for (const auto& member : hub_->ChannelMembers(channel)) {
        if (member == id) continue;
        const auto it = endpoints_.find(member);
        if (it == endpoints_.end()) continue;
        error_code ec;
        socket_.send_to(asio::buffer(buffer_.data(), size), it->second.endpoint, 0, ec);
    }
}

}  // namespace BrenvoServer
