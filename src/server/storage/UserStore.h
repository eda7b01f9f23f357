#pragma once
// Player accounts: identity, profile fields, the coin balance (changed only through CoinLedger) and the
// account state flags.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace BrenvoServer::Storage {

class Database;

struct UserRecord {
    int64_t id = 0;
    std::string userName;
    std::string displayName;
    std::string email;
    std::string phoneNumber;
    std::string passwordHash;
    int userLevel = 1;
    int xp = 0;
    int64_t coin = 0;
    std::string avatar;
    int sex = 0;
    bool otpEnabled = false;
    bool isBanned = false;
    bool isActivated = true;
    int64_t createdAt = 0;
    std::optional<int64_t> updatedAt;
};

struct NewUser {
    std::string userName;
    std::string displayName;
    std::string email;        // "" when not given
    std::string emailKey;     // normalised form for uniqueness, "" when not given
    std::string phoneNumber;  // "" when not given
    std::string phoneKey;     // normalised form for uniqueness, "" when not given
    std::string passwordHash;
    std::string avatar;
    int sex = 0;
};

enum class CreateUserOutcome { Created, UserNameExists, EmailExists, PhoneNumberExists };

class UserStore {
public:
    explicit UserStore(Database& db) : db_(db) {}

    // Checks the three unique fields in the order user name, e-mail, phone, inside one transaction.
    CreateUserOutcome Create(const NewUser& user, int64_t now, int64_t& id);
    std::optional<UserRecord> FindById(int64_t id);
    std::optional<UserRecord> FindByUserName(const std::string& userName);
    // Accounts whose user name contains `fragment` (case-insensitive), banned ones left out, best
    // matches first: exact, then prefix, then the rest by name.
    std::vector<UserRecord> SearchByUserName(const std::string& fragment, int64_t excludeId, int limit);
    bool UserNameTaken(const std::string& userName, int64_t exceptId);
    void SetUserName(int64_t id, const std::string& userName, int64_t now);
    void SetAvatar(int64_t id, const std::string& avatar, int64_t now);
    void SetBanned(int64_t id, bool banned, int64_t now);
    void SetActivated(int64_t id, bool activated, int64_t now);

private:
    // Which of the name, e-mail address and phone number another account already has.
    std::optional<CreateUserOutcome> Taken(const NewUser& user);
    Database& db_;
};

}  // namespace BrenvoServer::Storage
