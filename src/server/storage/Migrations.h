#pragma once
// The versioned schema, one list for both engines. Each migration runs once, in its own transaction, and
// records its number (SQLite: PRAGMA user_version; PostgreSQL: the schema_version table); a database of
// a newer version than this build knows is refused.

#include <string>
#include <vector>

namespace BrenvoServer::Storage {

class Database;

struct Migration {
    int version;
    const char* name;
    const char* sql;          // SQLite
    const char* postgresSql;  // PostgreSQL, or nullptr when `sql` serves both
};

const std::vector<Migration>& SchemaMigrations();
int LatestSchemaVersion();
void ApplyMigrations(Database& db);

}  // namespace BrenvoServer::Storage
