#pragma once
// For a web service that runs apart from the realtime nodes of a cluster: which accounts are online on any
// node, and pushes to them (a chat message), straight through the Redis the nodes share. It joins no
// cluster itself: it only reads presence and publishes to the node that holds the connection.

#include <memory>
#include <mutex>
#include <string>

#include "server/cluster/RedisConnection.h"
#include "server/common/AccountPush.h"
#include "server/common/OnlineDirectory.h"

namespace BrenvoServer::Cluster {

class AccountDirectory final : public OnlineDirectory, public AccountPush {
public:
    explicit AccountDirectory(RedisAddress redis);

    bool IsOnline(int64_t accountId) const override { return !NetId(accountId).empty(); }
    std::string NetId(int64_t accountId) const override;  // "" also when Redis cannot be reached
    bool PushToAccount(int64_t accountId, int32_t issue, const std::string& contentJson) override;

private:
    mutable std::mutex mutex_;
    mutable RedisConnection redis_;
};

}  // namespace BrenvoServer::Cluster
