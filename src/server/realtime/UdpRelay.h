#pragma once
// The UDP relay of object streaming. A datagram starts with the sender's 5-character connection id and the
// 5-character channel; it is forwarded unchanged to the other members of that channel whose UDP address the
// relay has learnt. The relay learns a member's address from its own datagrams (a datagram of just the id
// registers the address without forwarding anything). Datagrams are dropped when the id is not live, the
// sender's address is not that connection's TCP peer, or the sender is not a member of the channel. Once
// learnt, a connection's address moves to another port of that peer only after the old one has sent
// nothing for a while, so a datagram of five bytes from a neighbour behind the same NAT cannot redirect
// a live stream.

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace BrenvoServer {

class ClientHub;

// What a datagram says of itself: the sender's id and, unless it only registers its address, the channel.
struct UdpDatagramHeader {
    std::string id;
    std::string channel;  // empty: a registration, nothing to forward
};
// Nothing for a datagram too short to carry an id, or with a partial channel.
std::optional<UdpDatagramHeader> ParseUdpDatagram(std::string_view datagram);

class UdpRelay : public std::enable_shared_from_this<UdpRelay> {
public:
    static constexpr size_t MaxDatagram = 8192;

    UdpRelay(boost::asio::io_context& io, std::shared_ptr<ClientHub> hub,
             std::chrono::milliseconds addressSilence = std::chrono::milliseconds(3000));
    uint16_t Listen(const boost::asio::ip::udp::endpoint& endpoint);  // throws boost::system::system_error
    void Stop();
    void Forget(const std::string& connectionId);  // the connection has closed

private:
    void Receive();
    void Relay(size_t size);

    std::shared_ptr<ClientHub> hub_;
    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    boost::asio::ip::udp::socket socket_;
    boost::asio::ip::udp::endpoint sender_;
    std::array<char, MaxDatagram> buffer_{};
    struct Learnt {
        boost::asio::ip::udp::endpoint endpoint;
        std::chrono::steady_clock::time_point lastHeard;
    };
    const std::chrono::milliseconds addressSilence_;
    std::unordered_map<std::string, Learnt> endpoints_;  // connection id -> UDP address
};

}  // namespace BrenvoServer
