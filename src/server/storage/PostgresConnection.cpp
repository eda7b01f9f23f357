// The PostgreSQL engine through libpq: one connection, statements prepared once per connection with
// ?N turned into $N, parameters and results in text form. The schema version is the one row of
// schema_version; migrations of one schema are serialised by an advisory lock.

#include <libpq-fe.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/storage/Connection.h"

namespace BrenvoServer::Storage {

namespace {

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

// "?12" becomes "$12" outside quoted literals and identifiers.
std::string ToDollarParameters(const std::string& sql) {
    // For example, "id = ?1 AND name = '?2'" becomes "id = $1 AND name = '?2'". quote holds the
    // character that opened the current quoted part, or 0 outside one.
    std::string out;
    out.reserve(sql.size());
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            // A doubled quote inside a literal closes it here and opens it again on the next
            // character, so the escape needs no case of its own.
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
            // Only the question mark is replaced; the digits after it are copied by the following
            // rounds.
            out += '$';
            continue;
        }
        out += c;
    }
    return out;
}

// Prefers the message of the failed result and falls back to the connection's, which is all there
// is when no result exists. libpq ends its messages with a newline, so the tail is trimmed.
std::string ErrorOf(PGconn* conn, const PGresult* result) {
    std::string message = result ? PQresultErrorMessage(result) : "";
    if (message.empty()) message = PQerrorMessage(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return message;
}

class PostgresConnection;

// Holds bound values as text and the complete result of one execution. An empty result_ means not
// executed yet, and row_ is the current row, -1 before the first Step.
class PostgresStatement final : public PreparedStatement {
public:
    PostgresStatement(PostgresConnection& owner, std::string name, std::string sql)
        : owner_(owner), name_(std::move(name)), sql_(std::move(sql)) {}

    void BindInt(int index, int64_t value) override { Slot(index) = std::to_string(value); }
    void BindText(int index, std::string_view text) override { Slot(index) = std::string(text); }
    // An empty slot reaches the server as SQL NULL.
    void BindNull(int index) override { Slot(index).reset(); }
    bool Step() override;
    // Booleans arrive as "t" or "f": "t" is caught here, while "f", like the empty text of a NULL,
    // parses to 0. IsNull tells NULL from a real 0.
    int64_t Int(int column) const override {
        const char* text = PQgetvalue(result_.get(), row_, column);
        if (text[0] == 't' && text[1] == 0) return 1;  // a boolean
        return std::strtoll(text, nullptr, 10);
    }
    std::string Text(int column) const override {
        return std::string(PQgetvalue(result_.get(), row_, column),
                           static_cast<size_t>(PQgetlength(result_.get(), row_, column)));
    }
    bool IsNull(int column) const override { return PQgetisnull(result_.get(), row_, column) != 0; }
    // Needed before the statement can run again, because Step executes only while result_ is
    // empty.
    void Reset() override {
        for (auto& p : params_) p.reset();
        result_.reset();
        row_ = -1;
    }

private:
    friend class PostgresConnection;
    std::optional<std::string>& Slot(int index) {
        // Indexes start at 1 as in the SQL; the number of slots is what the server reported in
        // PrepareOnServer.
        if (index < 1 || index > static_cast<int>(params_.size()))
            throw StorageError("database bind: no parameter " + std::to_string(index));
        return params_[static_cast<size_t>(index - 1)];
    }

    PostgresConnection& owner_;
    std::string name_;
    std::string sql_;
    uint64_t generation_ = 0;  // of the connection it was prepared on; 0: not yet
    std::vector<std::optional<std::string>> params_;
    ResultPtr result_{nullptr, &PQclear};
    int row_ = -1;
};

// Owns the libpq connection and its statements. generation_ goes up with each connection set up,
// and a statement whose own number differs is prepared again before use, since prepared statements
// vanish with the server session.
class PostgresConnection final : public Connection {
public:
    explicit PostgresConnection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            const std::string message = conn_ ? ErrorOf(conn_, nullptr) : "out of memory";
            // The destructor does not run when a constructor throws, and libpq wants PQfinish even
            // after a failed attempt.
            PQfinish(conn_);
            conn_ = nullptr;
            throw StorageError("cannot open database " + DescribeLocation(conninfo) + ": " + message);
        }
        Configure();
    }
    ~PostgresConnection() override {
        statements_.clear();
        PQfinish(conn_);
    }

    Dialect Kind() const override { return Dialect::Postgres; }

    // Cached under the original SQL text, so the same text yields the same object, along with
    // whatever is still bound to it. Entries stay until the destructor, so the growing count gives
    // unique names: brenvo_0, brenvo_1 and so on.
    PreparedStatement& Prepare(const std::string& sql) override {
        auto it = statements_.find(sql);
        if (it == statements_.end()) {
            auto stmt = std::make_unique<PostgresStatement>(
                *this, "brenvo_" + std::to_string(statements_.size()), ToDollarParameters(sql));
            PrepareOnServer(*stmt);
            it = statements_.emplace(sql, std::move(stmt)).first;
        }
        return *it->second;
    }

    void Exec(const std::string& sql) override {
        Reconnect();
        // PQexec accepts several statements in one string, which SetSchemaVersion uses; Execute
        // can send just one.
        ResultPtr result(PQexec(conn_, sql.c_str()), &PQclear);
        const auto status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw StorageError("database: " + ErrorOf(conn_, result.get()));
        NoteChanges(result.get());
    }

    int64_t Changes() const override { return changes_; }
    // A lost connection (PQTRANS_UNKNOWN) is in none: Begin() opens it again.
    bool InTransaction() const override {
        const auto status = PQtransactionStatus(conn_);
        // A transaction in error counts too, as it stays open on the server until it is rolled
        // back.
        return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
    }
    void Begin() override { Exec("BEGIN"); }

    int SchemaVersion() override {
        auto& s = Prepare("SELECT COALESCE((SELECT MAX(version) FROM schema_version), 0)");
        const int version = s.Step() ? static_cast<int>(s.Int(0)) : 0;
        // The statement is cached, so without this the next call would step past the old result
        // instead of asking again.
        s.Reset();
        return version;
    }
    void SetSchemaVersion(int version) override {
        Exec("DELETE FROM schema_version; INSERT INTO schema_version (version) VALUES (" +
             std::to_string(version) + ")");
    }
    std::shared_ptr<void> LockSchema() override {
        // Waits until any other session holding the lock for this schema name lets go. The lock
        // belongs to the session, not to a transaction, so it lasts across the migrations'
        // commits.
        Exec("SELECT pg_advisory_lock(hashtext(current_schema()))");
        try {
            Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        } catch (...) {
            Unlock();
            throw;
        }
        // The pointer owns nothing: its deleter only releases the lock, so this connection must
        // outlive it.
        return std::shared_ptr<void>(this, [](PostgresConnection* self) { self->Unlock(); });
    }

    // Executes `stmt` with its bound parameters.
    ResultPtr Execute(PostgresStatement& stmt) {
        Reconnect();
        // After a reconnect generation_ is, say, 2 while the statement still carries 1, so the new
        // session gets it first.
        if (stmt.generation_ != generation_) PrepareOnServer(stmt);
        std::vector<const char*> values;
        values.reserve(stmt.params_.size());
        // These pointers lead into the statement's own strings, which stay unchanged during the
        // call.
        for (const auto& p : stmt.params_) values.push_back(p ? p->c_str() : nullptr);
        ResultPtr result(PQexecPrepared(conn_, stmt.name_.c_str(), static_cast<int>(values.size()),
                                        values.data(), nullptr, nullptr, 0),
                         &PQclear);
        const auto status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw StorageError("database step: " + ErrorOf(conn_, result.get()));
        NoteChanges(result.get());
        return result;
    }

