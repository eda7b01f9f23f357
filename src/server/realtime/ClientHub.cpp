/*
 * Keeps the registry of live realtime connections: who is connected, which account a connection is
 * linked to, which channels it joined and how much memory it holds. The maps for these refer to
 * each other by connection id and change together under one mutex. Packets for channel members are
 * gathered in an outbox while the lock is held and pushed after it is released. On a node of a
 * cluster an id may belong to another node. Such ids are looked up or pushed through the cluster
 * link, and local changes are made first and then passed on to it. A connection enters with Add
 * and leaves with Remove, which settles its channels, account link and byte counts.
 */
#include "server/realtime/ClientHub.h"

#include <malloc.h>
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <iostream>
#include <stdexcept>

#include "server/common/SessionDirectory.h"
#include "server/realtime/ClusterLink.h"

namespace BrenvoServer {

namespace {

// Lower case only: clients lower-case the ids of packets they build, so an id must survive that unchanged.
constexpr char IdAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
// sizeof counts the terminating zero as well, so 37 - 1 leaves the 36 usable characters.
constexpr unsigned IdAlphabetSize = sizeof(IdAlphabet) - 1;

// Draws 16 random bytes at a time until the id is full. 256 % 36 is 4, so bytes 252 to 255 are
// dropped and the 252 left give each character exactly seven byte values; byte 37, for example,
// becomes index 1, 'b'. A failing random source throws instead of yielding a guessable id.
std::string RandomId(size_t length) {
    std::string id;
    while (id.size() < length) {
        unsigned char bytes[16];
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            throw std::runtime_error("no random bytes for a connection id");
        for (const unsigned char b : bytes) {
            // Reject the top of the range so that every character is equally likely.
            if (b >= 256 - 256 % IdAlphabetSize) continue;
            id.push_back(IdAlphabet[b % IdAlphabetSize]);
            if (id.size() == length) break;
        }
    }
    return id;
}

// The packet is serialised once and the immutable text is shared, so sending to a large channel
// costs one string, not one per member.
std::shared_ptr<const std::string> Wire(const Packet& packet) {
    return std::make_shared<const std::string>(packet.ToWire());
}

// Memory freed by closed connections goes back to the system in batches, so the server's size follows
// its load down again.
constexpr size_t TrimAfterBytes = 4 << 20;

}  // namespace

ClientHub::ClientHub(boost::asio::io_context& io) : io_(io) {}

// cluster_ is read without the mutex throughout, so it has to be set before other threads use the
// hub.
void ClientHub::SetCluster(std::shared_ptr<ClusterLink> cluster) { cluster_ = std::move(cluster); }

bool ClientHub::IsRemote(const std::string& id) const { return cluster_ && !cluster_->IsMine(id); }

// Call it with mutex_ released, so that no stream's Push runs under the hub's lock. The outbox is
// empty afterwards; read its size before calling.
void ClientHub::Send(Outbox& outbox) {
    for (auto& [stream, wire] : outbox) stream->Push(std::move(wire));
    outbox.clear();
}

// Records the change in the cluster and tells the members it returns that live on other nodes.
// Members of this node were served by the local step before it. A failure is logged and not
// thrown, because the local change has already been made and stands.
void ClientHub::SharedChannelChange(ClusterLink& cluster, const std::string& channel, const std::string& id,
                                    Issues issue, bool joined) {
    try {
        const auto others = joined ? cluster.ChannelJoined(channel, id) : cluster.ChannelLeft(channel, id);
        std::shared_ptr<const std::string> wire;
        for (const auto& member : others) {
            if (cluster.IsMine(member)) continue;  // told already, by this node
            // Built on the first remote member only, so a channel that lives wholly on this node
            // costs no serialisation here.
            if (!wire) wire = Wire(Packet(id, issue, channel, channel));
            cluster.Push(member, wire);
        }
    } catch (const std::exception& e) {
        std::cerr << "rtc: warning: channel " << channel << " not shared: " << e.what() << std::endl;
    }
}

// Drops a packet whose id is not this node's. PushWire would hand it to the cluster again, and it
// could travel between nodes instead of ending here.
void ClientHub::DeliverLocal(const std::string& connectionId, std::shared_ptr<const std::string> wire) {
    if (IsRemote(connectionId)) return;
    PushWire(connectionId, std::move(wire));
}

// The new limits are applied to later writes and subscriptions; what connections already hold is
// kept, even when it is above them.
void ClientHub::SetMemoryLimits(size_t perConnection, size_t total) {
    std::lock_guard lock(mutex_);
    maxMemoryPerConnection_ = perConnection;
    maxMemoryTotal_ = total;
}

void ClientHub::SetChannelLimit(size_t perConnection) {
    std::lock_guard lock(mutex_);
    maxChannelsPerConnection_ = perConnection;
}

// Unless a fresh answer is asked for, a remembered account is used first and the full lookup runs
// only when there is none. Without a session directory the answer is nothing, the same as when no
// token was given.
std::optional<int64_t> ClientHub::TokenAccount(const std::string& token, bool fresh) const {
    const SessionDirectory* sessions = sessions_.load();
    if (!sessions) return std::nullopt;
    if (!fresh)
        if (const auto remembered = sessions->RememberedAccountOfToken(token)) return remembered;
    return sessions->AccountOfToken(token);
}

std::optional<int64_t> ClientHub::RememberedTokenAccount(const std::string& token) const {
    const SessionDirectory* sessions = sessions_.load();
    if (!sessions) return std::nullopt;
    return sessions->RememberedAccountOfToken(token);
}

size_t ClientHub::MemoryBytes() const {
    std::lock_guard lock(mutex_);
    return memoryBytes_;
}

// The caller holds mutex_ and must keep it until the id is entered in clients_, or two connections
// could be given the same one. Only this node's ids are checked; the node character keeps them
// apart from those of other nodes.
std::string ClientHub::NewIdLocked() const {
    for (;;) {
        // A node's ids start with its node character.
        std::string id =
            cluster_ ? cluster_->Node() + RandomId(ConnectionIdLength - 1) : RandomId(ConnectionIdLength);
        if (!clients_.count(id)) return id;
    }
}

// Registers a new connection under a fresh id. After CloseAll it returns null and never calls
// ready. Without a cluster ready(true) is called before the return; in a cluster ready is handed
// to the link, which is told only once the local entry exists.
std::shared_ptr<StreamClient> ClientHub::Add(
    const std::string& peerAddress,
    const std::function<std::shared_ptr<StreamClient>(const std::string& id)>& make,
    std::function<void(bool)> ready) {
    std::string id;
    std::shared_ptr<StreamClient> stream;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return nullptr;
        id = NewIdLocked();
        // Runs under mutex_ and before the entry is made, so if make throws, nothing has been
        // registered.
        stream = make(id);
        Client client;
        client.stream = stream;
        client.peerAddress = peerAddress;
        clients_.emplace(id, std::move(client));
    }
    if (cluster_)
        cluster_->ConnectionOpened(id, peerAddress, std::move(ready));
    else if (ready)
        ready(true);
    return stream;
}

