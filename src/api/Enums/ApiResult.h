#pragma once
// The result codes that the web service puts into "ResultCode" of a failed answer. The hundreds group
// them: 1xx accounts and meta, 2xx friends, 3xx logins and connections, 4xx messenger.

#include <optional>
#include <string>

namespace Brenvo::Enums {

enum class ApiResult : int {
    Failed = -1,
    EmailExists = 100,
    InvalidPhoneNumber = 101,
    UserNameExists = 102,
    PhoneNumberExists = 103,
    UserNotFound = 104,
    InvalidLogin = 105,
    YouAreAlreadyLoggedIn = 106,
    UserAccountWasBanned = 107,
    UserAccountIsDisable = 108,
    InvalidHeaders = 109,
    MetaKeyExists = 110,
    MetaKeyNotFound = 111,
    FailedToAccessUser = 112,
    AddFriendRequestExists = 201,
    YouBlockedTargetUser = 202,
    UserWasBlockedYou = 203,
    AddFriendRequestNotFound = 204,
    YourLoginInformationWasLoggedOut = 301,
    YourLoginInformationIsOffline = 302,
    YourLoginInformationHaveNotAnyNetId = 303,
    UserExistsInMatchMakingQueue = 304,
    LoginInfoNotFound = 305,
    YouHaveAPrivateChatWithTarget = 401,
    ChatRoomNotFound = 402,
    CurrentUserHaventAccessToSelectedChatRoom = 403,
    HaveLimitOnSendMessage = 404,
};

// The member's name, or absent for a value that is not a member.
std::optional<std::string> ApiResultName(ApiResult code);
// The member named `name` (exact spelling), or absent.
std::optional<ApiResult> ApiResultFromName(const std::string& name);

}  // namespace Brenvo::Enums