private:
    void Configure() {
        // Without a processor of its own, libpq prints server notices to stderr.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
        if (PQsetClientEncoding(conn_, "UTF8") != 0)
            throw StorageError("database: cannot use UTF-8: " + ErrorOf(conn_, nullptr));
        // The first connection becomes 1, so a statement's initial 0 never matches.
        ++generation_;
    }

    // A connection lost between units of work is opened again; inside a transaction the failure is
    // the caller's to see.
    void Reconnect() {
        // PQstatus reports what libpq last saw and sends nothing to the server.
        if (PQstatus(conn_) == CONNECTION_OK) return;
        PQreset(conn_);
        if (PQstatus(conn_) != CONNECTION_OK)
            throw StorageError("database connection lost: " + ErrorOf(conn_, nullptr));
        Configure();
    }

    void PrepareOnServer(PostgresStatement& stmt) {
        // No parameter types are given, so the server infers each from its place in the SQL.
        ResultPtr prepared(PQprepare(conn_, stmt.name_.c_str(), stmt.sql_.c_str(), 0, nullptr), &PQclear);
        if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
            throw StorageError("database prepare: " + ErrorOf(conn_, prepared.get()));
        // The description is what supplies the number of parameters, and thus of slots to bind.
        ResultPtr described(PQdescribePrepared(conn_, stmt.name_.c_str()), &PQclear);
        if (PQresultStatus(described.get()) != PGRES_COMMAND_OK)
            throw StorageError("database prepare: " + ErrorOf(conn_, described.get()));
        // Prepared again on a new connection, the statement keeps the parameters already bound.
        stmt.params_.resize(static_cast<size_t>(PQnparams(described.get())));
        stmt.generation_ = generation_;
    }

    void NoteChanges(const PGresult* result) {
        // Commands such as BEGIN give an empty string, which counts as 0; for a SELECT it is the
        // number of rows returned.
        const char* tuples = PQcmdTuples(const_cast<PGresult*>(result));
        changes_ = tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
    }

    // Runs as a shared_ptr deleter and inside a catch block, so it must not throw. If the release
    // fails because the connection is gone, the server drops the lock with the session.
    void Unlock() {
        try {
            Exec("SELECT pg_advisory_unlock(hashtext(current_schema()))");
        } catch (...) {
        }
    }

    PGconn* conn_ = nullptr;
    uint64_t generation_ = 0;
    int64_t changes_ = 0;
    std::unordered_map<std::string, std::unique_ptr<PostgresStatement>> statements_;
};

