#pragma once
// The versioned schema. Each migration runs once, in its own transaction, and records its number in
// PRAGMA user_version; a database of a newer version than this build knows is refused.

#include <string>
#include <vector>

namespace BrenvoServer::Storage {

class Database;

struct Migration {
    int version;
    const char* name;
    const char* sql;
};

const std::vector<Migration>& SchemaMigrations();
int LatestSchemaVersion();
void ApplyMigrations(Database& db);

}  // namespace BrenvoServer::Storage
