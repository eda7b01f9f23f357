/*
 * Holds chat data as plain values filled by static FromJson functions. A PrivateChatRoom embeds a
 * ChatRoomMember, and a ChatRoomMessage embeds its MessageSender. The initializers matter, because
 * they are what remains when an answer omits a member or sends null.
 */
#pragma once
// The records of the private chat: rooms, their members, messages and their senders.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "api/Enums/MessengerEnums.h"
#include "api/Models/Timestamp.h"

namespace Brenvo::Models {

class ChatRoomMember {
public:
    int64_t MemberId = 0;
    std::string UserName;
    std::string DisplayName;
    std::string Avatar;
    Timestamp JoinedAt = MinTimestamp();
    static ChatRoomMember FromJson(const nlohmann::json& j);
};

class PrivateChatRoom {
public:
    int64_t Id = 0;
    ChatRoomMember Member;  // the other participant
    int NoSeenMessagesCount = 0;
    Timestamp CreatedAt = MinTimestamp();
    static PrivateChatRoom FromJson(const nlohmann::json& j);
};

class MessageSender {
public:
    int64_t Id = 0;
    std::string UserName;
    std::string DisplayName;
    std::string Avatar;
    // Taken from the answer as sent, not worked out by comparing Id.
    bool IsMe = false;
    static MessageSender FromJson(const nlohmann::json& j);
};

class ChatRoomMessage {
public:
    int64_t Id = 0;
    // Can hold a number without an enumerator, as FromJson casts it unchecked.
    Enums::MessageType Type = Enums::MessageType::Text;
    std::string Content;
    MessageSender Sender;
    Timestamp SentAt = MinTimestamp();
    static ChatRoomMessage FromJson(const nlohmann::json& j);
};

}  // namespace Brenvo::Models
