/*
 * Stores player accounts and reads them back as UserRecord values. The lookups and the search
 * share one column list and one row reader. Create runs its uniqueness checks and the insert in a
 * single transaction, while the setters each update one field and stamp updated_at.
 */
#include "server/storage/UserStore.h"

#include "server/storage/Database.h"
#include "server/storage/Statement.h"

namespace BrenvoServer::Storage {

namespace {

// ReadUser reads these columns by position, so a change in order or number must be made in both
// places.
const char* const kColumns =
    "id, user_name, display_name, email, phone_number, password_hash, user_level, xp, coin, avatar, sex, "
    "otp_enabled, is_banned, is_activated, created_at, updated_at";

UserRecord ReadUser(const Statement& s) {
    UserRecord u;
    u.id = s.Int(0);
    u.userName = s.Text(1);
    u.displayName = s.Text(2);
    u.email = s.Text(3);
    u.phoneNumber = s.Text(4);
    u.passwordHash = s.Text(5);
    u.userLevel = static_cast<int>(s.Int(6));
    u.xp = static_cast<int>(s.Int(7));
    u.coin = s.Int(8);
    u.avatar = s.Text(9);
    u.sex = static_cast<int>(s.Int(10));
    u.otpEnabled = s.Int(11) != 0;
    u.isBanned = s.Int(12) != 0;
    u.isActivated = s.Int(13) != 0;
    u.createdAt = s.Int(14);
    // Stays empty while the column is NULL; Create does not set it.
    if (!s.IsNull(15)) u.updatedAt = s.Int(15);
    return u;
}

// Absent e-mail and phone keys are stored as NULL because NULLs do not collide under a unique
// constraint, whereas two empty strings would.
std::optional<std::string> OrNull(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// LIKE pattern that matches `text` literally.
std::string EscapeLike(const std::string& text) {
    std::string out;
    for (char c : text) {
        // The backslash is escaped too, since the queries name it as the ESCAPE character. For
        // example, a_b% becomes a\_b\%.
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

// Reports the first clash found, so a user name conflict hides an e-mail one. Empty keys are
// skipped. Create calls this with its transaction open, before the insert and again if the insert
// yields nothing.
std::optional<CreateUserOutcome> UserStore::Taken(const NewUser& user) {
    if (UserNameTaken(user.userName, 0)) return CreateUserOutcome::UserNameExists;
    if (!user.emailKey.empty()) {
        auto s = db_.Prepare("SELECT 1 FROM users WHERE email_key = ?1");
        if (s.Bind(1, user.emailKey).Step()) return CreateUserOutcome::EmailExists;
    }
    if (!user.phoneKey.empty()) {
        auto s = db_.Prepare("SELECT 1 FROM users WHERE phone_key = ?1");
        if (s.Bind(1, user.phoneKey).Step()) return CreateUserOutcome::PhoneNumberExists;
    }
    return std::nullopt;
}

// Sets id only when a row was inserted; on other outcomes the caller's value is untouched.
CreateUserOutcome UserStore::Create(const NewUser& user, int64_t now, int64_t& id) {
    Transaction tx(db_);
    if (const auto taken = Taken(user)) return *taken;
    // On PostgreSQL another process may insert the same name between the checks and this insert: the
    // insert then waits for it, does nothing, and the checks run again on what it committed.
    {  // reset before the commit (SQLite will not commit under a statement still stepping)
        auto s = db_.Prepare(
            "INSERT INTO users (user_name, display_name, email, email_key, phone_number, phone_key, "
            "password_hash, avatar, sex, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
            "ON CONFLICT DO NOTHING RETURNING id");
        s.Bind(1, user.userName).Bind(2, user.displayName).Bind(3, user.email).Bind(4, OrNull(user.emailKey));
        s.Bind(5, user.phoneNumber)
            .Bind(6, OrNull(user.phoneKey))
            .Bind(7, user.passwordHash)
            .Bind(8, user.avatar);
        // RETURNING gives a row only if the insert took place, so no row means a conflict. Taken
        // then names the field, and if it finds none the failure is raised as an error.
        if (!s.Bind(9, user.sex).Bind(10, now).Step()) {
            if (const auto taken = Taken(user)) return *taken;
            throw StorageError("database: the new user conflicts with an account it cannot see");
        }
        id = s.Int(0);
    }
    tx.Commit();
    return CreateUserOutcome::Created;
}

std::optional<UserRecord> UserStore::FindById(int64_t id) {
    auto lock = db_.Lock();
    auto s = db_.Prepare(std::string("SELECT ") + kColumns + " FROM users WHERE id = ?1");
    if (!s.Bind(1, id).Step()) return std::nullopt;
    return ReadUser(s);
}

std::optional<UserRecord> UserStore::FindByUserName(const std::string& userName) {
    auto lock = db_.Lock();
    auto s = db_.Prepare(std::string("SELECT ") + kColumns + " FROM users WHERE user_name = ?1");
    if (!s.Bind(1, userName).Step()) return std::nullopt;
    return ReadUser(s);
}

// The two comparisons in ORDER BY yield true or false, and DESC puts true first. For the fragment
// "an", the name "an" precedes "anna", which precedes "dan". An empty fragment matches every name,
// leaving the other filters and the limit to narrow the result.
std::vector<UserRecord> UserStore::SearchByUserName(const std::string& fragment, int64_t excludeId,
                                                    int limit) {
    auto lock = db_.Lock();
    const std::string escaped = EscapeLike(fragment);
    auto s = db_.Prepare(std::string("SELECT ") + kColumns +
                         " FROM users WHERE user_name LIKE ?1 ESCAPE '\\' AND id <> ?2 AND is_banned = 0"
                         " ORDER BY (user_name = ?3) DESC, (user_name LIKE ?4 ESCAPE '\\') DESC, user_name"
                         " LIMIT ?5");
    // Equality takes the raw fragment, while the LIKE patterns take the escaped one; swapping them
    // would break names containing an underscore.
    s.Bind(1, "%" + escaped + "%").Bind(2, excludeId).Bind(3, fragment).Bind(4, escaped + "%").Bind(5, limit);
    std::vector<UserRecord> users;
    while (s.Step()) users.push_back(ReadUser(s));
    return users;
}

// exceptId leaves one account out of the check, so a player's own current name need not count as
// taken.
bool UserStore::UserNameTaken(const std::string& userName, int64_t exceptId) {
    auto lock = db_.Lock();
    auto s = db_.Prepare("SELECT 1 FROM users WHERE user_name = ?1 AND id <> ?2");
    return s.Bind(1, userName).Bind(2, exceptId).Step();
}

// Does not check first whether the name is free; UserNameTaken answers that. An unknown id changes
// no row and is not reported, which holds for the other setters too.
void UserStore::SetUserName(int64_t id, const std::string& userName, int64_t now) {
    auto lock = db_.Lock();
    db_.Prepare("UPDATE users SET user_name = ?2, updated_at = ?3 WHERE id = ?1")
        .Bind(1, id)
        .Bind(2, userName)
        .Bind(3, now)
        .Run();
}

void UserStore::SetAvatar(int64_t id, const std::string& avatar, int64_t now) {
    auto lock = db_.Lock();
    db_.Prepare("UPDATE users SET avatar = ?2, updated_at = ?3 WHERE id = ?1")
        .Bind(1, id)
        .Bind(2, avatar)
        .Bind(3, now)
        .Run();
}

// Leaves session rows in place. SessionStore::Find reads the flag through its join, so existing
// sessions show the ban at their next lookup.
void UserStore::SetBanned(int64_t id, bool banned, int64_t now) {
    auto lock = db_.Lock();
    db_.Prepare("UPDATE users SET is_banned = ?2, updated_at = ?3 WHERE id = ?1")
        .Bind(1, id)
        .Bind(2, banned ? 1 : 0)
        .Bind(3, now)
        .Run();
}

void UserStore::SetActivated(int64_t id, bool activated, int64_t now) {
    auto lock = db_.Lock();
    db_.Prepare("UPDATE users SET is_activated = ?2, updated_at = ?3 WHERE id = ?1")
        .Bind(1, id)
        .Bind(2, activated ? 1 : 0)
        .Bind(3, now)
        .Run();
}

}  // namespace BrenvoServer::Storage
