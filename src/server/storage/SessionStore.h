#pragma once
// Logins. A session belongs to one account on one device and is reached through a bearer token that
// is kept only as its SHA-256. Each login check replaces the token; the previous one keeps working for
// a short grace period so that requests already in flight with it still succeed. Each session also
// remembers the remote address it was last used from, so the realtime server can tell whether a
// connection that names an account comes from where that account is logged in.
//
// Tokens read lately are remembered (Remembered), so that a caller checked on every call does not read the
// database each time: an entry lasts until the token's own end, its session is closed or rotated here, or
// `recheckMs` has passed since it was read (a change made elsewhere, e.g. a ban or another process's
// logout, is seen within that time).

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace BrenvoServer::Storage {

class Database;

struct SessionInfo {
    int64_t sessionId = 0;
    int64_t userId = 0;
    bool userBanned = false;  // the account's state, read with the session
    bool userActivated = true;
    std::string lastAddress;  // "" until a request has been seen
    int64_t validUntil = 0;   // when this token stops working (its session's end, or its grace's)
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
    // Reads the database, and remembers what it found.
    std::optional<SessionInfo> Find(const std::string& token, int64_t now);
    // What Find found lately for the token, if it is still to be trusted; nothing otherwise (ask Find).
    std::optional<SessionInfo> Remembered(const std::string& token, int64_t now);
    // How long a remembered token is trusted without reading it again, and how many are kept.
    void SetRecheck(int64_t recheckMs, size_t maxRemembered);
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
    struct Memo {
        SessionInfo session;
        int64_t readAt = 0;
    };
    uint64_t Generation();
    void Remember(const std::string& hash, const SessionInfo& session, int64_t now, uint64_t generation);
    void ForgetSessions(int64_t sessionId, int64_t userId);  // 0: any

    Database& db_;
    std::mutex rememberedMutex_;
    std::unordered_map<std::string, Memo> remembered_;  // by the token's SHA-256
    uint64_t generation_ = 0;  // counts the forgetting, so that a read made meanwhile is not kept
    int64_t recheckMs_ = 60'000;
    size_t maxRemembered_ = 65'536;
};

}  // namespace BrenvoServer::Storage
