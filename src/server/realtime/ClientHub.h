#pragma once
// The realtime server's shared state: live connections with their peer addresses, channels, client memory
// and the account ids that clients announce under "myId". Every member is thread-safe. Packets go to the
// connections after the hub's lock is released (a push may write to the socket): under the lock the hub
// only collects whom to send what.
//
// With a session directory, a "myId" claim links the account only when that account is logged in from the
// connection's own address; without one (no web service in this process) every claim is taken as it is.
//
// A claim made with a valid token of the account links the connection by token: from then on every call
// acting for it (its memory, its channels, the referee's calls) needs that account's token, and no claim
// without that token takes the account's link from it. A connection linked without a token keeps the
// address rule.
//
// On a node of a cluster (SetCluster), ids of other nodes are looked up and pushed to through the
// cluster, presence and account links are the cluster's, and channel membership is shared.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/realtime/ClientMemory.h"
#include "server/realtime/RealtimeServices.h"
#include "server/realtime/StreamClient.h"

namespace BrenvoServer {

class ClusterLink;
class SessionDirectory;

class ClientHub final : public RealtimeServices {
public:
    static constexpr size_t ConnectionIdLength = 5;
    static constexpr size_t MaxMemoryKeys = 256;
    static constexpr size_t MaxKeyLength = 256;
    static constexpr size_t MaxChannelNameLength = 256;

    explicit ClientHub(boost::asio::io_context& io);

    // Null: account claims are not checked. The directory must outlive the hub's use of it.
    void SetSessionDirectory(const SessionDirectory* directory) { sessions_.store(directory); }
    // Whether tokens and account claims are checked against the logins (which reads a database).
    bool ChecksLogins() const override { return sessions_.load() != nullptr; }
    // Bytes of memory (keys plus their values' JSON text, 8 bytes of framing an entry) one connection and
    // all of them together may hold. The total also counts what channel subscriptions cost.
    void SetMemoryLimits(size_t perConnection, size_t total);
    // Channels one connection may be in at once; a subscription past it is refused (Failed).
    void SetChannelLimit(size_t perConnection);
    // Makes this hub a node of a cluster (before any connection is added): ids name this node, what other
    // nodes may read is written through `cluster`, and ids of other nodes are looked up there.
    void SetCluster(std::shared_ptr<ClusterLink> cluster);
    ClusterLink* Cluster() const override { return cluster_.get(); }
    // Wire text another node pushed for a connection of this one.
    void DeliverLocal(const std::string& connectionId, std::shared_ptr<const std::string> wire);

    // The account a web login token proves (0: none), or nothing when there is no directory to ask: from
    // what was read of it lately, else (or `fresh`) from the database. Remembered: never the database,
    // nothing when that does not tell (no directory, or the token is not remembered).
    std::optional<int64_t> TokenAccount(const std::string& token, bool fresh = false) const;
    std::optional<int64_t> RememberedTokenAccount(const std::string& token) const;

    // Registers a new connection under a fresh random id; `make` builds the connection for that id (it runs
    // under the hub's lock and must not call back into the hub). `ready` runs once when the connection may
    // hear its id: at once, or on a node of a cluster once the other nodes can see it (on a thread of the
    // cluster's; nothing here waits for that). False: the cluster did not take it, and it is to be closed.
    // Once CloseAll ran, `make` is not called and the caller's socket closes as it goes out of scope.
    std::shared_ptr<StreamClient> Add(
        const std::string& peerAddress,
        const std::function<std::shared_ptr<StreamClient>(const std::string& id)>& make,
        std::function<void(bool)> ready);
    // The connection has ended: it leaves its channels (the other members hear of it), its memory and its
    // account link are forgotten, then the close listeners run.
    void Remove(const std::string& id);
    // Closes every connection and forgets them all, without leave packets (the server is stopping); none is
    // added after it.
    void CloseAll();
    // Closes this node's connection linked to the account (a ban); it then leaves as any closed one does.
    // False when the account has no connection here.
    bool CloseAccount(int64_t accountId);

    size_t Count() const;

    // Whether `id` names a live connection whose TCP peer is `remoteAddress` and, given a token's account,
    // that is linked to that account (unless `claim`: a "myId" write, which may link another); a
    // connection linked by token also needs that account's token: Success, ClientNotFound or AccessDenied.
    ApiResponseCode CheckCaller(const std::string& id, const std::string& remoteAddress,
                                std::optional<int64_t> tokenAccount = std::nullopt, bool claim = false) const;
    std::optional<std::string> PeerAddress(const std::string& id) const override;
    int64_t TokenHolder(const std::string& id) const override;
    bool IsMember(const std::string& channel, const std::string& id) const;

