#pragma once
// The result codes that failed answers carry in "ResultCode", and the error raised by route handlers.

#include <stdexcept>
#include <string>
#include <string_view>

namespace BrenvoServer {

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

// The member's name, or the decimal number for a value that is not a member.
std::string ApiResultName(ApiResult code);

// Thrown by a handler to answer with an error record: HTTP `status`, "ResultCode" `code`, and an
// English `detail` for people reading the answer.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, ApiResult code, std::string detail)
        : std::runtime_error(std::move(detail)), status_(status), code_(code) {}
    int Status() const { return status_; }
    ApiResult Code() const { return code_; }

private:
    int status_;
    ApiResult code_;
};

inline ApiError BadRequest(std::string detail) { return ApiError(400, ApiResult::Failed, std::move(detail)); }

}  // namespace BrenvoServer
