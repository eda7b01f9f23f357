#pragma once
// What the operator console reads and changes in the server's database: its own accounts, sessions and
// audit log, and the players' records as moderation sees them. Answers are JSON documents shaped for the
// console's pages; every statement is prepared, and every change that spans tables runs in one
// transaction.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace BrenvoServer::Storage {
class Database;
}

namespace BrenvoServer::Console {

enum class Role { Viewer = 1, Moderator = 2, Admin = 3 };

std::optional<Role> ParseRole(const std::string& text);
const char* RoleName(Role role);

struct ConsoleUser {
    int64_t id = 0;
    std::string name;
    Role role = Role::Viewer;
    std::string passwordHash;
};

struct ConsoleSession {
    int64_t userId = 0;
    std::string userName;
    Role role = Role::Viewer;
    std::string csrf;
    int64_t expiresAt = 0;
};

// One change made from the console, as the audit log keeps it.
struct AuditEntry {
    std::string consoleUser, action, target, detail, address;
};

class ConsoleStore {
public:
    explicit ConsoleStore(Storage::Database& db) : db_(db) {}

    // False when the name is taken.
    bool AddUser(const std::string& name, Role role, const std::string& passwordHash, int64_t now);
    std::optional<ConsoleUser> FindUser(const std::string& name);

    // A new session; answers the token (kept only as its hash) and fills `csrf`.
    std::string OpenSession(int64_t userId, const std::string& address, int64_t now, int64_t lifetimeMs,
                            std::string& csrf);
    std::optional<ConsoleSession> FindSession(const std::string& token, int64_t now);
    void CloseSession(const std::string& token);

    void Audit(const AuditEntry& entry, int64_t now);
    nlohmann::json AuditLog(int limit);

    // Players by id (a number) or by a fragment of their name, banned ones included.
    nlohmann::json SearchPlayers(const std::string& query, int limit);
    // Everything the player's page shows; nothing for an unknown id.
    std::optional<nlohmann::json> PlayerPage(int64_t id);
    // All the player's records, for an export; nothing for an unknown id.
    std::optional<nlohmann::json> PlayerExport(int64_t id);
    // Names of the accounts (those not found are left out).
    nlohmann::json Names(const std::vector<int64_t>& ids);

    // False for an unknown or already deleted account.
    bool SetBan(int64_t id, bool banned, const std::string& reason, const std::string& by, int64_t now);
    // Removes the account's personal data: its name, contacts, password, meta values, friends, chats,
    // reports, suggestions and sessions. The row stays under a placeholder name, banned, so that the coin
    // ledger keeps its entries without saying whose they were.
    bool DeletePlayer(int64_t id, int64_t now);

    // Open reports first (newest first), then the latest resolved ones; with the chat between the two
    // players around each report's time.
    nlohmann::json Reports(int limit);
    // False for an unknown or already resolved report. `targetId` is filled for a ban from the queue.
    bool ResolveReport(int64_t reportId, const std::string& by, int64_t now, int64_t* targetId = nullptr);

    // Suggested and missing words not yet decided, grouped by word with their counts, most asked first.
    nlohmann::json PendingWords(int limit);
    void DecideWords(const std::vector<std::string>& words, bool accepted, const std::string& by,
                     int64_t now);

    // The newest published list: its version and words (nothing when none is published).
    struct PublishedList {
        std::string version;
        std::vector<std::string> words;
    };
    std::optional<PublishedList> CurrentList();

private:
    Storage::Database& db_;
};

}  // namespace BrenvoServer::Console
