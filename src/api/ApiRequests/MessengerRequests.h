#pragma once
// Private chat at the web service: rooms between two players, their messages, unread counts, marking a
// room read and sending. Failures answer a failure value and write the standard lines; only a body that
// is not JSON (or of the wrong shape) raises InvalidResponseError to the caller.

#include <cstdint>
#include <string>
#include <vector>

#include "api/Enums/MessengerEnums.h"
#include "api/Enums/OrderByMode.h"
#include "api/Models/ChatModels.h"
#include "engine/Task.h"

namespace Brenvo::ApiRequests {

class MessengerRequests {
public:
    static Engine::Task<int> GetCountOfAllOfNoSeenMessages();
    static Engine::Task<std::vector<Models::PrivateChatRoom>> GetPrivateChatRooms();
    // The room with that player; 0 (or less) when there is none, -1 when the request failed.
    static Engine::Task<int64_t> GetChatRoomIdWithAnotherUser(int64_t targetUserId);
    static Engine::Task<Enums::CreatePrivateChatRoomStatus> CreatePrivateRoom(int64_t targetUserId);
    static Engine::Task<Enums::SeenMessageStatus> SeenAllMessagesInRoom(int64_t chatRoomId);
    static Engine::Task<Enums::SendMessageStatus> SendMessage(int64_t chatRoomId, Enums::MessageType type,
                                                              std::string content);
    // Page 1 is the room's newest page; the web service sets the page size.
    static Engine::Task<std::vector<Models::ChatRoomMessage>> GetChatRoomMessages(int64_t chatRoomId,
                                                                                  int page,
                                                                                  Enums::OrderByMode orderBy);
};

}  // namespace Brenvo::ApiRequests