// Takes a connection out of every map and tells the others. A second call for the same id finds no
// entry and returns, so bytes are subtracted once and the close listeners run once.
void ClientHub::Remove(const std::string& id) {
    std::vector<std::function<void(const std::string&)>> listeners;
    bool trim = false;
    int64_t account = 0;
    std::vector<std::string> joined;
    Outbox outbox;
    {
        std::lock_guard lock(mutex_);
        const auto it = clients_.find(id);
        if (it == clients_.end()) return;
        account = it->second.accountId;
        // Copied now because the entry is erased below, while the cluster step after the lock
        // still needs the channel names.
        joined.assign(it->second.channels.begin(), it->second.channels.end());
        for (const auto& channel : it->second.channels) {
            auto members = channels_.find(channel);
            if (members == channels_.end()) continue;
            auto& list = members->second;
            list.erase(std::remove(list.begin(), list.end(), id), list.end());
            // An empty channel is erased, so that a later lookup reports it as not found and
            // unused names do not pile up. The list reference is dead after that, hence the
            // continue.
            if (list.empty()) {
                channels_.erase(members);
                continue;
            }
            PushToMembersLocked(channel, Wire(Packet(id, Issues::SubscriberLeaveChannel, channel, channel)),
                                id, outbox);
        }
        if (it->second.accountId != 0) {
            const auto link = accounts_.find(it->second.accountId);
            // The account may have moved to a newer connection; its link must survive the close of
            // the old one.
            if (link != accounts_.end() && link->second == id) accounts_.erase(link);
        }
        // These are the bytes that WriteMemory and SubscribeLocal added to the total. If the two
        // sides ever differ, memoryBytes_ drifts and the total limit refuses too early or too
        // late.
        const size_t held = it->second.memory.Bytes() + it->second.channelBytes;
        memoryBytes_ -= held;
        freedSinceTrim_ += held;
        clients_.erase(it);
        listeners = closeListeners_;
        // Counts freed bytes across closes: after 3 MiB nothing happens, and a further 1 MiB
        // reaches the 4 MiB mark, trims and starts again from zero.
        if (freedSinceTrim_ >= TrimAfterBytes) {
            freedSinceTrim_ = 0;
            trim = true;
        }
    }
    Send(outbox);
    // Done without the lock, since walking the heap can take a while and would stall the other
    // callers of the hub.
    if (trim) malloc_trim(0);
    if (cluster_) {
        // The shared membership is asked of Redis on the cluster's strand, and the close follows it there
        // (the close takes the connection out of its channels); without channels it is only sent.
        const bool inChannels = !joined.empty();
        // The joined list is moved into the closure here, so inChannels has to be read before. The
        // closure holds the cluster by shared pointer and uses nothing of this object, so it can
        // run after the hub is gone.
        const auto close = [cluster = cluster_, id, account, joined = std::move(joined)] {
            for (const auto& channel : joined)
                SharedChannelChange(*cluster, channel, id, Issues::SubscriberLeaveChannel, false);
            cluster->ConnectionClosed(id, account);
        };
        // When Later does not take the closure, the close is still sent directly; only the leave
        // packets to other nodes are lost, which the warning reports.
        if (!inChannels || !cluster_->Later(close)) {
            if (inChannels)
                std::cerr << "rtc: warning: members on other nodes not told that " << id
                          << " left (Redis is behind)" << std::endl;
            cluster_->ConnectionClosed(id, account);
        }
    }
    // Called from a copy of the list and without the lock, so a listener may call back into the
    // hub. The id is already gone from clients_ by then.
    for (const auto& listener : listeners) listener(id);
}

