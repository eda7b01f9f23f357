#pragma once
// Private chat rooms of two players, their messages, and how far each member has read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace BrenvoServer::Storage {

class Database;

struct ChatRoomSummary {
    int64_t id = 0;
    int64_t createdAt = 0;
    int64_t otherId = 0;  // the other member
    int64_t otherJoinedAt = 0;
    int unseenCount = 0;  // messages of the other member after the caller's last seen one
};

struct ChatMessage {
    int64_t id = 0;
    int64_t roomId = 0;
    int64_t senderId = 0;
    int type = 1;
    std::string content;
    int64_t sentAt = 0;
};

class MessengerStore {
public:
    explicit MessengerStore(Database& db) : db_(db) {}

    // The room of the pair, or nothing.
    std::optional<int64_t> RoomBetween(int64_t a, int64_t b);
    // A new room with both as members; nothing when the pair has one already.
    std::optional<int64_t> CreateRoom(int64_t a, int64_t b, int64_t now);
    // The other member of a room that `userId` belongs to; nothing for a room that does not exist or
    // that `userId` is not a member of.
    std::optional<int64_t> OtherMember(int64_t roomId, int64_t userId);
    // The caller's rooms, the one with the latest message (or creation) first.
    std::vector<ChatRoomSummary> RoomsOf(int64_t userId);
    int UnseenTotal(int64_t userId);

    int64_t AddMessage(const ChatMessage& message);
    // Page 1 is the newest `pageSize` messages, page 2 the ones before them, ...; `ascending` orders the
    // page oldest first.
    std::vector<ChatMessage> Page(int64_t roomId, int page, int pageSize, bool ascending);
    // Marks every message of the room up to now seen by `userId`.
    void SeenAll(int64_t roomId, int64_t userId);
    // Messages `userId` sent since `since` (for the send limit).
    int SentSince(int64_t userId, int64_t since);
    int64_t MessageCount(int64_t roomId);

private:
    Database& db_;
};

}  // namespace BrenvoServer::Storage
