/*
 * Keeps private two-player rooms, their messages and each member's reading position in SQL tables.
 * A room is one chat_rooms row, with the smaller user id first, plus a chat_members row for each
 * player. Message ids serve as the clock: last_seen_id is compared with them to count unseen
 * messages, and SeenAll moves it up to the newest one. Callers get a room id from CreateRoom or
 * RoomBetween and pass it on; OtherMember tells whether a user belongs to the room, which
 * AddMessage, Page and MessageCount do not check.
 */
#include "server/storage/MessengerStore.h"

#include <algorithm>

#include "server/storage/Database.h"
#include "server/storage/Statement.h"

namespace BrenvoServer::Storage {

namespace {

// Needs a statement that ends in RETURNING id, so that column 0 of its result row is the new id.
int64_t InsertReturningId(Statement& insert) {
    if (!insert.Step()) throw StorageError("database: the insert gave no id");
    return insert.Int(0);
}

}  // namespace

std::optional<int64_t> MessengerStore::RoomBetween(int64_t a, int64_t b) {
    auto lock = db_.Lock();
    auto s = db_.Prepare("SELECT id FROM chat_rooms WHERE first_id = ?1 AND second_id = ?2");
    // Pairs are stored smaller id first, so (9, 4) and (4, 9) both look for first_id 4 and
    // second_id 9.
    if (!s.Bind(1, std::min(a, b)).Bind(2, std::max(a, b)).Step()) return std::nullopt;
    return s.Int(0);
}

std::optional<int64_t> MessengerStore::CreateRoom(int64_t a, int64_t b, int64_t now) {
    Transaction tx(db_);
    // Checked in the same transaction as the inserts and before any write, so leaving here has
    // nothing to undo.
    if (RoomBetween(a, b)) return std::nullopt;
    const int64_t id = InsertReturningId(
        db_.Prepare(
               "INSERT INTO chat_rooms (first_id, second_id, created_at) VALUES (?1, ?2, ?3) RETURNING id")
            .Bind(1, std::min(a, b))
            .Bind(2, std::max(a, b))
            .Bind(3, now));
    // The two ids must differ: the same id twice would break the (room_id, user_id) primary key.
    for (const int64_t member : {a, b})
        db_.Prepare("INSERT INTO chat_members (room_id, user_id, joined_at) VALUES (?1, ?2, ?3)")
            .Bind(1, id)
            .Bind(2, member)
            .Bind(3, now)
            .Run();
    tx.Commit();
    return id;
}

// m is the caller's own membership and o the other one in that room; without a row for the caller
// the join is empty.
std::optional<int64_t> MessengerStore::OtherMember(int64_t roomId, int64_t userId) {
    auto lock = db_.Lock();
    auto s = db_.Prepare(
        "SELECT o.user_id FROM chat_members m JOIN chat_members o ON o.room_id = m.room_id AND o.user_id <> "
        "m.user_id "
        "WHERE m.room_id = ?1 AND m.user_id = ?2");
    if (!s.Bind(1, roomId).Bind(2, userId).Step()) return std::nullopt;
    return s.Int(0);
}

// Rooms sort by their newest message id, and a room without messages counts as 0. If rooms 4, 7
// and 9 have newest ids 120, 0 and 300, the order is 9, 4, 7.
std::vector<ChatRoomSummary> MessengerStore::RoomsOf(int64_t userId) {
    auto lock = db_.Lock();
    auto s = db_.Prepare(
        "SELECT r.id, r.created_at, o.user_id, o.joined_at, "
        "(SELECT COUNT(*) FROM chat_messages x WHERE x.room_id = r.id AND x.id > m.last_seen_id "
        " AND x.sender_id <> m.user_id), "
        "COALESCE((SELECT MAX(x.id) FROM chat_messages x WHERE x.room_id = r.id), 0) AS last_id "
        "FROM chat_members m JOIN chat_rooms r ON r.id = m.room_id "
        "JOIN chat_members o ON o.room_id = r.id AND o.user_id <> m.user_id "
        "WHERE m.user_id = ?1 ORDER BY last_id DESC, r.id DESC");
    s.Bind(1, userId);
    std::vector<ChatRoomSummary> out;
    while (s.Step()) out.push_back({s.Int(0), s.Int(1), s.Int(2), s.Int(3), static_cast<int>(s.Int(4))});
    return out;
}

int MessengerStore::UnseenTotal(int64_t userId) {
    auto lock = db_.Lock();
    auto s = db_.Prepare(
        "SELECT COUNT(*) FROM chat_members m JOIN chat_messages x ON x.room_id = m.room_id "
        "WHERE m.user_id = ?1 AND x.id > m.last_seen_id AND x.sender_id <> ?1");
    s.Bind(1, userId).Step();
    return static_cast<int>(s.Int(0));
}

// The id in the passed message is ignored; the database assigns one and it is returned.
int64_t MessengerStore::AddMessage(const ChatMessage& message) {
    auto lock = db_.Lock();
    return InsertReturningId(
        db_.Prepare("INSERT INTO chat_messages (room_id, sender_id, type, content, sent_at) "
                    "VALUES (?1, ?2, ?3, ?4, ?5) RETURNING id")
            .Bind(1, message.roomId)
            .Bind(2, message.senderId)
            .Bind(3, message.type)
            .Bind(4, message.content)
            .Bind(5, message.sentAt));
}

std::vector<ChatMessage> MessengerStore::Page(int64_t roomId, int page, int pageSize, bool ascending) {
    auto lock = db_.Lock();
    auto s = db_.Prepare(
        "SELECT id, room_id, sender_id, type, content, sent_at FROM chat_messages WHERE room_id = ?1 "
        "ORDER BY id DESC LIMIT ?2 OFFSET ?3");
    // Page 3 of size 20 skips 40 rows. The cast comes first so that the product is computed in 64
    // bits.
    s.Bind(1, roomId).Bind(2, pageSize).Bind(3, static_cast<int64_t>(page - 1) * pageSize);
    std::vector<ChatMessage> out;
    while (s.Step())
        out.push_back({s.Int(0), s.Int(1), s.Int(2), static_cast<int>(s.Int(3)), s.Text(4), s.Int(5)});
    // The query has to sort newest first for LIMIT to pick the right page, so only the finished
    // page is turned round.
    if (ascending) std::reverse(out.begin(), out.end());
    return out;
}

void MessengerStore::SeenAll(int64_t roomId, int64_t userId) {
    auto lock = db_.Lock();
    db_.Prepare(
           "UPDATE chat_members SET last_seen_id = "
           "COALESCE((SELECT MAX(id) FROM chat_messages WHERE room_id = ?1), 0) WHERE room_id = ?1 AND "
           "user_id = ?2")
        .Bind(1, roomId)
        .Bind(2, userId)
        .Run();
}

int MessengerStore::SentSince(int64_t userId, int64_t since) {
    auto lock = db_.Lock();
    auto s = db_.Prepare("SELECT COUNT(*) FROM chat_messages WHERE sender_id = ?1 AND sent_at > ?2");
    s.Bind(1, userId).Bind(2, since).Step();
    return static_cast<int>(s.Int(0));
}

int64_t MessengerStore::MessageCount(int64_t roomId) {
    auto lock = db_.Lock();
    auto s = db_.Prepare("SELECT COUNT(*) FROM chat_messages WHERE room_id = ?1");
    s.Bind(1, roomId).Step();
    return s.Int(0);
}

}  // namespace BrenvoServer::Storage
