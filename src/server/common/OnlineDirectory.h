#pragma once
// What the web service asks the realtime server: which accounts are connected right now, and under
// which connection id. The realtime server learns the link when a client writes its account id
// under "myId" in its client memory.

#include <cstdint>
#include <string>

namespace BrenvoServer {

class OnlineDirectory {
public:
    virtual ~OnlineDirectory() = default;
    virtual bool IsOnline(int64_t accountId) const = 0;
    // Connection id of the account's live connection, or "" when it has none.
    virtual std::string NetId(int64_t accountId) const = 0;
};

}  // namespace BrenvoServer
