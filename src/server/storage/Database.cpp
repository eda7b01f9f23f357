/*
 * Opens a SQLite or PostgreSQL connection according to the form of the location, migrates its
 * schema and forwards statements to it. Prepare, Exec and Changes take no lock, so callers hold
 * Lock() or a Transaction around them. Of nested Transactions, only the outermost sends BEGIN,
 * COMMIT or ROLLBACK.
 */
#include "server/storage/Database.h"

#include <cctype>

#include "server/storage/Connection.h"
#include "server/storage/Migrations.h"
#include "server/storage/Statement.h"

namespace BrenvoServer::Storage {

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

bool IsPostgresLocation(const std::string& location) {
    if (StartsWith(location, "postgresql://") || StartsWith(location, "postgres://")) return true;
    // key=value form: a keyword of letters and underscores, then "=".
    size_t i = 0;
    while (i < location.size() && std::isspace(static_cast<unsigned char>(location[i]))) ++i;
    // For "host=db" the scan stops at '=' and the result is true; for "data/game.db" it stops at
    // '/' and the result is false.
    const size_t start = i;
    while (i < location.size() &&
           (std::islower(static_cast<unsigned char>(location[i])) || location[i] == '_'))
        ++i;
    if (i == start) return false;
    while (i < location.size() && std::isspace(static_cast<unsigned char>(location[i]))) ++i;
    return i < location.size() && location[i] == '=';
}

void RunSql(const std::string& location, const std::string& sql) {
    auto connection = IsPostgresLocation(location) ? OpenPostgres(location) : OpenSqlite(location);
    connection->Exec(sql);
}

Database::Database(const std::string& location)
    : connection_(IsPostgresLocation(location) ? OpenPostgres(location) : OpenSqlite(location)) {
    ApplyMigrations(*this);
}

Database::~Database() = default;

Statement Database::Prepare(const std::string& sql) { return Statement(connection_->Prepare(sql)); }
void Database::Exec(const std::string& sql) { connection_->Exec(sql); }
Dialect Database::Kind() const { return connection_->Kind(); }
int64_t Database::Changes() const { return connection_->Changes(); }

int Database::SchemaVersion() const {
    auto lock = Lock();
    return connection_->SchemaVersion();
}

Transaction::Transaction(Database& db) : db_(db), lock_(db.Lock()) {
    // Read only once the lock is held, or another thread's open transaction could be mistaken for
    // an outer one.
    outer_ = !db_.Backend().InTransaction();
    if (outer_) db_.Backend().Begin();
}

Transaction::~Transaction() {
    // An inner Transaction dropped without Commit undoes nothing; its changes stand or fall with
    // the outer one.
    if (outer_ && !done_) {
        try {
            db_.Exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void Transaction::Commit() {
    // If COMMIT throws, done_ is still false and the destructor tries a ROLLBACK.
    if (outer_ && !done_) db_.Exec("COMMIT");
    done_ = true;
}

}  // namespace BrenvoServer::Storage