    // The value is stored whatever it is; under "myId" it also moves the connection's account link (see
    // above), and a claim the session directory does not confirm leaves the connection without one. With
    // a token's account, a "myId" claim of any other account is refused (AccessDenied) and one of that
    // account links it by token. A connection linked by token takes writes only with that account's
    // token, and a claim without the token of an account whose link is by token is refused (AccessDenied).
    // A write past the memory limits is refused (Failed) and changes nothing.
    ApiResponseCode WriteMemory(const std::string& id, const std::string& key, const nlohmann::json& value,
                                std::optional<int64_t> tokenAccount = std::nullopt);
    size_t MemoryBytes() const;  // held by all connections: their memory and their subscriptions
    // All of the memory (no key) or one value, into `out`: Success, ClientNotFound or MemoryKeyNotFound.
    ApiResponseCode ReadMemory(const std::string& id, const std::optional<std::string>& key,
                               nlohmann::json& out) const;
    // [{"Id": id, "Memory": {...}}, ...] in join order, as JSON text into `out`, for a caller that belongs to
    // the channel: with a token's account, the member linked to that account; without, any member whose
    // TCP peer is `remoteAddress`. ChannelNotFound, AccessDenied, or Failed for an answer past the channel
    // answer limit. On a node of a cluster: the members on every node (channel membership is shared;
    // ChannelMembers stays this node's). Written one member at a time, never all of it under the lock.
    ApiResponseCode ChannelClients(const std::string& channel, const std::string& remoteAddress,
                                   std::optional<int64_t> tokenAccount, std::string& out) const;
    void SetChannelAnswerLimit(size_t bytes);  // of a getChannelMembers answer

    // Queues wire text that is already framed (one packet or several back to back): packets that go out
    // together cost one write. False when the connection is not live.
    bool PushWire(const std::string& connectionId, std::shared_ptr<const std::string> wire) override;

    bool IsOnline(int64_t accountId) const;
    std::string NetId(int64_t accountId) const override;

    // RealtimeServices
    bool IsLive(const std::string& connectionId) const override;
    bool Push(const std::string& connectionId, const Packet& packet) override;
    size_t PushToChannel(const std::string& channel, const Packet& packet,
                         const std::string& except = {}) override;
    ApiResponseCode Subscribe(const std::string& connectionId, const std::string& channel) override;
    ApiResponseCode Unsubscribe(const std::string& connectionId, const std::string& channel) override;
    std::vector<std::string> ChannelMembers(const std::string& channel) const override;
    std::optional<nlohmann::json> MemoryValue(const std::string& connectionId,
                                              const std::string& key) const override;
    void AddCloseListener(std::function<void(const std::string& connectionId)> listener) override;
    boost::asio::io_context& Io() override { return io_; }

private:
    struct Client {
        std::shared_ptr<StreamClient> stream;
        std::string peerAddress;
        ClientMemory memory;
        std::unordered_set<std::string> channels;
        int64_t accountId = 0;    // 0: none announced
        int64_t tokenHolder = 0;  // the account whose token linked it (0: none); it never changes after
        size_t channelBytes = 0;  // what its subscriptions cost, counted in the total
    };
    // What one subscription costs in memory: the member's place in the channel, the channel's in the
    // connection's set (with the name twice) and a share of the channel itself.
    static size_t SubscriptionBytes(const std::string& channel) { return 2 * channel.size() + 192; }

    // Packets to send once the lock is released.
    using Outbox = std::vector<std::pair<std::shared_ptr<StreamClient>, std::shared_ptr<const std::string>>>;
    static void Send(Outbox& outbox);

    std::string NewIdLocked() const;
    bool IsRemote(const std::string& id) const;
    ApiResponseCode SubscribeLocal(const std::string& connectionId, const std::string& channel);
    ApiResponseCode UnsubscribeLocal(const std::string& connectionId, const std::string& channel);
    // On a node of a cluster: the shared membership follows, and members on other nodes hear of it.
    // Asks Redis: never on an I/O thread.
    static void SharedChannelChange(ClusterLink& cluster, const std::string& channel, const std::string& id,
                                    Issues issue, bool joined);
    void PushToMembersLocked(const std::string& channel, const std::shared_ptr<const std::string>& wire,
                             const std::string& except, Outbox& outbox) const;
    void LinkAccountLocked(const std::string& id, Client& client, std::optional<int64_t> accountId);
    // The account whose token protects the account's current link (0: none or not linked by token).
    int64_t LinkHolderOf(int64_t accountId) const;
    static std::optional<int64_t> AccountIdFrom(const nlohmann::json& value);

    boost::asio::io_context& io_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Client> clients_;
    std::unordered_map<std::string, std::vector<std::string>> channels_;  // members in join order
    std::unordered_map<int64_t, std::string> accounts_;                   // account id -> connection id
    std::vector<std::function<void(const std::string&)>> closeListeners_;
    std::atomic<const SessionDirectory*> sessions_{nullptr};
    std::shared_ptr<ClusterLink> cluster_;  // set before the listeners start, then only read
    size_t maxMemoryPerConnection_ = 8 << 10;
    size_t maxMemoryTotal_ = 64 << 20;
    size_t maxChannelsPerConnection_ = 64;
    std::atomic<size_t> channelAnswerLimit_{1 << 20};
    size_t memoryBytes_ = 0;
    size_t freedSinceTrim_ = 0;
    bool closed_ = false;  // CloseAll ran
};

}  // namespace BrenvoServer