// The clients are swapped out under the lock and closed after it, so a stream's Close can lead
// back into the hub. A Remove that follows finds no entry and returns, which keeps it from
// subtracting from the zeroed byte count.
void ClientHub::CloseAll() {
    std::unordered_map<std::string, Client> clients;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        clients.swap(clients_);
        channels_.clear();
        accounts_.clear();
        memoryBytes_ = 0;
    }
    for (auto& [id, client] : clients) client.stream->Close();
}

// Looks only at accounts linked on this node and answers false for others. It closes the stream
// but leaves the entry in place; Remove is what takes it out.
bool ClientHub::CloseAccount(int64_t accountId) {
    std::shared_ptr<StreamClient> stream;
    {
        std::lock_guard lock(mutex_);
        const auto account = accounts_.find(accountId);
        if (account == accounts_.end()) return false;
        const auto client = clients_.find(account->second);
        if (client == clients_.end()) return false;
        stream = client->second.stream;
    }
    stream->Close();
    return true;
}

size_t ClientHub::Count() const {
    std::lock_guard lock(mutex_);
    return clients_.size();
}

ApiResponseCode ClientHub::CheckCaller(const std::string& id, const std::string& remoteAddress,
                                       std::optional<int64_t> tokenAccount, bool claim) const {
    // A token proves the account the connection is linked to; a connection linked by token needs it.
    auto allowed = [&](const std::string& peerAddress, int64_t account, int64_t tokenHolder) {
        // The address must match in every case, with or without a token.
        if (peerAddress != remoteAddress) return false;
        // An empty tokenAccount differs from any holder: a connection linked by token to account 7
        // refuses a caller without a token as well as one whose token belongs to account 8.
        if (tokenHolder != 0 && tokenAccount != tokenHolder) return false;
        // Without a token the address was enough. With one, the connection must already be linked
        // to that account, unless the caller is about to claim it. An account of 0 stands for a
        // token that proves nothing and matches no connection, not even an unlinked one.
        return !tokenAccount || claim || (*tokenAccount != 0 && account == *tokenAccount);
    };
    if (IsRemote(id)) {
        const auto remote = cluster_->Connection(id);
        if (!remote) return ApiResponseCode::ClientNotFound;
        return allowed(remote->peerAddress, remote->account, remote->tokenHolder)
                   ? ApiResponseCode::Success
                   : ApiResponseCode::AccessDenied;
    }
    std::lock_guard lock(mutex_);
    const auto it = clients_.find(id);
    if (it == clients_.end()) return ApiResponseCode::ClientNotFound;
    const Client& client = it->second;
    return allowed(client.peerAddress, client.accountId, client.tokenHolder) ? ApiResponseCode::Success
                                                                             : ApiResponseCode::AccessDenied;
}

