/*
 * Fixes the integer values of the private chat's outcomes and message kinds and turns a send
 * outcome into text. Failed is 0 and Success is 1 in all three status enumerations, while message
 * kinds start at 1, so a zero is not a kind.
 */
#pragma once
// Enumerations of the private chat.

#include <string>

namespace Brenvo::Enums {

enum class CreatePrivateChatRoomStatus : int {
    Failed = 0,
    Success = 1,
    YouHaveAPrivateChatWithTarget = 2,
    CurrentUserHaventAccessToSelectedChatRoom = 3,
};

enum class SendMessageStatus : int {
    Failed = 0,
    Success = 1,
    ChatRoomNotFound = 2,
    HaveLimitOnSendMessage = 3
};

enum class SeenMessageStatus : int { Failed = 0, Success = 1 };

enum class MessageType : int { Text = 1, Html = 2, Json = 3 };

inline std::string SendMessageStatusName(SendMessageStatus s) {
    switch (s) {
        case SendMessageStatus::Failed:
            return "Failed";
        case SendMessageStatus::Success:
            return "Success";
        case SendMessageStatus::ChatRoomNotFound:
            return "ChatRoomNotFound";
        case SendMessageStatus::HaveLimitOnSendMessage:
            return "HaveLimitOnSendMessage";
    }
    // A value outside the enumeration comes back as its digits, so 7 gives "7".
    return std::to_string(static_cast<int>(s));
}

}  // namespace Brenvo::Enums
