#pragma once
// What the web service asks the realtime server when something happens that a connected player should
// hear at once (a chat message): queue a packet on the account's live linked connection. Safe to call
// from any thread.

#include <cstdint>
#include <string>

namespace BrenvoServer {

class AccountPush {
public:
    virtual ~AccountPush() = default;
    // `contentJson` is the packet's "Content" as JSON text. False when the account has no linked
    // connection (or the text is not JSON); nothing is queued then.
    virtual bool PushToAccount(int64_t accountId, int32_t issue, const std::string& contentJson) = 0;
};

}  // namespace BrenvoServer