int64_t ClientHub::TokenHolder(const std::string& id) const {
    if (IsRemote(id)) {
        const auto remote = cluster_->Connection(id);
        return remote ? remote->tokenHolder : 0;
    }
    std::lock_guard lock(mutex_);
    const auto it = clients_.find(id);
    return it == clients_.end() ? 0 : it->second.tokenHolder;
}

// Answers the account itself when its current connection was linked by that account's token, and 0
// when it has no connection or was linked by address only.
int64_t ClientHub::LinkHolderOf(int64_t accountId) const {
    const std::string linked = NetId(accountId);
    if (linked.empty()) return 0;
    const int64_t holder = TokenHolder(linked);
    return holder == accountId ? holder : 0;
}

std::optional<std::string> ClientHub::PeerAddress(const std::string& id) const {
    if (IsRemote(id)) {
        const auto remote = cluster_->Connection(id);
        if (!remote) return std::nullopt;
        return remote->peerAddress;
    }
    std::lock_guard lock(mutex_);
    const auto it = clients_.find(id);
    if (it == clients_.end()) return std::nullopt;
    return it->second.peerAddress;
}

// Knows this node's connections only; a remote id gives false.
bool ClientHub::IsMember(const std::string& channel, const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto it = clients_.find(id);
    return it != clients_.end() && it->second.channels.count(channel) != 0;
}

std::optional<int64_t> ClientHub::AccountIdFrom(const nlohmann::json& value) {
    int64_t accountId = 0;
    if (value.is_number_integer()) {
        accountId = value.get<int64_t>();
    } else if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        accountId = static_cast<int64_t>(value.get<uint64_t>());
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // The whole text has to be a number: "42" is taken, while "42a", " 42" and an empty string
        // are refused. "0" and "-5" parse but fail the check for a positive id below.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), accountId);
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (accountId <= 0) return std::nullopt;
    return accountId;
}

// Keeps accounts_ and each client's accountId in step, with at most one connection per account;
// the caller holds mutex_. If connection a holds account 7 and b claims it, a's accountId becomes
// 0 and the map entry for 7 points to b. Without an accountId the old link is only removed.
void ClientHub::LinkAccountLocked(const std::string& id, Client& client, std::optional<int64_t> accountId) {
    if (client.accountId != 0) {
        const auto link = accounts_.find(client.accountId);
        if (link != accounts_.end() && link->second == id) accounts_.erase(link);
        client.accountId = 0;
    }
    if (!accountId) return;
    // The newest connection wins: a client that reconnects announces itself before the old connection has
    // been found dead.
    const auto previous = accounts_.find(*accountId);
    if (previous != accounts_.end() && previous->second != id) {
        const auto other = clients_.find(previous->second);
        if (other != clients_.end()) other->second.accountId = 0;
    }
    accounts_[*accountId] = id;
    client.accountId = *accountId;
}

