#pragma once
// One connection to the server's database, with its schema brought up to date on open: a SQLite file,
// or a PostgreSQL database that several service processes can share. Every statement is prepared and
// cached; access is serialised by a recursive lock so that a unit of work (a Transaction) can span
// several stores. Statements are written once for both engines: numbered parameters (?1), RETURNING
// for new ids, ON CONFLICT for upserts; where the engines differ the store picks a text by Kind().

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace BrenvoServer::Storage {

class Statement;
class Connection;

// Every failure of the database is one of these, and each one made is counted (ErrorCount).
class StorageError : public std::runtime_error {
public:
    explicit StorageError(const std::string& what);
};
// StorageErrors made since the process started (the operator's database error count).
uint64_t ErrorCount();

enum class Dialect { Sqlite, Postgres };

// True for a PostgreSQL connection string: a postgresql:// or postgres:// URI, or key=value pairs
// ("host=... dbname=..."); anything else names a SQLite file.
bool IsPostgresLocation(const std::string& location);
// The location without its password, for messages and logs.
std::string DescribeLocation(const std::string& location);

// Runs fixed SQL on a database without bringing its schema up to date (set-up scripts, tests).
void RunSql(const std::string& location, const std::string& sql);

class Database {
public:
    // Opens (creating a SQLite file when missing) and applies the pending schema migrations. Throws
    // StorageError when the database cannot be opened or was written by a newer schema.
    explicit Database(const std::string& location);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(mutex_); }

    // The statement stays cached for the life of the connection; the caller must hold Lock().
    Statement Prepare(const std::string& sql);
    // Runs fixed SQL that takes no parameters (schema, pragmas).
    void Exec(const std::string& sql);

    Dialect Kind() const;
    const char* Pick(const char* sqlite, const char* postgres) const {
        return Kind() == Dialect::Sqlite ? sqlite : postgres;
    }
    // Rows changed by the last statement run.
    int64_t Changes() const;
    int SchemaVersion() const;
    Connection& Backend() const { return *connection_; }

private:
    std::unique_ptr<Connection> connection_;
    mutable std::recursive_mutex mutex_;
};

// Starts a transaction on construction (SQLite: BEGIN IMMEDIATE, which takes the file's write lock;
// PostgreSQL: BEGIN at READ COMMITTED, where each store locks what it changes by its UPDATE), ROLLBACK
// unless Commit() was called. Inside another transaction it joins the outer one, so stores can wrap
// their own work and still be composed.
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
