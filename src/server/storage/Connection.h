#pragma once
// What Database needs of one connection to one kind of database engine. Database owns a Connection and
// hands out Statements over its cached prepared statements; nothing outside this folder sees these.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "server/storage/Database.h"

namespace BrenvoServer::Storage {

// One prepared statement, cached by its connection. Parameters are 1-based, columns 0-based.
class PreparedStatement {
public:
    virtual ~PreparedStatement() = default;
    virtual void BindInt(int index, int64_t value) = 0;
    virtual void BindText(int index, std::string_view text) = 0;
    virtual void BindNull(int index) = 0;
    virtual bool Step() = 0;
    virtual int64_t Int(int column) const = 0;
    virtual std::string Text(int column) const = 0;
    virtual bool IsNull(int column) const = 0;
    // Back to unbound and not started, ready for the next use.
    virtual void Reset() = 0;
};

class Connection {
public:
    virtual ~Connection() = default;
    virtual Dialect Kind() const = 0;
    // Owned by the connection; the same SQL gives the same object.
    virtual PreparedStatement& Prepare(const std::string& sql) = 0;
    virtual void Exec(const std::string& sql) = 0;
    virtual int64_t Changes() const = 0;
    virtual bool InTransaction() const = 0;
    virtual void Begin() = 0;
    virtual int SchemaVersion() = 0;
    // Inside the migration's transaction.
    virtual void SetSchemaVersion(int version) = 0;
    // Keeps other processes from migrating at the same time, until the returned object goes.
    virtual std::shared_ptr<void> LockSchema() = 0;
};

std::unique_ptr<Connection> OpenSqlite(const std::string& path);
std::unique_ptr<Connection> OpenPostgres(const std::string& conninfo);

}  // namespace BrenvoServer::Storage