// Stores one value and, for the account key, also changes the account link. Whatever may ask the
// database or another node runs before the lock. The connection is therefore looked up again under
// it, as it may have closed meanwhile.
ApiResponseCode ClientHub::WriteMemory(const std::string& id, const std::string& key,
                                       const nlohmann::json& value, std::optional<int64_t> tokenAccount) {
    const bool isClaim = key == AccountKey;
    // Nothing both for an ordinary key and for a claim whose value is not a positive account id.
    // With a token the latter is refused; without one it is stored and just unlinks.
    const std::optional<int64_t> claimed = isClaim ? AccountIdFrom(value) : std::nullopt;
    // A token proves the login: the claim must name its account, and no address check is needed.
    if (isClaim && tokenAccount && (*tokenAccount == 0 || claimed != tokenAccount))
        return ApiResponseCode::AccessDenied;
    const bool byToken = isClaim && tokenAccount && sessions_.load() != nullptr;
    // Without that account's token, a link made by token is not taken over (asked before the lock: on a
    // node of a cluster the link may be another node's).
    if (claimed && !byToken && sessions_.load() && LinkHolderOf(*claimed) != 0)
        return ApiResponseCode::AccessDenied;
    const std::string text = ClientMemory::TextOf(value);
    const size_t bytes = ClientMemory::EntryBytes(key, text);
    // Asked before taking the lock: the directory reads the database.
    std::string peer;
    bool refused = false;
    int64_t previousAccount = 0, linkedAccount = 0, tokenHolder = 0;
    if (const SessionDirectory* sessions = sessions_.load(); claimed && sessions && !tokenAccount) {
        // PeerAddress takes mutex_ itself, so it has to be called before the lock below. If the
        // connection is already gone the address is empty, and the lookup under the lock then
        // answers ClientNotFound.
        peer = PeerAddress(id).value_or("");
        refused = !sessions->HasLiveSessionFrom(*claimed, peer);
    }
    {
        std::lock_guard lock(mutex_);
        const auto it = clients_.find(id);
        if (it == clients_.end()) return ApiResponseCode::ClientNotFound;
        auto& client = it->second;
        // This covers every key, not just the account key: once linked by token, a connection
        // takes writes only with a token of that same account, and cannot change over to another
        // one.
        if (client.tokenHolder != 0 && tokenAccount != client.tokenHolder)
            return ApiResponseCode::AccessDenied;
        auto& memory = client.memory;
        const auto old = memory.Find(key);
        // Only a new key counts against the cap; overwriting an existing one is still possible
        // when the memory is full.
        if (!old && memory.Count() >= MaxMemoryKeys) return ApiResponseCode::Failed;
        const size_t oldBytes = old ? ClientMemory::EntryBytes(key, *old) : 0;
        const size_t mine = memory.Bytes() - oldBytes + bytes;
        // The old entry is part of the total, so subtracting it first cannot wrap: with 1000 bytes
        // in total, replacing a 100-byte entry by one of 150 gives 1050.
        const size_t all = memoryBytes_ - oldBytes + bytes;
        // A write that does not grow the entry passes even above the limits, so a connection can
        // still shrink its memory after they were lowered.
        if (bytes > oldBytes && (mine > maxMemoryPerConnection_ || all > maxMemoryTotal_))
            return ApiResponseCode::Failed;
        memory.Set(key, text);
        memoryBytes_ = all;
        previousAccount = client.accountId;
        // A refused claim keeps the stored value and still answers Success, but it also drops any
        // link the connection had before.
        if (isClaim) LinkAccountLocked(id, it->second, refused ? std::nullopt : claimed);
        if (byToken) client.tokenHolder = *tokenAccount;
        linkedAccount = client.accountId;
        tokenHolder = client.tokenHolder;
    }
    if (cluster_) {
        // Sent after the lock is released, from values copied under it, so a slow link does not
        // hold up the hub.
        cluster_->MemoryWritten(id, key, text);
        if (isClaim) cluster_->AccountLinked(id, previousAccount, linkedAccount, tokenHolder);
    }
    if (refused)
        std::cerr << "rtc: warning: a connection from " << peer << " named account " << *claimed
                  << " under \"myId\" but that account has no login from there; not linked" << std::endl;
    return ApiResponseCode::Success;
}

