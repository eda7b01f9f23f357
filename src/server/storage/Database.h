#pragma once
// One SQLite connection to the server's database file, with its schema brought up to date on open.
// Every statement is prepared and cached; access is serialised by a recursive lock so that a unit of
// work (a Transaction) can span several stores.

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

struct sqlite3;

namespace BrenvoServer::Storage {

class Statement;

// Every failure of the database is one of these, and each one made is counted (ErrorCount).
class StorageError : public std::runtime_error {
public:
    explicit StorageError(const std::string& what);
};
// StorageErrors made since the process started (the operator's database error count).
uint64_t ErrorCount();

class Database {
public:
    // Opens (creating when missing) the file and applies the pending schema migrations. Throws
    // StorageError when the file cannot be opened or was written by a newer schema.
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(mutex_); }

    // The statement stays cached for the life of the connection; the caller must hold Lock().
    Statement Prepare(const std::string& sql);
    // Runs fixed SQL that takes no parameters (schema, pragmas).
    void Exec(const std::string& sql);

    int64_t LastInsertId() const;
    int Changes() const;
    int SchemaVersion() const;
    sqlite3* Handle() const { return db_; }
    [[noreturn]] void Fail(const std::string& what) const;

private:
    class StatementCache;
    sqlite3* db_ = nullptr;
    mutable std::recursive_mutex mutex_;
    std::unique_ptr<StatementCache> cache_;
};

// BEGIN IMMEDIATE on construction, ROLLBACK unless Commit() was called. Inside another transaction it
// joins the outer one, so stores can wrap their own work and still be composed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Database& db_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool outer_ = false;
    bool done_ = false;
};

}  // namespace BrenvoServer::Storage
