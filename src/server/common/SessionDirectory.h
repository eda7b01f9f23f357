#pragma once
// What the realtime server asks the web service before it links a connection to an account: whether
// that account is logged in (an unexpired session) and was last seen from the connection's address.
// Implementations are safe to call from any thread.

#include <cstdint>
#include <string>

namespace BrenvoServer {

class SessionDirectory {
public:
    virtual ~SessionDirectory() = default;
    // `address` is in the text form both services use: IPv4 mapped into IPv6 is written as plain IPv4.
    virtual bool HasLiveSessionFrom(int64_t accountId, const std::string& address) const = 0;
    // The account that a login token belongs to while it is valid and the account in good standing; 0
    // otherwise.
    virtual int64_t AccountOfToken(const std::string& token) const = 0;
};

}  // namespace BrenvoServer