// Reads this node's connections only. Without a key the whole memory is returned as one object. On
// an error code out is left as it was.
ApiResponseCode ClientHub::ReadMemory(const std::string& id, const std::optional<std::string>& key,
                                      nlohmann::json& out) const {
    std::lock_guard lock(mutex_);
    const auto it = clients_.find(id);
    if (it == clients_.end()) return ApiResponseCode::ClientNotFound;
    if (!key) {
        out = it->second.memory.ToJson();
        return ApiResponseCode::Success;
    }
    const auto text = it->second.memory.Find(*key);
    if (!text) return ApiResponseCode::MemoryKeyNotFound;
    out = nlohmann::json::parse(*text, nullptr, false);
    if (out.is_discarded()) out = nullptr;
    return ApiResponseCode::Success;
}

bool ClientHub::IsOnline(int64_t accountId) const {
    // In a cluster the account may be linked on another node, so the local map alone could wrongly
    // say offline.
    if (cluster_) return !cluster_->ConnectionOfAccount(accountId).empty();
    std::lock_guard lock(mutex_);
    return accounts_.count(accountId) != 0;
}

std::string ClientHub::NetId(int64_t accountId) const {
    // The newest link of the account may be on another node.
    if (cluster_) return cluster_->ConnectionOfAccount(accountId);
    std::lock_guard lock(mutex_);
    const auto it = accounts_.find(accountId);
    return it == accounts_.end() ? std::string() : it->second;
}

bool ClientHub::IsLive(const std::string& connectionId) const {
    if (IsRemote(connectionId)) return cluster_->Connection(connectionId).has_value();
    std::lock_guard lock(mutex_);
    return clients_.count(connectionId) != 0;
}

bool ClientHub::Push(const std::string& connectionId, const Packet& packet) {
    return PushWire(connectionId, Wire(packet));
}

// True means the packet was handed to the stream or taken by the cluster link, not that the client
// has received it. The copied stream pointer keeps the stream alive if Remove runs before the
// Push.
bool ClientHub::PushWire(const std::string& connectionId, std::shared_ptr<const std::string> wire) {
    if (IsRemote(connectionId)) return cluster_->Push(connectionId, std::move(wire));
    std::shared_ptr<StreamClient> stream;
    {
        std::lock_guard lock(mutex_);
        const auto it = clients_.find(connectionId);
        if (it == clients_.end()) return false;
        stream = it->second.stream;
    }
    stream->Push(std::move(wire));
    return true;
}

// The caller holds mutex_. It only appends to the outbox; the caller passes that to Send after
// unlocking.
void ClientHub::PushToMembersLocked(const std::string& channel,
                                    const std::shared_ptr<const std::string>& wire, const std::string& except,
                                    Outbox& outbox) const {
    const auto it = channels_.find(channel);
    if (it == channels_.end()) return;
    for (const auto& member : it->second) {
        if (member == except) continue;
        const auto client = clients_.find(member);
        if (client != clients_.end()) outbox.emplace_back(client->second.stream, wire);
    }
}

size_t ClientHub::PushToChannel(const std::string& channel, const Packet& packet, const std::string& except) {
    auto wire = Wire(packet);
    size_t reached = 0;
    if (cluster_)
        for (const auto& member : cluster_->ChannelMembers(channel))
            if (member != except && IsRemote(member) && cluster_->Push(member, wire)) ++reached;
    Outbox outbox;
    {
        std::lock_guard lock(mutex_);
        PushToMembersLocked(channel, wire, except, outbox);
    }
    // Counted before Send, which empties the outbox. With two members here, one of them excepted,
    // and one on another node, the result is 1 + 1 = 2.
    reached += outbox.size();
    Send(outbox);
    return reached;
}

ApiResponseCode ClientHub::Subscribe(const std::string& connectionId, const std::string& channel) {
    const ApiResponseCode code = SubscribeLocal(connectionId, channel);
    // Shared only on Success, so a repeated subscription is not announced again to the other
    // nodes.
    if (cluster_ && code == ApiResponseCode::Success)
        SharedChannelChange(*cluster_, channel, connectionId, Issues::NewSubscriber, true);
    return code;
}

ApiResponseCode ClientHub::Unsubscribe(const std::string& connectionId, const std::string& channel) {
    const ApiResponseCode code = UnsubscribeLocal(connectionId, channel);
    if (cluster_ && code == ApiResponseCode::Success)
        SharedChannelChange(*cluster_, channel, connectionId, Issues::SubscriberLeaveChannel, false);
    return code;
}