// The first call executes, later ones only move through the stored rows: two rows give true, true,
// false. A command without rows, such as a plain INSERT, gives false at once though it has run.
bool PostgresStatement::Step() {
    if (!result_) {
        result_ = owner_.Execute(*this);
        row_ = -1;
    }
    ++row_;
    return PQresultStatus(result_.get()) == PGRES_TUPLES_OK && row_ < PQntuples(result_.get());
}

}  // namespace

std::unique_ptr<Connection> OpenPostgres(const std::string& conninfo) {
    return std::make_unique<PostgresConnection>(conninfo);
}

// Copies only the listed keywords, so a password in the connection string stays out of error
// messages: "host=db port=5432 password=x" becomes "PostgreSQL host=db port=5432". Other locations
// are returned unchanged.
std::string DescribeLocation(const std::string& location) {
    if (!IsPostgresLocation(location)) return location;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(location.c_str(), &error);
    if (!options) {
        // libpq's parse error may quote part of the string, so it is freed and a fixed text
        // returned.
        PQfreemem(error);
        return "PostgreSQL (unreadable connection string)";
    }
    std::string out = "PostgreSQL";
    for (const PQconninfoOption* o = options; o->keyword; ++o) {
        const std::string keyword = o->keyword;
        if (o->val && *o->val &&
            (keyword == "host" || keyword == "hostaddr" || keyword == "port" || keyword == "dbname" ||
             keyword == "user"))
            out += " " + keyword + "=" + o->val;
    }
    PQconninfoFree(options);
    return out;
}

}  // namespace BrenvoServer::Storage
