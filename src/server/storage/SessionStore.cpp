/*
 * Issues bearer tokens for logins and resolves them to sessions, using the sessions table and an
 * in-memory map keyed by token hash. Find reads the database and fills the map; Remembered answers
 * from the map alone, and a caller that gets nothing there goes on to Find. Rotate, Close and
 * CloseAllOf change the table first and then forget the matching entries, which also advances a
 * generation counter that stops a concurrent Find from storing what it read earlier. Where both
 * locks are held, the database lock is taken before the map's mutex.
 */
#include "server/storage/SessionStore.h"

#include <algorithm>

#include "server/storage/Crypto.h"
#include "server/storage/Database.h"
#include "server/storage/Statement.h"

namespace BrenvoServer::Storage {

std::string SessionStore::Open(int64_t userId, const DeviceInfo& device, const std::string& address,
                               int64_t now, int64_t lifetimeMs) {
    Transaction tx(db_);
    // Clears only this user's ended sessions. The bound is inclusive because Find requires
    // expires_at to be later than now, so a session ending exactly now is already dead.
    db_.Prepare("DELETE FROM sessions WHERE user_id = ?1 AND expires_at <= ?2")
        .Bind(1, userId)
        .Bind(2, now)
        .Run();
    std::string token = RandomToken();
    db_.Prepare(
           "INSERT INTO sessions (user_id, token_hash, device_id, device_name, device_type, created_at, "
           "expires_at, "
           "last_address) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .Bind(1, userId)
        .Bind(2, Sha256Hex(token))
        .Bind(3, device.deviceId)
        .Bind(4, device.deviceName)
        .Bind(5, device.deviceType)
        .Bind(6, now)
        .Bind(7, now + lifetimeMs)
        .Bind(8, address)
        .Run();
    tx.Commit();
    return token;
}

std::optional<SessionInfo> SessionStore::Find(const std::string& token, int64_t now) {
    // The table and the map hold hashes only, so the token must be hashed before either can be
    // searched.
    const std::string hash = Sha256Hex(token);
    // A session closed or rotated while this reads is not remembered as it was.
    const uint64_t generation = Generation();
    std::optional<SessionInfo> found;
    {
        auto lock = db_.Lock();
        auto s = db_.Prepare(
            "SELECT s.id, s.user_id, u.is_banned, u.is_activated, s.last_address, s.token_hash, "
            "s.expires_at, s.prev_valid_until FROM sessions s "
            "JOIN users u ON u.id = s.user_id "
            "WHERE (s.token_hash = ?1 AND s.expires_at > ?2) "
            "OR (s.prev_token_hash = ?1 AND s.prev_valid_until > ?2 AND s.expires_at > ?2)");
        // A miss returns before Remember, so unknown or ended tokens are looked up in the database
        // each time.
        if (!s.Bind(1, hash).Bind(2, now).Step()) return std::nullopt;
        const int64_t expires = s.Int(6);
        // The previous token of a rotated session works until its grace ends.
        const int64_t validUntil = s.Text(5) == hash ? expires : std::min(expires, s.Int(7));
        found = SessionInfo{s.Int(0), s.Int(1), s.Int(2) != 0, s.Int(3) != 0, s.Text(4), validUntil};
    }
    Remember(hash, *found, now, generation);
    return found;
}

std::optional<SessionInfo> SessionStore::Remembered(const std::string& token, int64_t now) {
    const std::string hash = Sha256Hex(token);
    std::lock_guard lock(rememberedMutex_);
    const auto it = remembered_.find(hash);
    if (it == remembered_.end()) return std::nullopt;
    // Age counts from the database read and is not renewed by use: with a recheck of 60000, an
    // entry read at 1000 is dropped at 61000 however often it was asked for.
    if (now >= it->second.session.validUntil || now - it->second.readAt >= recheckMs_) {
        remembered_.erase(it);
        return std::nullopt;
    }
    return it->second.session;
}

void SessionStore::SetRecheck(int64_t recheckMs, size_t maxRemembered) {
    std::lock_guard lock(rememberedMutex_);
    recheckMs_ = recheckMs;
    maxRemembered_ = maxRemembered;
    // Zero or less for either setting turns remembering off. A smaller positive limit evicts
    // nothing here; Remember enforces it when the next new hash arrives.
    if (recheckMs_ <= 0 || maxRemembered_ == 0) remembered_.clear();
}

uint64_t SessionStore::Generation() {
    std::lock_guard lock(rememberedMutex_);
    return generation_;
}

void SessionStore::Remember(const std::string& hash, const SessionInfo& session, int64_t now,
                            uint64_t generation) {
    std::lock_guard lock(rememberedMutex_);
    // The counter covers all sessions, so forgetting an unrelated one also discards this result.
    // That costs only another database read.
    if (recheckMs_ <= 0 || maxRemembered_ == 0 || generation != generation_) return;
    // A hash already present is overwritten without growing the map, so it needs no room made.
    if (remembered_.size() >= maxRemembered_ && !remembered_.count(hash)) {
        // Full: what can no longer be trusted goes first; if that frees nothing, all of it goes.
        for (auto it = remembered_.begin(); it != remembered_.end();)
            if (now >= it->second.session.validUntil || now - it->second.readAt >= recheckMs_)
                it = remembered_.erase(it);
            else
                ++it;
        if (remembered_.size() >= maxRemembered_) remembered_.clear();
    }
    remembered_[hash] = {session, now};
}

// An id of 0 matches no entry by that field. The generation advances even when nothing is erased,
// since a Find under way may hold a row not yet in the map.
void SessionStore::ForgetSessions(int64_t sessionId, int64_t userId) {
    std::lock_guard lock(rememberedMutex_);
    ++generation_;
    for (auto it = remembered_.begin(); it != remembered_.end();)
        if ((sessionId != 0 && it->second.session.sessionId == sessionId) ||
            (userId != 0 && it->second.session.userId == userId))
            it = remembered_.erase(it);
        else
            ++it;
}

std::string SessionStore::Rotate(int64_t sessionId, int64_t now, int64_t lifetimeMs, int64_t graceMs) {
    auto lock = db_.Lock();
    std::string token = RandomToken();
    // The right-hand sides see the row as it was, so prev_token_hash receives the outgoing hash.
    // Only one previous token is kept: rotating again within the grace ends the older one at once.
    db_.Prepare(
           "UPDATE sessions SET prev_token_hash = token_hash, prev_valid_until = ?3, token_hash = ?2, "
           "expires_at = ?4 WHERE id = ?1")
        .Bind(1, sessionId)
        .Bind(2, Sha256Hex(token))
        .Bind(3, now + graceMs)
        .Bind(4, now + lifetimeMs)
        .Run();
    // The old token now ends with its grace: it is read again when next used.
    ForgetSessions(sessionId, 0);
    return token;
}

void SessionStore::NoteAddress(int64_t sessionId, const std::string& address) {
    auto lock = db_.Lock();
    db_.Prepare("UPDATE sessions SET last_address = ?2 WHERE id = ?1")
        .Bind(1, sessionId)
        .Bind(2, address)
        .Run();
}

bool SessionStore::HasLiveSessionFrom(int64_t userId, const std::string& address, int64_t now) {
    // A session may have an empty stored address, which an empty argument would otherwise match.
    if (address.empty()) return false;
    auto lock = db_.Lock();
    return db_
        .Prepare(
            "SELECT 1 FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.user_id = ?1 AND "
            "s.last_address = ?2 AND s.expires_at > ?3 AND u.is_banned = 0 LIMIT 1")
        .Bind(1, userId)
        .Bind(2, address)
        .Bind(3, now)
        .Step();
}

bool SessionStore::HasLoggedInFrom(int64_t userId, const std::string& deviceId, const std::string& address) {
    if (deviceId.empty() || address.empty()) return false;
    auto lock = db_.Lock();
    return db_
        .Prepare("SELECT 1 FROM sessions WHERE user_id = ?1 AND device_id = ?2 AND last_address = ?3 LIMIT 1")
        .Bind(1, userId)
        .Bind(2, deviceId)
        .Bind(3, address)
        .Step();
}

void SessionStore::Close(int64_t sessionId) {
    {
        auto lock = db_.Lock();
        db_.Prepare("DELETE FROM sessions WHERE id = ?1").Bind(1, sessionId).Run();
    }
    // Forgetting must follow the delete. Done first, a Find in between could read the row under
    // the new generation and remember a closed session.
    ForgetSessions(sessionId, 0);
}

void SessionStore::CloseAllOf(int64_t userId) {
    {
        auto lock = db_.Lock();
        db_.Prepare("DELETE FROM sessions WHERE user_id = ?1").Bind(1, userId).Run();
    }
    ForgetSessions(0, userId);
}

}  // namespace BrenvoServer::Storage
