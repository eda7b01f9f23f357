#include "server/storage/Database.h"

#include <sqlite3.h>

#include <unordered_map>

#include "server/storage/Migrations.h"
#include "server/storage/Statement.h"

namespace BrenvoServer::Storage {

class Database::StatementCache {
public:
    ~StatementCache() {
        for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
    }
    std::unordered_map<std::string, sqlite3_stmt*> statements;
};

Database::Database(const std::string& path) : cache_(std::make_unique<StatementCache>()) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StorageError("cannot open database " + path + ": " + message);
    }
    // Another process (publish-words, a second service) may hold the file briefly.
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_extended_result_codes(db_, 1);
    try {
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");
        Exec("PRAGMA foreign_keys=ON");
        ApplyMigrations(*this);
    } catch (...) {
        cache_.reset();
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

Database::~Database() {
    cache_.reset();
    if (db_) sqlite3_close(db_);
}

Statement Database::Prepare(const std::string& sql) {
    auto it = cache_->statements.find(sql);
    if (it == cache_->statements.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                               &stmt, nullptr) != SQLITE_OK)
            Fail("prepare");
        it = cache_->statements.emplace(sql, stmt).first;
    }
    return Statement(*this, it->second);
}

void Database::Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw StorageError("database: " + message);
    }
}

int64_t Database::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Database::Changes() const { return sqlite3_changes(db_); }

int Database::SchemaVersion() const {
    auto lock = Lock();
    sqlite3_stmt* stmt = nullptr;
    int version = 0;
    if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return version;
}

void Database::Fail(const std::string& what) const {
    throw StorageError("database " + what + ": " + sqlite3_errmsg(db_));
}

Transaction::Transaction(Database& db) : db_(db), lock_(db.Lock()) {
    outer_ = sqlite3_get_autocommit(db_.Handle()) != 0;
    if (outer_) db_.Exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (outer_ && !done_) {
        try {
            db_.Exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void Transaction::Commit() {
    if (outer_ && !done_) db_.Exec("COMMIT");
    done_ = true;
}

}  // namespace BrenvoServer::Storage
