/*
 * Turns private chat operations into requests and their answers into counts, ids, records or
 * statuses. On failure the reading methods fall back to a plain value (0, -1 or an empty list),
 * while creating, sending and marking as seen give a status. Where a refusal has a status of its
 * own, the record is read and compared first and only the remaining failures are logged; elsewhere
 * StandardFailure does both steps.
 */
#include "api/ApiRequests/MessengerRequests.h"

#include "api/ApiRequests/SocialCalls.h"
#include "api/GameConfig.h"
#include "api/Library/Extensions/RestClientExtensions.h"

namespace Brenvo::ApiRequests {

using namespace detail;
using Enums::ApiResult;
using Enums::CreatePrivateChatRoomStatus;
using Enums::SeenMessageStatus;
using Enums::SendMessageStatus;
using Library::Extensions::RestClientExtensions;
using nlohmann::ordered_json;

// The result 0 stands for no unread messages, for an answer without "count" and for a failed
// request alike; only the failed request leaves log lines.
Engine::Task<int> MessengerRequests::GetCountOfAllOfNoSeenMessages() {
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r =
        co_await RestClientExtensions::GetAsync(client, RestRequest("/api/Messenger/chatRooms/noSeenCount"));
    if (r.IsSuccessful()) co_return static_cast<int>(IntMember(SuccessObject(r), "count"));
    StandardFailure("GetCountOfAllOfNoSeenMessages", r);
    co_return 0;
}

Engine::Task<std::vector<Models::PrivateChatRoom>> MessengerRequests::GetPrivateChatRooms() {
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r =
        co_await RestClientExtensions::GetAsync(client, RestRequest("/api/Messenger/chatRooms/pv/list"));
    if (r.IsSuccessful()) co_return SuccessArray<Models::PrivateChatRoom>(r);
    StandardFailure("GetPrivateChatRooms", r);
    // An empty list, not an empty optional as in the friends requests, so the caller cannot tell a
    // failure from a player without rooms.
    co_return std::vector<Models::PrivateChatRoom>{};
}

Engine::Task<int64_t> MessengerRequests::GetChatRoomIdWithAnotherUser(int64_t targetUserId) {
    const auto client = GameConfig::GetApiClient(true);
    ordered_json body;
    body["targetUserId"] = targetUserId;
    const RestResponse r = co_await RestClientExtensions::PostAsync(
        client, JsonRequest("/api/Messenger/chatRooms/chatRoom/checkHaveChat", body));
    // An answer without "id" gives 0 through IntMember, which stays apart from the -1 of a failed
    // request.
    if (r.IsSuccessful()) co_return IntMember(SuccessObject(r), "id");
    StandardFailure("GetChatRoomIdWithAnotherUser", r);
    co_return int64_t{-1};
}

// Gives only a status. The id of the room has to be asked for afterwards, for instance with
// GetChatRoomIdWithAnotherUser.
Engine::Task<CreatePrivateChatRoomStatus> MessengerRequests::CreatePrivateRoom(int64_t targetUserId) {
    const auto client = GameConfig::GetApiClient(true);
    ordered_json body;
    body["targetUserId"] = targetUserId;
    const RestResponse r = co_await RestClientExtensions::PostAsync(
        client, JsonRequest("/api/Messenger/chatRooms/pv/create", body));
    if (r.IsSuccessful()) co_return CreatePrivateChatRoomStatus::Success;
    const auto error = ReadError(r);
    // The record is absent for an empty body, so it is tested before its code is read. The two
    // refusals compared here return before the log call.
    if (error && error->ResultCode == ApiResult::YouHaveAPrivateChatWithTarget)
        co_return CreatePrivateChatRoomStatus::YouHaveAPrivateChatWithTarget;
    if (error && error->ResultCode == ApiResult::CurrentUserHaventAccessToSelectedChatRoom)
        co_return CreatePrivateChatRoomStatus::CurrentUserHaventAccessToSelectedChatRoom;
    LogStandardFailure("CreatePrivateRoom", r, error);
    co_return CreatePrivateChatRoomStatus::Failed;
}

Engine::Task<SeenMessageStatus> MessengerRequests::SeenAllMessagesInRoom(int64_t chatRoomId) {
    const auto client = GameConfig::GetApiClient(true);
    ordered_json body;
    body["chatRoomId"] = chatRoomId;
    const RestResponse r =
        co_await RestClientExtensions::PutAsync(client, JsonRequest("/api/Messenger/messages/seenAll", body));
    if (r.IsSuccessful()) co_return SeenMessageStatus::Success;
    // No result code is mapped here, so the reason for a Failed is found only in the log.
    StandardFailure("SeenAllMessagesInRoom", r);
    co_return SeenMessageStatus::Failed;
}

// The text is taken by value, so the task owns its copy and the caller's string may go away while
// the request is under way.
Engine::Task<SendMessageStatus> MessengerRequests::SendMessage(int64_t chatRoomId, Enums::MessageType type,
                                                               std::string content) {
    const auto client = GameConfig::GetApiClient(true);
    ordered_json body;
    body["chatRoomId"] = chatRoomId;
    // The service gets the number of the message type, so the values of MessageType must not be
    // rearranged.
    body["type"] = static_cast<int>(type);
    body["content"] = content;
    const RestResponse r =
        co_await RestClientExtensions::PostAsync(client, JsonRequest("/api/Messenger/messages/send", body));
    if (r.IsSuccessful()) co_return SendMessageStatus::Success;
    const auto error = ReadError(r);
    if (error && error->ResultCode == ApiResult::ChatRoomNotFound)
        co_return SendMessageStatus::ChatRoomNotFound;
    if (error && error->ResultCode == ApiResult::HaveLimitOnSendMessage)
        co_return SendMessageStatus::HaveLimitOnSendMessage;
    // Reached without a record as well as with an unmapped code; LogStandardFailure picks the
    // lines that fit.
    LogStandardFailure("SendMessage", r, error);
    co_return SendMessageStatus::Failed;
}

Engine::Task<std::vector<Models::ChatRoomMessage>> MessengerRequests::GetChatRoomMessages(
    int64_t chatRoomId, int page, Enums::OrderByMode orderBy) {
    const auto client = GameConfig::GetApiClient(true);
    // Room 42, page 1 and an order of value 0 give ".../chatRoom/42?page=1&order=0". The parts are
    // numbers, so they need no escaping.
    const RestResponse r = co_await RestClientExtensions::GetAsync(
        client, RestRequest("/api/Messenger/messages/get/chatRoom/" + std::to_string(chatRoomId) + "?page=" +
                            std::to_string(page) + "&order=" + std::to_string(static_cast<int>(orderBy))));
    if (r.IsSuccessful()) co_return SuccessArray<Models::ChatRoomMessage>(r);
    StandardFailure("GetChatRoomMessages", r);
    // Looks the same as a page without messages, so a caller that loads pages until one is empty
    // also stops at a failure.
    co_return std::vector<Models::ChatRoomMessage>{};
}

}  // namespace Brenvo::ApiRequests
