#pragma once
// What the realtime server asks the web service before it links a connection to an account: whether
// that account is logged in (an unexpired session) and was last seen from the connection's address.
// Implementations are safe to call from any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace BrenvoServer {

class SessionDirectory {
public:
    virtual ~SessionDirectory() = default;
    // `address` is in the text form both services use: IPv4 mapped into IPv6 is written as plain IPv4.
    virtual bool HasLiveSessionFrom(int64_t accountId, const std::string& address) const = 0;
    // The account that a login token belongs to while it is valid and the account in good standing; 0
    // otherwise. Read from the database (and remembered for RememberedAccountOfToken).
    virtual int64_t AccountOfToken(const std::string& token) const = 0;
    // The same from what was read lately, without the database: nothing when the token is not remembered
    // (or no longer trusted without reading it again). A logout or a login check here forgets it at once.
    virtual std::optional<int64_t> RememberedAccountOfToken(const std::string& /*token*/) const {
        return std::nullopt;
    }
};

}  // namespace BrenvoServer
