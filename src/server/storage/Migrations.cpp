/*
 * Holds the schema as an ordered list of numbered SQL scripts and brings a database up to the last
 * of them. ApplyMigrations reads the version the database records, refuses one above
 * LatestSchemaVersion, and runs the scripts with a higher number in list order. The list must
 * therefore stay in ascending order: the last entry is taken as the latest version, and a script
 * may alter tables that an earlier one created, as number 4 does with sessions.
 */
#include "server/storage/Migrations.h"

#include "server/storage/Database.h"

namespace BrenvoServer::Storage {

// Append new migrations at the end; never edit one that has shipped. Times are Unix milliseconds.
const std::vector<Migration>& SchemaMigrations() {
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid. The entries give three of Migration's four fields; the omitted postgresSql
    // becomes nullptr. Some columns carry rules: email_key and phone_key are UNIQUE but may be
    // NULL, and since NULLs do not collide, many users can lack one. The column added to sessions
    // in number 4 is NOT NULL and so needs its default for rows already there. last_seen_id starts
    // at 0, below the ids that SQLite assigns, so a new member has seen nothing.
    static const std::vector<Migration> migrations = {
        {1, "accounts, sessions, meta store, coin ledger, player stats", R"sql(
CREATE TABLE users (
    id            INTEGER PRIMARY KEY,
    user_name     TEXT NOT NULL UNIQUE COLLATE NOCASE,
    display_name  TEXT NOT NULL,
    email         TEXT NOT NULL DEFAULT '',
    email_key     TEXT UNIQUE,
    phone_number  TEXT NOT NULL DEFAULT '',
    phone_key     TEXT UNIQUE,
    password_hash TEXT NOT NULL,
    user_level    INTEGER NOT NULL DEFAULT 1,
    xp            INTEGER NOT NULL DEFAULT 0,
    coin          INTEGER NOT NULL DEFAULT 0,
    avatar        TEXT NOT NULL DEFAULT '',
    sex           INTEGER NOT NULL DEFAULT 0,
    otp_enabled   INTEGER NOT NULL DEFAULT 0,
    is_banned     INTEGER NOT NULL DEFAULT 0,
    is_activated  INTEGER NOT NULL DEFAULT 1,
    created_at    INTEGER NOT NULL,
    updated_at    INTEGER
);
CREATE TABLE sessions (
    id               INTEGER PRIMARY KEY,
    user_id          INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    token_hash       TEXT NOT NULL UNIQUE,
    prev_token_hash  TEXT,
    prev_valid_until INTEGER NOT NULL DEFAULT 0,
    device_id        TEXT NOT NULL,
    device_name      TEXT NOT NULL,
    device_type      INTEGER NOT NULL,
    created_at       INTEGER NOT NULL,
    expires_at       INTEGER NOT NULL
);
CREATE INDEX sessions_prev_token ON sessions(prev_token_hash);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE meta (
    user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    key        TEXT NOT NULL,
    value      TEXT NOT NULL,
    updated_at INTEGER NOT NULL,
    PRIMARY KEY (user_id, key)
) WITHOUT ROWID;
CREATE TABLE coin_ledger (
    id            INTEGER PRIMARY KEY,
    user_id       INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    amount        INTEGER NOT NULL,
    reason        TEXT NOT NULL,
    balance_after INTEGER NOT NULL,
    created_at    INTEGER NOT NULL
);
CREATE INDEX coin_ledger_user ON coin_ledger(user_id, id);
CREATE TABLE player_stats (
    user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    wins    INTEGER NOT NULL DEFAULT 0,
    losses  INTEGER NOT NULL DEFAULT 0
);
)sql"},
        {2, "player reports", R"sql(
CREATE TABLE reports (
    id          INTEGER PRIMARY KEY,
    reporter_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    target_id   INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    description TEXT NOT NULL,
    created_at  INTEGER NOT NULL
);
CREATE INDEX reports_target ON reports(target_id);
)sql"},
        {3, "word suggestions, missing words, published word lists and download tokens", R"sql(
CREATE TABLE word_suggestions (
    id         INTEGER PRIMARY KEY,
    user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    word       TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    UNIQUE (user_id, word)
);
CREATE TABLE missing_words (
    word          TEXT PRIMARY KEY,
    report_count  INTEGER NOT NULL,
    first_seen_at INTEGER NOT NULL,
    last_seen_at  INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE word_lists (
    id           INTEGER PRIMARY KEY,
    version      TEXT NOT NULL UNIQUE,
    words_json   TEXT NOT NULL,
    word_count   INTEGER NOT NULL,
    published_at INTEGER NOT NULL
);
-- The words of the newest list only, for membership checks.
CREATE TABLE current_words (word TEXT PRIMARY KEY) WITHOUT ROWID;
CREATE TABLE download_tokens (
    token_hash TEXT PRIMARY KEY,
    list_id    INTEGER NOT NULL REFERENCES word_lists(id) ON DELETE CASCADE,
    device_id  TEXT NOT NULL,
    expires_at INTEGER NOT NULL,
    used       INTEGER NOT NULL DEFAULT 0
) WITHOUT ROWID;
CREATE INDEX download_tokens_device ON download_tokens(device_id, expires_at);
)sql"},
        {4, "the address each session was last used from", R"sql(
ALTER TABLE sessions ADD COLUMN last_address TEXT NOT NULL DEFAULT '';
)sql"},
        {5, "friend requests, friendships, blocks, private chat rooms and their messages", R"sql(
CREATE TABLE friend_requests (
    id           TEXT PRIMARY KEY,
    applicant_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    target_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at   INTEGER NOT NULL,
    UNIQUE (applicant_id, target_id)
) WITHOUT ROWID;
CREATE INDEX friend_requests_target ON friend_requests(target_id, created_at);
-- One row per direction, so either side's list is one index range.
CREATE TABLE friendships (
    user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    friend_id  INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at INTEGER NOT NULL,
    PRIMARY KEY (user_id, friend_id)
) WITHOUT ROWID;
CREATE TABLE blocks (
    blocker_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    blocked_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at INTEGER NOT NULL,
    PRIMARY KEY (blocker_id, blocked_id)
) WITHOUT ROWID;
-- A private room joins two players; first_id < second_id keeps one room per pair.
CREATE TABLE chat_rooms (
    id         INTEGER PRIMARY KEY,
    first_id   INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    second_id  INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at INTEGER NOT NULL,
    UNIQUE (first_id, second_id)
);
CREATE TABLE chat_members (
    room_id      INTEGER NOT NULL REFERENCES chat_rooms(id) ON DELETE CASCADE,
    user_id      INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    joined_at    INTEGER NOT NULL,
    last_seen_id INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (room_id, user_id)
) WITHOUT ROWID;
CREATE INDEX chat_members_user ON chat_members(user_id);
CREATE TABLE chat_messages (
    id        INTEGER PRIMARY KEY,
    room_id   INTEGER NOT NULL REFERENCES chat_rooms(id) ON DELETE CASCADE,
    sender_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    type      INTEGER NOT NULL,
    content   TEXT NOT NULL,
    sent_at   INTEGER NOT NULL
);
CREATE INDEX chat_messages_room ON chat_messages(room_id, id);
CREATE INDEX chat_messages_sender ON chat_messages(sender_id, sent_at);
)sql"},
    };
    return migrations;
}

// Relies on the list being non-empty and on its last entry having the highest number.
int LatestSchemaVersion() { return SchemaMigrations().back().version; }

// A database at version 3 skips 1 to 3 and runs 4 and 5; one already at 5 runs nothing. If 5
// fails, the exception ends the loop with 4 committed, and the next call resumes at 5.
void ApplyMigrations(Database& db) {
    // Held over the version check and the whole loop, so the version read below stays true for
    // other users of this Database object while the scripts run.
    auto lock = db.Lock();
    // Read once, before the loop. A new SQLite database reports 0, which is below the first
    // number, so the full list runs.
    const int current = db.SchemaVersion();
    // Tables made by a later schema may not match the queries of this build, so it stops before
    // touching anything. The message names both versions to show how far apart they are.
    if (current > LatestSchemaVersion())
        throw StorageError("the database has schema version " + std::to_string(current) +
                           ", newer than this server knows (" + std::to_string(LatestSchemaVersion()) + ")");
    for (const Migration& m : SchemaMigrations()) {
        // Scripts use plain CREATE TABLE and ALTER TABLE, which fail when repeated, so those
        // already applied have to be skipped.
        if (m.version <= current) continue;
        // One transaction per script rather than one for all keeps the earlier steps when a later
        // one fails.
        Transaction tx(db);
        db.Exec(m.sql);
        db.Exec("PRAGMA user_version = " + std::to_string(m.version));
        // Reached only when both the script and the version number went through; an exception from
        // either skips it.
        tx.Commit();
    }
}

}  // namespace BrenvoServer::Storage
