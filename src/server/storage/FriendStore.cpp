/*
 * Keeps friend requests, friendships and blocks in the database. A friendship is two rows, one for
 * each direction, which Answer adds and RemoveFriendship deletes together; a request is one row
 * that goes away once answered, whichever the answer. Methods that change several rows wrap them
 * in a Transaction, and as nested ones join the outer, Block can call RemoveFriendship within its
 * own. Send does not look at blocks, so a caller that wants them respected asks HasBlocked first.
 */
#include "server/storage/FriendStore.h"

#include <openssl/rand.h>

#include <cctype>

#include "server/storage/Database.h"
#include "server/storage/Statement.h"

namespace BrenvoServer::Storage {

namespace {

constexpr size_t kGuidLength = 36;
// The groups have 8, 4, 4, 4 and 12 digits, so the hyphens sit at 8, 8+5=13, 13+5=18 and 18+5=23.
bool IsHyphenPosition(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

std::string FriendStore::NewGuid() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw StorageError("no random bytes for a request id");
    // Only the high four bits are replaced: 0xB7 becomes 0x47, so the third group always starts
    // with 4.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    // Only the top two bits are replaced: 0xE5 becomes 0xA5, so the fourth group starts with 8, 9,
    // a or b.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 1
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(kGuidLength);
    for (size_t i = 0; i < sizeof bytes; ++i) {
        // Counts bytes, not characters: four bytes give the first 8 digits, and the hyphens land
        // where IsHyphenPosition expects them.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 0x0F];
    }
    return out;
}

// Gives the lower-case form NewGuid writes. Answer and FindRequest compare ids as they are passed,
// so text from outside should go through here first. The version and variant digits are not
// checked.
std::optional<std::string> FriendStore::NormaliseGuid(const std::string& text) {
    if (text.size() != kGuidLength) return std::nullopt;
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        if (IsHyphenPosition(i)) {
            if (out[i] != '-') return std::nullopt;
        } else {
            if (!std::isxdigit(static_cast<unsigned char>(out[i]))) return std::nullopt;
            out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
        }
    }
    return out;
}

SendRequestOutcome FriendStore::Send(int64_t applicantId, int64_t targetId, int64_t now, FriendRequest& out) {
    Transaction tx(db_);
    if (AreFriends(applicantId, targetId)) return SendRequestOutcome::AlreadyFriends;
    {
        // Looks in both directions. If 7 has asked 9, then Send(7, 9) gives AlreadyAsked and
        // Send(9, 7) gives TargetAskedFirst.
        auto existing = db_.Prepare(
            "SELECT applicant_id FROM friend_requests WHERE (applicant_id = ?1 AND target_id = ?2) "
            "OR (applicant_id = ?2 AND target_id = ?1)");
        if (existing.Bind(1, applicantId).Bind(2, targetId).Step())
            return existing.Int(0) == applicantId ? SendRequestOutcome::AlreadyAsked
                                                  : SendRequestOutcome::TargetAskedFirst;
    }
    // out is filled on this path only, so it means something only after Sent.
    out = FriendRequest{NewGuid(), applicantId, targetId, now};
    db_.Prepare(
           "INSERT INTO friend_requests (id, applicant_id, target_id, created_at) VALUES (?1, ?2, ?3, ?4)")
        .Bind(1, out.id)
        .Bind(2, applicantId)
        .Bind(3, targetId)
        .Bind(4, now)
        .Run();
    tx.Commit();
    return SendRequestOutcome::Sent;
}

AnswerOutcome FriendStore::Answer(const std::string& requestId, int64_t targetId, bool accept, int64_t now) {
    Transaction tx(db_);
    int64_t applicantId = 0;
    {
        // Matching the target as well lets only the person asked answer. For anyone else, the
        // applicant included, the result is NotFound, the same as for an unknown id.
        auto find = db_.Prepare("SELECT applicant_id FROM friend_requests WHERE id = ?1 AND target_id = ?2");
        if (!find.Bind(1, requestId).Bind(2, targetId).Step()) return AnswerOutcome::NotFound;
        applicantId = find.Int(0);
    }
    // A refused request is deleted too; if the row stayed, Send would keep giving AlreadyAsked.
    db_.Prepare("DELETE FROM friend_requests WHERE id = ?1").Bind(1, requestId).Run();
    if (accept) {
        // If the row already exists it is left alone and keeps its first created_at.
        auto add = [&](int64_t a, int64_t b) {
            db_.Prepare(
                   "INSERT INTO friendships (user_id, friend_id, created_at) VALUES (?1, ?2, ?3) "
                   "ON CONFLICT DO NOTHING")
                .Bind(1, a)
                .Bind(2, b)
                .Bind(3, now)
                .Run();
        };
        add(applicantId, targetId);
        add(targetId, applicantId);
    }
    // If an insert above throws, this is not reached and the rollback brings the deleted request
    // back.
    tx.Commit();
    return AnswerOutcome::Done;
}

std::optional<FriendRequest> FriendStore::FindRequest(const std::string& requestId) {
    auto lock = db_.Lock();
    auto s = db_.Prepare("SELECT id, applicant_id, target_id, created_at FROM friend_requests WHERE id = ?1");
    if (!s.Bind(1, requestId).Step()) return std::nullopt;
    return FriendRequest{s.Text(0), s.Int(1), s.Int(2), s.Int(3)};
}

// The query must take one parameter and select id, applicant_id, target_id and created_at in that
// order, since the columns are read by position.
std::vector<FriendRequest> FriendStore::Requests(const char* sql, int64_t id) {
    auto lock = db_.Lock();
    auto s = db_.Prepare(sql);
    s.Bind(1, id);
    std::vector<FriendRequest> out;
    while (s.Step()) out.push_back({s.Text(0), s.Int(1), s.Int(2), s.Int(3)});
    return out;
}

std::vector<FriendRequest> FriendStore::PendingFor(int64_t targetId) {
    return Requests(
        "SELECT id, applicant_id, target_id, created_at FROM friend_requests WHERE target_id = ?1 "
        "ORDER BY created_at, id",
        targetId);
}

std::vector<FriendRequest> FriendStore::SentBy(int64_t applicantId) {
    return Requests(
        "SELECT id, applicant_id, target_id, created_at FROM friend_requests WHERE applicant_id = ?1 "
        "ORDER BY created_at, id",
        applicantId);
}

// One direction is enough to ask, because both rows are written and deleted together.
bool FriendStore::AreFriends(int64_t a, int64_t b) {
    auto lock = db_.Lock();
    return db_.Prepare("SELECT 1 FROM friendships WHERE user_id = ?1 AND friend_id = ?2")
        .Bind(1, a)
        .Bind(2, b)
        .Step();
}

std::vector<int64_t> FriendStore::FriendsOf(int64_t userId) {
    auto lock = db_.Lock();
    auto s =
        db_.Prepare("SELECT friend_id FROM friendships WHERE user_id = ?1 ORDER BY created_at, friend_id");
    s.Bind(1, userId);
    std::vector<int64_t> out;
    while (s.Step()) out.push_back(s.Int(0));
    return out;
}

void FriendStore::RemoveFriendship(int64_t a, int64_t b) {
    Transaction tx(db_);
    db_.Prepare(
           "DELETE FROM friendships WHERE (user_id = ?1 AND friend_id = ?2) OR (user_id = ?2 AND friend_id = "
           "?1)")
        .Bind(1, a)
        .Bind(2, b)
        .Run();
    tx.Commit();
}

void FriendStore::Block(int64_t blockerId, int64_t blockedId, int64_t now) {
    Transaction tx(db_);
    // Blocking someone again keeps the first block's time, but the friendship and requests are
    // still cleared below.
    db_.Prepare(
           "INSERT INTO blocks (blocker_id, blocked_id, created_at) VALUES (?1, ?2, ?3) ON CONFLICT DO "
           "NOTHING")
        .Bind(1, blockerId)
        .Bind(2, blockedId)
        .Bind(3, now)
        .Run();
    // The Commit inside only marks the inner Transaction as done; nothing is final until the one
    // at the end of Block.
    RemoveFriendship(blockerId, blockedId);
    db_.Prepare(
           "DELETE FROM friend_requests WHERE (applicant_id = ?1 AND target_id = ?2) "
           "OR (applicant_id = ?2 AND target_id = ?1)")
        .Bind(1, blockerId)
        .Bind(2, blockedId)
        .Run();
    tx.Commit();
}

// Removes the block alone; the friendship and requests that Block deleted do not come back.
void FriendStore::Unblock(int64_t blockerId, int64_t blockedId) {
    auto lock = db_.Lock();
    db_.Prepare("DELETE FROM blocks WHERE blocker_id = ?1 AND blocked_id = ?2")
        .Bind(1, blockerId)
        .Bind(2, blockedId)
        .Run();
}

// Asks one direction only: if 1 has blocked 2, HasBlocked(2, 1) can still be false, so a caller
// who cares about either must ask twice.
bool FriendStore::HasBlocked(int64_t blockerId, int64_t blockedId) {
    auto lock = db_.Lock();
    return db_.Prepare("SELECT 1 FROM blocks WHERE blocker_id = ?1 AND blocked_id = ?2")
        .Bind(1, blockerId)
        .Bind(2, blockedId)
        .Step();
}

}  // namespace BrenvoServer::Storage
