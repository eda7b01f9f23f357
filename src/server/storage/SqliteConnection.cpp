// The SQLite engine: one file, opened in WAL mode; the schema version is PRAGMA user_version.

#include <sqlite3.h>

#include <memory>
#include <unordered_map>

#include "server/storage/Connection.h"

namespace BrenvoServer::Storage {

namespace {

// Owns one compiled statement and finalizes it on destruction. The connection caches these
// objects, so Reset has to leave one ready for its next user.
class SqliteStatement final : public PreparedStatement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }

    void BindInt(int index, int64_t value) override { Check(sqlite3_bind_int64(stmt_, index, value)); }
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's text may be a
    // temporary.
    void BindText(int index, std::string_view text) override {
        Check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void BindNull(int index) override { Check(sqlite3_bind_null(stmt_, index)); }

    bool Step() override {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // Leave the statement reusable before reporting.
        const std::string message = sqlite3_errmsg(db_);
        // The message was copied first because the connection's error text can be replaced by
        // later SQLite calls.
        sqlite3_reset(stmt_);
        throw StorageError("database step: " + message);
    }

    int64_t Int(int column) const override { return sqlite3_column_int64(stmt_, column); }
    // SQL NULL reads as an empty string; IsNull tells the two apart. The text is fetched before
    // its length because the fetch may convert the value and change its byte count.
    std::string Text(int column) const override {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        if (!text) return {};
        return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
    }
    bool IsNull(int column) const override { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    void Reset() override {
        sqlite3_reset(stmt_);
        // sqlite3_reset keeps bound values, so without this an unbound parameter would silently
        // reuse the previous caller's value.
        sqlite3_clear_bindings(stmt_);
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) throw StorageError(std::string("database bind: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

class SqliteConnection final : public Connection {
public:
    explicit SqliteConnection(const std::string& path) {
        // FULLMUTEX has SQLite serialize calls on this connection across threads.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle, which carries the message and must be
            // closed. The handle is null when SQLite could not allocate it.
            const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw StorageError("cannot open database " + path + ": " + message);
        }
        // Another process (publish-words, a second service) may hold the file briefly.
        sqlite3_busy_timeout(db_, 5000);
        sqlite3_extended_result_codes(db_, 1);
        try {
            // WAL lets readers carry on while one writer works. With synchronous NORMAL a power
            // loss may undo the latest commits but does not corrupt the file. Foreign key
            // enforcement is a per-connection setting, so it is requested at every open.
            Exec("PRAGMA journal_mode=WAL");
            Exec("PRAGMA synchronous=NORMAL");
            Exec("PRAGMA foreign_keys=ON");
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the handle is
            // closed here.
            sqlite3_close(db_);
            db_ = nullptr;
            throw;
        }
    }
    ~SqliteConnection() override {
        // Statements must be finalized first: sqlite3_close refuses to close a connection that
        // still has some.
        statements_.clear();
        sqlite3_close(db_);
    }

    Dialect Kind() const override { return Dialect::Sqlite; }

    // Compiles each distinct SQL text once and hands out the same object afterwards. The reference
    // survives growth of the map because the statement lives behind a unique_ptr. Two overlapping
    // uses of identical SQL would share bindings and cursor, so one use must end before the next
    // begins.
    PreparedStatement& Prepare(const std::string& sql) override {
        auto it = statements_.find(sql);
        if (it == statements_.end()) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                   &stmt, nullptr) != SQLITE_OK)
                throw StorageError(std::string("database prepare: ") + sqlite3_errmsg(db_));
            it = statements_.emplace(sql, std::make_unique<SqliteStatement>(db_, stmt)).first;
        }
        return *it->second;
    }

    // Runs SQL that needs no parameters or results. The error string is allocated by SQLite, so it
    // is copied and then released with sqlite3_free before the throw.
    void Exec(const std::string& sql) override {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw StorageError("database: " + message);
        }
    }

    int64_t Changes() const override { return sqlite3_changes64(db_); }
    // Autocommit is off between BEGIN and the matching COMMIT or ROLLBACK.
    bool InTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }
    // IMMEDIATE takes the write lock up front, so a transaction that reads before it writes cannot
    // fail later when upgrading its lock.
    void Begin() override { Exec("BEGIN IMMEDIATE"); }

    int SchemaVersion() override {
        auto& s = Prepare("PRAGMA user_version");
        const int version = s.Step() ? static_cast<int>(s.Int(0)) : 0;
        // This uses the cached statement directly, without the Statement wrapper that would reset
        // it.
        s.Reset();
        return version;
    }
    void SetSchemaVersion(int version) override { Exec("PRAGMA user_version = " + std::to_string(version)); }
    // BEGIN IMMEDIATE already keeps a second writer out of each migration.
    std::shared_ptr<void> LockSchema() override { return nullptr; }

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> statements_;
};

}  // namespace

std::unique_ptr<Connection> OpenSqlite(const std::string& path) {
    return std::make_unique<SqliteConnection>(path);
}

}  // namespace BrenvoServer::Storage
