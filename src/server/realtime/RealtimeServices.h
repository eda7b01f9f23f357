#pragma once
// What the realtime server lets its micro-services do: push packets to connections, see and change channel
// membership, read client memory, and hear when a connection goes away. Safe to call from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "server/realtime/ApiResponseCode.h"
#include "server/realtime/Packet.h"

namespace boost {
namespace asio {
class io_context;
}
}  // namespace boost

namespace BrenvoServer {

class ClusterLink;

class RealtimeServices {
public:
    virtual ~RealtimeServices() = default;

    // The memory key under which a client announces its account.
    static constexpr const char* AccountKey = "myId";

    virtual bool IsLive(const std::string& connectionId) const = 0;

    // Queues the packet on the connection's stream. False when the connection is not live.
    virtual bool Push(const std::string& connectionId, const Packet& packet) = 0;
    // The same with wire text already framed (one packet or several back to back, sent in one write).
    virtual bool PushWire(const std::string& connectionId, std::shared_ptr<const std::string> wire) = 0;
    // Queues the packet for every member of the channel except `except`; answers how many were reached.
    virtual size_t PushToChannel(const std::string& channel, const Packet& packet,
                                 const std::string& except = {}) = 0;

    // Membership changes push the join and leave packets to the other members, as the HTTP side does.
    // ClientNotFound, ClientAlreadyInChannel, ChannelNotFound, ClientDoesNotSubscriberOfThisChannel or
    // Success.
    virtual ApiResponseCode Subscribe(const std::string& connectionId, const std::string& channel) = 0;
    virtual ApiResponseCode Unsubscribe(const std::string& connectionId, const std::string& channel) = 0;
    // Members in the order they joined; empty for an unknown channel.
    virtual std::vector<std::string> ChannelMembers(const std::string& channel) const = 0;

    // A value of a client's memory, or nothing when the client or the key is unknown.
    virtual std::optional<nlohmann::json> MemoryValue(const std::string& connectionId,
                                                      const std::string& key) const = 0;
    // The connection's TCP peer address, or nothing when it is not live.
    virtual std::optional<std::string> PeerAddress(const std::string& connectionId) const = 0;
    // The account whose web token a call acting for the connection needs (it was linked by that token); 0
    // for none, also when the connection is not live.
    virtual int64_t TokenHolder(const std::string& connectionId) const = 0;
    // The connection the account is linked to ("" for none).
    virtual std::string NetId(int64_t accountId) const = 0;
    // The cluster this server is a node of, or null. Set before the listeners start.
    virtual ClusterLink* Cluster() const = 0;
    // Whether "myId" links are checked against the web service's logins (a session store is set).
    virtual bool ChecksLogins() const = 0;

    // Runs after a connection has closed and left its channels (leave packets already queued). Listeners are
    // called on an I/O thread and must not block.
    virtual void AddCloseListener(std::function<void(const std::string& connectionId)> listener) = 0;

    // For the timers of a micro-service.
    virtual boost::asio::io_context& Io() = 0;
};

}  // namespace BrenvoServer
