/*
 * Stores text values by player and key, and holds each write to a limit on keys and on bytes.
 * Create and Put run their checks and the write in one transaction, so the totals they test are
 * those the write adds to. A refusal returns before Commit, with no row changed.
 */
#include "server/storage/MetaStore.h"

#include "server/storage/Database.h"
#include "server/storage/Statement.h"

namespace BrenvoServer::Storage {

int MetaStore::CountKeys(int64_t userId) {
    auto s = db_.Prepare("SELECT COUNT(*) FROM meta WHERE user_id = ?1");
    s.Bind(1, userId).Step();
    return static_cast<int>(s.Int(0));
}

// The row under the same key is left out of the sum because the new value takes its place. With a
// limit of 100 and 80 bytes under other keys, a 5-byte key with a 15-byte value just fits, and a
// 16-byte value does not.
bool MetaStore::FitsBytes(int64_t userId, const std::string& key, const std::string& value,
                          int64_t maxBytes) {
    // SQLite's length() counts characters for text, hence the casts to BLOB; both variants count
    // bytes, as std::string::size() does below.
    auto s = db_.Prepare(
        db_.Pick("SELECT COALESCE(SUM(length(CAST(key AS BLOB)) + length(CAST(value AS BLOB))), 0) FROM meta "
                 "WHERE user_id = ?1 AND key <> ?2",
                 "SELECT COALESCE(SUM(octet_length(key) + octet_length(value)), 0) FROM meta "
                 "WHERE user_id = ?1 AND key <> ?2"));
    s.Bind(1, userId).Bind(2, key).Step();
    return s.Int(0) + static_cast<int64_t>(key.size() + value.size()) <= maxBytes;
}

MetaWriteOutcome MetaStore::Create(int64_t userId, const std::string& key, const std::string& value,
                                   MetaLimits limits, int64_t now) {
    Transaction tx(db_);
    // An existing key is reported first, even when the player is also at a limit.
    if (Get(userId, key)) return MetaWriteOutcome::Exists;
    if (CountKeys(userId) >= limits.maxKeys) return MetaWriteOutcome::TooManyKeys;
    if (!FitsBytes(userId, key, value, limits.maxBytes)) return MetaWriteOutcome::TooManyBytes;
    db_.Prepare("INSERT INTO meta (user_id, key, value, updated_at) VALUES (?1, ?2, ?3, ?4)")
        .Bind(1, userId)
        .Bind(2, key)
        .Bind(3, value)
        .Bind(4, now)
        .Run();
    tx.Commit();
    return MetaWriteOutcome::Written;
}

MetaWriteOutcome MetaStore::Put(int64_t userId, const std::string& key, const std::string& value,
                                MetaLimits limits, int64_t now) {
    Transaction tx(db_);
    if (!FitsBytes(userId, key, value, limits.maxBytes)) return MetaWriteOutcome::TooManyBytes;
    auto update = db_.Prepare("UPDATE meta SET value = ?3, updated_at = ?4 WHERE user_id = ?1 AND key = ?2");
    update.Bind(1, userId).Bind(2, key).Bind(3, value).Bind(4, now).Run();
    // No updated row means the key is new, and only then does the key limit matter: a player at
    // maxKeys can still replace values. Changes() must be read before another statement runs.
    if (db_.Changes() == 0) {
        if (CountKeys(userId) >= limits.maxKeys) return MetaWriteOutcome::TooManyKeys;
        db_.Prepare("INSERT INTO meta (user_id, key, value, updated_at) VALUES (?1, ?2, ?3, ?4)")
            .Bind(1, userId)
            .Bind(2, key)
            .Bind(3, value)
            .Bind(4, now)
            .Run();
    }
    tx.Commit();
    return MetaWriteOutcome::Written;
}

std::optional<std::string> MetaStore::Get(int64_t userId, const std::string& key) {
    auto lock = db_.Lock();
    auto s = db_.Prepare("SELECT value FROM meta WHERE user_id = ?1 AND key = ?2");
    if (!s.Bind(1, userId).Bind(2, key).Step()) return std::nullopt;
    return s.Text(0);
}

// True only when a row was really removed.
bool MetaStore::Delete(int64_t userId, const std::string& key) {
    auto lock = db_.Lock();
    db_.Prepare("DELETE FROM meta WHERE user_id = ?1 AND key = ?2").Bind(1, userId).Bind(2, key).Run();
    return db_.Changes() > 0;
}

std::vector<std::pair<std::string, std::string>> MetaStore::All(int64_t userId) {
    auto lock = db_.Lock();
    auto s = db_.Prepare("SELECT key, value FROM meta WHERE user_id = ?1 ORDER BY key");
    s.Bind(1, userId);
    std::vector<std::pair<std::string, std::string>> out;
    while (s.Step()) out.emplace_back(s.Text(0), s.Text(1));
    return out;
}

}  // namespace BrenvoServer::Storage
