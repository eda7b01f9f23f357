#pragma once
// Logins. A session belongs to one account on one device and is reached through a bearer token that
// is kept only as its SHA-256. Each login check replaces the token; the previous one keeps working for
// a short grace period so that requests already in flight with it still succeed. Each session also
// remembers the remote address it was last used from, so the realtime server can tell whether a
// connection that names an account comes from where that account is logged in.

#include <cstdint>
#include <optional>
#include <string>

namespace BrenvoServer::Storage {

class Database;

struct SessionInfo {
    int64_t sessionId = 0;
    int64_t userId = 0;
    bool userBanned = false;  // the account's state, read with the session
    bool userActivated = true;
    std::string lastAddress;  // "" until a request has been seen
};

struct DeviceInfo {
    std::string deviceId;
    std::string deviceName;
    int deviceType = 0;
};

class SessionStore {
public:
    explicit SessionStore(Database& db) : db_(db) {}

    // Returns the new session's token (the only time it exists in clear). `address` is the login's
    // remote address.
    std::string Open(int64_t userId, const DeviceInfo& device, const std::string& address, int64_t now,
                     int64_t lifetimeMs);
    std::optional<SessionInfo> Find(const std::string& token, int64_t now);
    // New token for the session; the old one stays valid until now + graceMs.
    std::string Rotate(int64_t sessionId, int64_t now, int64_t lifetimeMs, int64_t graceMs);
    void NoteAddress(int64_t sessionId, const std::string& address);
    // Whether `userId` has an unexpired session last used from `address` (never for an empty address, nor
    // for a banned account).
    bool HasLiveSessionFrom(int64_t userId, const std::string& address, int64_t now);
    // Whether the device `deviceId` opened a session of `userId` that is still open and was last used from
    // `address` (never for an empty device id or address).
    bool HasLoggedInFrom(int64_t userId, const std::string& deviceId, const std::string& address);
    void Close(int64_t sessionId);
    void CloseAllOf(int64_t userId);

private:
    Database& db_;
};

}  // namespace BrenvoServer::Storage
