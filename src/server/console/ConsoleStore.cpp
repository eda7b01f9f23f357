/*
 * Keeps the console's accounts, sessions and audit trail in the database, and reads and changes
 * players, reports and words for the console. The methods share only db_: those that check a row
 * and then change it open a Transaction, whose work counts once Commit is reached, and the others
 * hold db_.Lock() while their statements run. A sign-in goes from FindUser, which hands out the
 * stored password hash, to OpenSession, and later requests go through FindSession. Listings come
 * back as ready JSON, and PlayerExport builds on the JSON of PlayerPage. SetBan and DeletePlayer
 * recognise an already deleted account by the same test.
 */
#include "server/console/ConsoleStore.h"

#include <nlohmann/json.hpp>

#include "server/storage/Crypto.h"
#include "server/storage/Database.h"
#include "server/storage/Statement.h"

namespace BrenvoServer::Console {

using nlohmann::json;
using Storage::Statement;

// Matches the exact lower-case names, so "Admin" gives no role. These texts are what AddUser
// stores through RoleName, so a new role has to be added to both functions, or its accounts and
// sessions will not be found.
std::optional<Role> ParseRole(const std::string& text) {
    if (text == "admin") return Role::Admin;
    if (text == "moderator") return Role::Moderator;
    if (text == "viewer") return Role::Viewer;
    return std::nullopt;
}

// Gives the text stored in console_users. Viewer leaves the switch to reach the last return, so a
// value outside the enum also ends up as "viewer" and not as a role with more rights.
const char* RoleName(Role role) {
    switch (role) {
        case Role::Admin:
            return "admin";
        case Role::Moderator:
            return "moderator";
        case Role::Viewer:
            break;
    }
    return "viewer";
}

namespace {

// The column order is a contract with UserRow, which reads by position. A column added in the
// middle shifts the indexes after it.
constexpr const char* kUserColumns =
    "id, user_name, display_name, email, phone_number, user_level, xp, coin, avatar, sex, is_banned, "
    "is_activated, created_at, updated_at";

// Expects a statement that selects kUserColumns first and stands on a row. The flags become JSON
// booleans, and a NULL updated_at becomes JSON null, so that it can be told from a time of 0. The
// password hash is not among the columns, so it reaches neither the search results nor the player
// page.
json UserRow(const Statement& s) {
    return {{"id", s.Int(0)},           {"userName", s.Text(1)},
            {"displayName", s.Text(2)}, {"email", s.Text(3)},
            {"phoneNumber", s.Text(4)}, {"level", s.Int(5)},
            {"xp", s.Int(6)},           {"coin", s.Int(7)},
            {"avatar", s.Text(8)},      {"sex", s.Int(9)},
            {"banned", s.Int(10) != 0}, {"activated", s.Int(11) != 0},
            {"createdAt", s.Int(12)},   {"updatedAt", s.IsNull(13) ? json() : json(s.Int(13))}};
}

// A deleted account keeps its row under this name (see DeletePlayer).
std::string PlaceholderName(int64_t id) { return "deleted-" + std::to_string(id); }

}  // namespace

// Returns false and writes nothing when the name is taken. The caller passes a finished hash: the
// text is stored as it comes.
bool ConsoleStore::AddUser(const std::string& name, Role role, const std::string& passwordHash, int64_t now) {
    Storage::Transaction tx(db_);
    {
        // The inner block ends this SELECT's statement before the insert and the commit. Check and
        // insert share one transaction, so they stand or fall together.
        auto s = db_.Prepare("SELECT 1 FROM console_users WHERE name = ?1");
        if (s.Bind(1, name).Step()) return false;
    }
    db_.Prepare("INSERT INTO console_users (name, role, password_hash, created_at) VALUES (?1, ?2, ?3, ?4)")
        .Bind(1, name)
        .Bind(2, RoleName(role))
        .Bind(3, passwordHash)
        .Bind(4, now)
        .Run();
    tx.Commit();
    return true;
}

// Finds an account by its exact name and returns its password hash for the caller to check;
// nothing is verified here.
std::optional<ConsoleUser> ConsoleStore::FindUser(const std::string& name) {
    auto lock = db_.Lock();
    auto s = db_.Prepare("SELECT id, name, role, password_hash FROM console_users WHERE name = ?1");
    if (!s.Bind(1, name).Step()) return std::nullopt;
    const auto role = ParseRole(s.Text(2));
    // A role text that ParseRole does not know makes the account count as absent, so it gets no
    // default rights.
    if (!role) return std::nullopt;
    return ConsoleUser{s.Int(0), s.Text(1), *role, s.Text(3)};
}

// Returns the session token and sets csrf to a second, independent one. The table gets only the
// token's SHA-256, so the plain token exists just in the return value and cannot be read back
// later. Other sessions of the same user stay open.
std::string ConsoleStore::OpenSession(int64_t userId, const std::string& address, int64_t now,
                                      int64_t lifetimeMs, std::string& csrf) {
    const std::string token = Storage::RandomToken();
    csrf = Storage::RandomToken();
    auto lock = db_.Lock();
    // Expired rows are cleared here, when someone signs in, and not by FindSession. With now 1000
    // and a lifetime of 500, the session expires at 1500: FindSession accepts it at 1499 and
    // refuses it at 1500, when this delete would also remove it.
    db_.Prepare("DELETE FROM console_sessions WHERE expires_at <= ?1").Bind(1, now).Run();
    db_.Prepare(
           "INSERT INTO console_sessions (token_hash, user_id, csrf, address, created_at, expires_at) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .Bind(1, Storage::Sha256Hex(token))
        .Bind(2, userId)
        .Bind(3, csrf)
        .Bind(4, address)
        .Bind(5, now)
        .Bind(6, now + lifetimeMs)
        .Run();
    return token;
}

// Looks the session up by the hash of the token, as OpenSession stored it. The role comes from
// console_users through the join and not from the session row, so a changed role applies from the
// next lookup. The expiry is returned but not extended.
std::optional<ConsoleSession> ConsoleStore::FindSession(const std::string& token, int64_t now) {
    // Text that does not have the form of a token is turned away before any hashing or database
    // work.
    if (!Storage::IsTokenText(token)) return std::nullopt;
    auto lock = db_.Lock();
    auto s = db_.Prepare(
        "SELECT s.user_id, u.name, u.role, s.csrf, s.expires_at FROM console_sessions s JOIN console_users u "
        "ON u.id = s.user_id WHERE s.token_hash = ?1 AND s.expires_at > ?2");
    if (!s.Bind(1, Storage::Sha256Hex(token)).Bind(2, now).Step()) return std::nullopt;
    const auto role = ParseRole(s.Text(2));
    if (!role) return std::nullopt;
    return ConsoleSession{s.Int(0), s.Text(1), *role, s.Text(3), s.Int(4)};
}

// Ends one session. A malformed or unknown token deletes nothing and is not reported, so closing
// twice does no harm.
void ConsoleStore::CloseSession(const std::string& token) {
    if (!Storage::IsTokenText(token)) return;
    auto lock = db_.Lock();
    db_.Prepare("DELETE FROM console_sessions WHERE token_hash = ?1")
        .Bind(1, Storage::Sha256Hex(token))
        .Run();
}

// Appends one entry. No other method of this class calls it, so the caller has to record its own
// actions, including those that came back false if they matter.
void ConsoleStore::Audit(const AuditEntry& e, int64_t now) {
    auto lock = db_.Lock();
    db_.Prepare(
           "INSERT INTO console_audit (at, console_user, action, target, detail, address) VALUES (?1, ?2, "
           "?3, "
           "?4, ?5, ?6)")
        .Bind(1, now)
        .Bind(2, e.consoleUser)
        .Bind(3, e.action)
        .Bind(4, e.target)
        .Bind(5, e.detail)
        .Bind(6, e.address)
        .Run();
}

// Newest first. Sorting by id and not by time keeps entries with the same timestamp in the order
// they were written.
json ConsoleStore::AuditLog(int limit) {
    auto lock = db_.Lock();
    auto s = db_.Prepare(
        "SELECT at, console_user, action, target, detail, address FROM console_audit ORDER BY id DESC LIMIT "
        "?1");
    s.Bind(1, limit);
    json out = json::array();
    while (s.Step())
        out.push_back({{"at", s.Int(0)},
                       {"user", s.Text(1)},
                       {"action", s.Text(2)},
                       {"target", s.Text(3)},
                       {"detail", s.Text(4)},
                       {"address", s.Text(5)}});
    return out;
}

// Looks for the query as an id and as part of a user name, ignoring case. The query "42" gives
// player 42 first, then players with 42 in their name. The id match is added outside the LIMIT, so
// the array can hold one row more than limit.
json ConsoleStore::SearchPlayers(const std::string& query, int limit) {
    auto lock = db_.Lock();
    json out = json::array();
    // At most 18 digits: 999999999999999999 still fits in int64_t, so std::stoll below cannot
    // throw. A longer run of digits is searched as a name only.
    const bool numeric =
        !query.empty() && query.size() <= 18 && query.find_first_not_of("0123456789") == std::string::npos;
    if (numeric) {
        auto s = db_.Prepare(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?1");
        if (s.Bind(1, static_cast<int64_t>(std::stoll(query))).Step()) out.push_back(UserRow(s));
    }
    // instr() on lower-cased text instead of LIKE, so that % and _ in the query are plain characters.
    auto s = db_.Prepare(std::string("SELECT ") + kUserColumns +
                         db_.Pick(" FROM users WHERE instr(lower(user_name), lower(?1)) > 0 ORDER BY "
                                  "lower(user_name) = lower(?1) DESC, id LIMIT ?2",
                                  " FROM users WHERE strpos(lower(user_name::text), lower(?1)) > 0 ORDER BY "
                                  "lower(user_name::text) = lower(?1) DESC, id LIMIT ?2"));
    // The comparison in ORDER BY sorts the full-name match ahead of partial ones, so it survives
    // the LIMIT; the rest follow by id. The two texts given to Pick are the same query for SQLite
    // (instr) and PostgreSQL (strpos), and both take these two parameters.
    s.Bind(1, query).Bind(2, limit);
    while (s.Step()) {
        json row = UserRow(s);
        // Keeps a player whose id and name both match from appearing twice. If no id matched,
        // out[0] is the first name match, and no later row has its id, so nothing is lost.
        if (numeric && !out.empty() && out[0]["id"] == row["id"]) continue;
        out.push_back(std::move(row));
    }
    return out;
}

// Maps ids to user names, with the ids as text because JSON object keys are strings. An unknown id
// is left out, a repeated one writes the same key again, and an empty list gives {}. It runs one
// query per id, so keep the list short.
json ConsoleStore::Names(const std::vector<int64_t>& ids) {
    auto lock = db_.Lock();
    json out = json::object();
    for (const int64_t id : ids) {
        auto s = db_.Prepare("SELECT user_name FROM users WHERE id = ?1");
        if (s.Bind(1, id).Step()) out[std::to_string(id)] = s.Text(0);
    }
    return out;
}

// Collects one player's data from several tables under a single lock. Returns nullopt only when
// the users row is missing; a deleted account still has its row and therefore a page.
std::optional<json> ConsoleStore::PlayerPage(int64_t id) {
    auto lock = db_.Lock();
    json page;
    {
        auto s = db_.Prepare(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?1");
        if (!s.Bind(1, id).Step()) return std::nullopt;
        page["profile"] = UserRow(s);
    }
    {
        auto s = db_.Prepare("SELECT reason, banned_by, banned_at FROM player_bans WHERE user_id = ?1");
        // JSON null when there is no ban record. This can differ from the profile's banned flag:
        // DeletePlayer sets the flag and removes the record.
        page["ban"] =
            s.Bind(1, id).Step() ? json{{"reason", s.Text(0)}, {"by", s.Text(1)}, {"at", s.Int(2)}} : json();
    }
    {
        auto s = db_.Prepare("SELECT wins, losses FROM player_stats WHERE user_id = ?1");
        // A player without a stats row is shown with zeros, so the reader of the page always finds
        // both numbers.
        page["stats"] = s.Bind(1, id).Step() ? json{{"wins", s.Int(0)}, {"losses", s.Int(1)}}
                                             : json{{"wins", 0}, {"losses", 0}};
    }
    // This and the lists below are set to an empty array first, so a player without rows gets []
    // and the key is never absent.
    page["meta"] = json::array();
    {
        auto s = db_.Prepare("SELECT key, value, updated_at FROM meta WHERE user_id = ?1 ORDER BY key");
        s.Bind(1, id);
        while (s.Step())
            page["meta"].push_back({{"key", s.Text(0)}, {"value", s.Text(1)}, {"updatedAt", s.Int(2)}});
    }
    // Newest first and cut at 200 entries, which is enough for a page; PlayerExport replaces this
    // list with the whole ledger.
    page["ledger"] = json::array();
    {
        auto s = db_.Prepare(
            "SELECT amount, reason, balance_after, created_at FROM coin_ledger WHERE user_id = ?1 ORDER BY "
            "id "
            "DESC LIMIT 200");
        s.Bind(1, id);
        while (s.Step())
            page["ledger"].push_back(
                {{"amount", s.Int(0)}, {"reason", s.Text(1)}, {"balance", s.Int(2)}, {"at", s.Int(3)}});
    }
    page["friends"] = json::array();
    {
        auto s = db_.Prepare(
            "SELECT u.id, u.user_name, f.created_at FROM friendships f JOIN users u ON u.id = f.friend_id "
            "WHERE f.user_id = ?1 ORDER BY f.created_at");
        s.Bind(1, id);
        while (s.Step())
            page["friends"].push_back({{"id", s.Int(0)}, {"userName", s.Text(1)}, {"since", s.Int(2)}});
    }
    // Reports against this player, not those the player filed. A resolved_at of 0 marks an open
    // report, the same convention that Reports and ResolveReport use.
    page["reports"] = json::array();
    {
        auto s = db_.Prepare(
            "SELECT r.id, r.reporter_id, u.user_name, r.description, r.created_at, r.resolved_at FROM "
            "reports r "
            "JOIN users u ON u.id = r.reporter_id WHERE r.target_id = ?1 ORDER BY r.id DESC");
        s.Bind(1, id);
        while (s.Step())
            page["reports"].push_back({{"id", s.Int(0)},
                                       {"reporterId", s.Int(1)},
                                       {"reporter", s.Text(2)},
                                       {"text", s.Text(3)},
                                       {"at", s.Int(4)},
                                       {"resolved", s.Int(5) != 0}});
    }
    return page;
}

// Takes the player page and adds what the page omits. The lock is held over the whole export so
// that its parts belong together; PlayerPage takes it again inside, so db_.Lock() has to allow
// nesting on one thread.
std::optional<json> ConsoleStore::PlayerExport(int64_t id) {
    auto lock = db_.Lock();
    auto page = PlayerPage(id);
    if (!page) return std::nullopt;
    // A reference into page, so the additions below go straight into the value returned at the
    // end.
    json& out = *page;
    // Drops the page's 200 newest entries and reads the ledger again without a limit, oldest
    // first.
    out["ledger"] = json::array();
    {
        auto s = db_.Prepare(
            "SELECT amount, reason, balance_after, created_at FROM coin_ledger WHERE user_id = ?1 ORDER BY "
            "id");
        s.Bind(1, id);
        while (s.Step())
            out["ledger"].push_back(
                {{"amount", s.Int(0)}, {"reason", s.Text(1)}, {"balance", s.Int(2)}, {"at", s.Int(3)}});
    }
    out["reportsFiled"] = json::array();
    {
        auto s = db_.Prepare(
            "SELECT target_id, description, created_at FROM reports WHERE reporter_id = ?1 ORDER BY id");
        s.Bind(1, id);
        while (s.Step())
            out["reportsFiled"].push_back({{"targetId", s.Int(0)}, {"text", s.Text(1)}, {"at", s.Int(2)}});
    }
    out["wordSuggestions"] = json::array();
    {
        auto s = db_.Prepare("SELECT word, created_at FROM word_suggestions WHERE user_id = ?1 ORDER BY id");
        s.Bind(1, id);
        while (s.Step()) out["wordSuggestions"].push_back({{"word", s.Text(0)}, {"at", s.Int(1)}});
    }
    // Holds only messages this player wrote; the other side of a conversation is not exported.
    out["messagesSent"] = json::array();
    {
        auto s = db_.Prepare(
            "SELECT room_id, type, content, sent_at FROM chat_messages WHERE sender_id = ?1 ORDER BY id");
        s.Bind(1, id);
        while (s.Step())
            out["messagesSent"].push_back(
                {{"room", s.Int(0)}, {"type", s.Int(1)}, {"content", s.Text(2)}, {"at", s.Int(3)}});
    }
    // Describes the devices and times of the player's sessions. No token or hash column is
    // selected, so the export cannot be used to sign in.
    out["sessions"] = json::array();
    {
        auto s = db_.Prepare(
            "SELECT device_name, device_type, created_at, expires_at, last_address FROM sessions WHERE "
            "user_id = ?1 ORDER BY id");
        s.Bind(1, id);
        while (s.Step())
            out["sessions"].push_back({{"deviceName", s.Text(0)},
                                       {"deviceType", s.Int(1)},
                                       {"createdAt", s.Int(2)},
                                       {"expiresAt", s.Int(3)},
                                       {"lastAddress", s.Text(4)}});
    }
    return page;
}

// Bans or unbans and returns false for an unknown or deleted player. The flag in users and the
// record in player_bans change in one transaction, so they cannot disagree halfway. For an unban,
// reason and by are not stored.
bool ConsoleStore::SetBan(int64_t id, bool banned, const std::string& reason, const std::string& by,
                          int64_t now) {
    Storage::Transaction tx(db_);
    {
        auto s = db_.Prepare("SELECT user_name, password_hash FROM users WHERE id = ?1");
        // A deleted account is known by both its placeholder name and its empty password hash. The
        // name alone would not do, as it is ordinary text that another account row could hold.
        // Without this test, an unban would clear the flag DeletePlayer set.
        if (!s.Bind(1, id).Step() || (s.Text(0) == PlaceholderName(id) && s.Text(1).empty())) return false;
    }
    db_.Prepare("UPDATE users SET is_banned = ?2, updated_at = ?3 WHERE id = ?1")
        .Bind(1, id)
        .Bind(2, banned ? 1 : 0)
        .Bind(3, now)
        .Run();
    // Runs for a ban too: the old record goes before the new one is inserted, so banning again
    // replaces the reason, the name and the time, and leaves one row per player.
    db_.Prepare("DELETE FROM player_bans WHERE user_id = ?1").Bind(1, id).Run();
    if (banned)
        db_.Prepare("INSERT INTO player_bans (user_id, reason, banned_by, banned_at) VALUES (?1, ?2, ?3, ?4)")
            .Bind(1, id)
            .Bind(2, reason)
            .Bind(3, by)
            .Bind(4, now)
            .Run();
    tx.Commit();
    return true;
}

// Removes the player's data but keeps the users row, emptied and renamed. The id, level, xp, coin
// and creation time stay, and coin_ledger is not touched. A second call returns false, because the
// row then passes the deleted-account test.
bool ConsoleStore::DeletePlayer(int64_t id, int64_t now) {
    Storage::Transaction tx(db_);
    {
        auto s = db_.Prepare("SELECT user_name, password_hash FROM users WHERE id = ?1");
        if (!s.Bind(1, id).Step() || (s.Text(0) == PlaceholderName(id) && s.Text(1).empty())) return false;
    }
    // The order matters for chat: messages and members are found through chat_rooms, so the rooms
    // must go last, or the subqueries would match nothing and leave those rows behind. Whole
    // conversations go, including what the other player wrote. Tables that name two players are
    // matched on both columns, and the single bound ?1 serves every use in a statement.
    for (const char* sql : {
             "DELETE FROM sessions WHERE user_id = ?1",
             "DELETE FROM meta WHERE user_id = ?1",
             "DELETE FROM player_stats WHERE user_id = ?1",
             "DELETE FROM reports WHERE reporter_id = ?1 OR target_id = ?1",
             "DELETE FROM word_suggestions WHERE user_id = ?1",
             "DELETE FROM friend_requests WHERE applicant_id = ?1 OR target_id = ?1",
             "DELETE FROM friendships WHERE user_id = ?1 OR friend_id = ?1",
             "DELETE FROM blocks WHERE blocker_id = ?1 OR blocked_id = ?1",
             "DELETE FROM chat_messages WHERE room_id IN (SELECT id FROM chat_rooms WHERE first_id = ?1 OR "
             "second_id = ?1)",
             "DELETE FROM chat_members WHERE room_id IN (SELECT id FROM chat_rooms WHERE first_id = ?1 OR "
             "second_id = ?1)",
             "DELETE FROM chat_rooms WHERE first_id = ?1 OR second_id = ?1",
             "DELETE FROM player_bans WHERE user_id = ?1",
         })
        db_.Prepare(sql).Bind(1, id).Run();
    // Player 7 becomes "deleted-7" with an empty password hash, the pair that SetBan and
    // DeletePlayer test for; change one side and the other must follow. The lookup keys become
    // NULL and not '', since NULLs do not collide under a unique index while equal empty texts
    // would.
    db_.Prepare(
           "UPDATE users SET user_name = ?2, display_name = '', email = '', email_key = NULL, phone_number = "
           "'', phone_key = NULL, password_hash = '', avatar = '', sex = 0, otp_enabled = 0, is_banned = 1, "
           "is_activated = 0, updated_at = ?3 WHERE id = ?1")
        .Bind(1, id)
        .Bind(2, PlaceholderName(id))
        .Bind(3, now)
        .Run();
    tx.Commit();
    return true;
}

// Lists open reports before resolved ones, newest first within each group, so the limit cuts off
// old resolved reports first. Each report then gets its chat excerpt from a query of its own, so
// the cost grows with limit.
json ConsoleStore::Reports(int limit) {
    auto lock = db_.Lock();
    json out = json::array();
    auto s = db_.Prepare(
        "SELECT r.id, r.reporter_id, a.user_name, r.target_id, b.user_name, r.description, r.created_at, "
        "r.resolved_at, r.resolved_by FROM reports r JOIN users a ON a.id = r.reporter_id JOIN users b ON "
        "b.id = r.target_id ORDER BY (r.resolved_at = 0) DESC, r.id DESC LIMIT ?1");
    s.Bind(1, limit);
    while (s.Step())
        out.push_back({{"id", s.Int(0)},
                       {"reporterId", s.Int(1)},
                       {"reporter", s.Text(2)},
                       {"targetId", s.Int(3)},
                       {"target", s.Text(4)},
                       {"text", s.Text(5)},
                       {"at", s.Int(6)},
                       {"resolvedAt", s.Int(7)},
                       {"resolvedBy", s.Text(8)}});
    // The conversation between the two around the report: the last messages before it and a few after.
    for (json& report : out) {
        // The SELECT takes up to 10 messages at or before the report and up to 5 after it. The
        // first half sorts downwards to get the latest ten, and the outer ORDER BY puts everything
        // back in id order. One half uses <= and the other >, so no message appears twice under
        // UNION ALL.
        const int64_t a = report["reporterId"], b = report["targetId"], at = report["at"];
        json chat = json::array();
        auto m = db_.Prepare(
            "SELECT * FROM (SELECT m.id, m.sender_id, m.content, m.sent_at FROM chat_messages m JOIN "
            "chat_rooms "
            "c ON c.id = m.room_id WHERE c.first_id = ?1 AND c.second_id = ?2 AND m.sent_at <= ?3 ORDER BY "
            "m.id DESC LIMIT 10) before_report UNION ALL SELECT * FROM (SELECT m.id, m.sender_id, m.content, "
            "m.sent_at FROM chat_messages m JOIN chat_rooms c ON c.id = m.room_id WHERE c.first_id = ?1 AND "
            "c.second_id = ?2 AND m.sent_at > ?3 ORDER BY m.id LIMIT 5) after_report ORDER BY 1");
        // The room is looked up with the lower id as first_id. For reporter 9 and target 4 this
        // binds 4 and 9, the same as when 4 reports 9; binding them as reporter and target would
        // miss the room in one of the two cases.
        m.Bind(1, std::min(a, b)).Bind(2, std::max(a, b)).Bind(3, at);
        while (m.Step()) chat.push_back({{"senderId", m.Int(1)}, {"content", m.Text(2)}, {"at", m.Int(3)}});
        report["chat"] = std::move(chat);
    }
    return out;
}

// Closes an open report. An unknown or already resolved one returns false, so the first
// moderator's name and time are kept. Pass a now other than 0, because 0 means open.
bool ConsoleStore::ResolveReport(int64_t reportId, const std::string& by, int64_t now, int64_t* targetId) {
    Storage::Transaction tx(db_);
    {
        auto s = db_.Prepare("SELECT target_id FROM reports WHERE id = ?1 AND resolved_at = 0");
        if (!s.Bind(1, reportId).Step()) return false;
        // Set only when an open report was found; on false the caller's variable is unchanged.
        // Null is accepted when the target is not needed.
        if (targetId) *targetId = s.Int(0);
    }
    db_.Prepare("UPDATE reports SET resolved_at = ?2, resolved_by = ?3 WHERE id = ?1")
        .Bind(1, reportId)
        .Bind(2, now)
        .Bind(3, by)
        .Run();
    tx.Commit();
    return true;
}

// Ranks words by suggestions plus missing-word reports. A word suggested 3 times and reported
// missing 4 times scores 7 and comes before one suggested 5 times; ties go alphabetically. UNION
// ALL keeps both sources' rows so that the sums can join them. Words with a decision, accepted or
// rejected, are left out, as are words in current_words.
json ConsoleStore::PendingWords(int limit) {
    auto lock = db_.Lock();
    json out = json::array();
    auto s = db_.Prepare(
        "SELECT word, SUM(suggested), SUM(missing) FROM (SELECT word, COUNT(*) AS suggested, 0 AS missing "
        "FROM "
        "word_suggestions GROUP BY word UNION ALL SELECT word, 0, report_count FROM missing_words) asked "
        "WHERE "
        "word NOT IN (SELECT word FROM word_decisions) AND word NOT IN (SELECT word FROM current_words) "
        "GROUP "
        "BY word ORDER BY SUM(suggested) + SUM(missing) DESC, word LIMIT ?1");
    s.Bind(1, limit);
    while (s.Step()) out.push_back({{"word", s.Text(0)}, {"suggested", s.Int(1)}, {"missing", s.Int(2)}});
    return out;
}

// Records one verdict for the whole batch in one transaction, so a failure part way does not leave
// half of it decided. Accepting only writes the decision; current_words and word_lists are not
// changed here.
void ConsoleStore::DecideWords(const std::vector<std::string>& words, bool accepted, const std::string& by,
                               int64_t now) {
    Storage::Transaction tx(db_);
    for (const std::string& word : words) {
        // Removing the earlier row lets a later verdict replace it, and a word given twice in the
        // batch still ends with one row.
        db_.Prepare("DELETE FROM word_decisions WHERE word = ?1").Bind(1, word).Run();
        db_.Prepare(
               "INSERT INTO word_decisions (word, accepted, decided_by, decided_at) VALUES (?1, ?2, ?3, ?4)")
            .Bind(1, word)
            .Bind(2, accepted ? 1 : 0)
            .Bind(3, by)
            .Bind(4, now)
            .Run();
    }
    tx.Commit();
}

// Returns the list with the highest id, or nullopt when none has been stored.
std::optional<ConsoleStore::PublishedList> ConsoleStore::CurrentList() {
    auto lock = db_.Lock();
    auto s = db_.Prepare("SELECT version, words_json FROM word_lists ORDER BY id DESC LIMIT 1");
    if (!s.Step()) return std::nullopt;
    PublishedList list;
    list.version = s.Text(0);
    // Parsing with exceptions off gives a discarded value for broken JSON, which is not an array.
    // The caller then gets the version with no words, so an empty list does not prove that an
    // empty one was stored. Entries that are not strings are skipped.
    const json words = json::parse(s.Text(1), nullptr, false);
    if (words.is_array())
        for (const auto& w : words)
            if (w.is_string()) list.words.push_back(w.get<std::string>());
    return list;
}

}  // namespace BrenvoServer::Console
