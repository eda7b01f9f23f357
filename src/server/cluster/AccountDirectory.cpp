/*
 * Looks up an account's connection id in Redis and publishes pushes straight to the node that
 * holds it, one command at a time on a single connection guarded by mutex_. A Redis failure is
 * logged and reads as offline or undelivered, so neither call throws RedisError.
 */
#include "server/cluster/AccountDirectory.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "server/cluster/RedisKeys.h"
#include "server/realtime/ClusterLink.h"
#include "server/realtime/Packet.h"

namespace BrenvoServer::Cluster {

AccountDirectory::AccountDirectory(RedisAddress redis)
    : redis_(std::move(redis), std::chrono::milliseconds(2000)) {}

std::string AccountDirectory::NetId(int64_t accountId) const {
    try {
        std::lock_guard lock(mutex_);
        const auto reply = redis_.Command(Eval(AccountScript, {std::to_string(accountId)}));
        return reply.type == RedisReply::Type::String ? reply.text : std::string();
    } catch (const RedisError& e) {
        std::cerr << "web: warning: presence unknown: " << e.what() << std::endl;
        return {};
    }
}

bool AccountDirectory::PushToAccount(int64_t accountId, int32_t issue, const std::string& contentJson) {
    // Looked up before the lock below is taken: NetId locks mutex_ itself, and a std::mutex is not
    // recursive.
    const std::string id = NetId(accountId);
    // Also turns away the empty id of an offline account, which keeps id[0] below valid.
    if (id.size() != ClusterLink::ConnectionIdLength) return false;
    nlohmann::json content = nlohmann::json::parse(contentJson, nullptr, false);
    if (content.is_discarded()) return false;
    const std::string wire = Packet(Packet::ServerId, issue, std::move(content)).ToWire();
    try {
        std::lock_guard lock(mutex_);
        // Heard by the node that holds the connection (0: that node is gone).
        return redis_.Command({"PUBLISH", NodeChannel(id[0]), PushMessage(id, wire)}).integer > 0;
    } catch (const RedisError& e) {
        std::cerr << "web: warning: a push was lost: " << e.what() << std::endl;
        return false;
    }
}

}  // namespace BrenvoServer::Cluster