ApiResponseCode ClientHub::SubscribeLocal(const std::string& connectionId, const std::string& channel) {
    Outbox outbox;
    {
        std::lock_guard lock(mutex_);
        const auto it = clients_.find(connectionId);
        if (it == clients_.end()) return ApiResponseCode::ClientNotFound;
        auto& client = it->second;
        if (client.channels.count(channel)) return ApiResponseCode::ClientAlreadyInChannel;
        const size_t cost = SubscriptionBytes(channel);
        // Checked before anything changes, so a refusal leaves no trace. With a limit of 100
        // channels the hundredth is accepted and the next refused; the memory total may be reached
        // exactly but not passed.
        if (client.channels.size() >= maxChannelsPerConnection_ || memoryBytes_ + cost > maxMemoryTotal_)
            return ApiResponseCode::Failed;
        PushToMembersLocked(channel, Wire(Packet(connectionId, Issues::NewSubscriber, channel, channel)),
                            connectionId, outbox);
        // The channel's list and the client's own set must change together: Remove goes by the
        // client's set to find the lists it has to clean up.
        channels_[channel].push_back(connectionId);
        client.channels.insert(channel);
        client.channelBytes += cost;
        memoryBytes_ += cost;
    }
    Send(outbox);
    return ApiResponseCode::Success;
}

// Undoes SubscribeLocal, charging back the same cost worked out from the channel's name. An
// unknown channel and one the caller has not joined get different codes.
ApiResponseCode ClientHub::UnsubscribeLocal(const std::string& connectionId, const std::string& channel) {
    Outbox outbox;
    std::unique_lock lock(mutex_);
    const auto it = clients_.find(connectionId);
    if (it == clients_.end()) return ApiResponseCode::ClientNotFound;
    const auto members = channels_.find(channel);
    if (members == channels_.end()) return ApiResponseCode::ChannelNotFound;
    auto& client = it->second;
    const auto mine = client.channels.find(channel);
    if (mine == client.channels.end()) return ApiResponseCode::ClientDoesNotSubscriberOfThisChannel;
    client.channels.erase(mine);
    const size_t cost = SubscriptionBytes(channel);
    client.channelBytes -= cost;
    memoryBytes_ -= cost;
    auto& list = members->second;
    list.erase(std::remove(list.begin(), list.end(), connectionId), list.end());
    // When the last member leaves there is nobody to tell, so the channel is just erased.
    if (list.empty())
        channels_.erase(members);
    else
        PushToMembersLocked(channel,
                            Wire(Packet(connectionId, Issues::SubscriberLeaveChannel, channel, channel)),
                            connectionId, outbox);
    // Unlocked by hand, because Send must run without the lock.
    lock.unlock();
    Send(outbox);
    return ApiResponseCode::Success;
}

std::vector<std::string> ClientHub::ChannelMembers(const std::string& channel) const {
    std::lock_guard lock(mutex_);
    const auto it = channels_.find(channel);
    return it == channels_.end() ? std::vector<std::string>{} : it->second;
}

// Nothing when the connection or key is missing or the text does not parse. A stored JSON null
// comes back as a null value, so the two can be told apart.
std::optional<nlohmann::json> ClientHub::MemoryValue(const std::string& connectionId,
                                                     const std::string& key) const {
    if (IsRemote(connectionId)) {
        const auto text = cluster_->MemoryJson(connectionId, key);
        if (!text) return std::nullopt;
        auto value = nlohmann::json::parse(*text, nullptr, false);
        if (value.is_discarded()) return std::nullopt;
        return value;
    }
    std::lock_guard lock(mutex_);
    const auto it = clients_.find(connectionId);
    if (it == clients_.end()) return std::nullopt;
    const auto text = it->second.memory.Find(key);
    if (!text) return std::nullopt;
    auto value = nlohmann::json::parse(*text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

void ClientHub::AddCloseListener(std::function<void(const std::string& connectionId)> listener) {
    // An empty function is ignored here, since calling it in Remove would throw
    // std::bad_function_call.
    if (!listener) return;
    std::lock_guard lock(mutex_);
    closeListeners_.push_back(std::move(listener));
}

}  // namespace BrenvoServer
