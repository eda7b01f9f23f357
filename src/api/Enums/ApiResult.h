#pragma once
// The result codes that the web service puts into "ResultCode" of a failed answer. The hundreds group
// them: 1xx accounts and meta, 2xx friends, 3xx logins and connections, 4xx messenger.

#include <array>
#include <optional>
#include <string>
#include <utility>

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

// Kept here rather than in a source file so the web service, which links no client library, reads the
// same table.
namespace Detail {

inline constexpr std::array<std::pair<ApiResult, const char*>, 27> kApiResultNames = {{
    {ApiResult::Failed, "Failed"},
    {ApiResult::EmailExists, "EmailExists"},
    {ApiResult::InvalidPhoneNumber, "InvalidPhoneNumber"},
    {ApiResult::UserNameExists, "UserNameExists"},
    {ApiResult::PhoneNumberExists, "PhoneNumberExists"},
    {ApiResult::UserNotFound, "UserNotFound"},
    {ApiResult::InvalidLogin, "InvalidLogin"},
    {ApiResult::YouAreAlreadyLoggedIn, "YouAreAlreadyLoggedIn"},
    {ApiResult::UserAccountWasBanned, "UserAccountWasBanned"},
    {ApiResult::UserAccountIsDisable, "UserAccountIsDisable"},
    {ApiResult::InvalidHeaders, "InvalidHeaders"},
    {ApiResult::MetaKeyExists, "MetaKeyExists"},
    {ApiResult::MetaKeyNotFound, "MetaKeyNotFound"},
    {ApiResult::FailedToAccessUser, "FailedToAccessUser"},
    {ApiResult::AddFriendRequestExists, "AddFriendRequestExists"},
    {ApiResult::YouBlockedTargetUser, "YouBlockedTargetUser"},
    {ApiResult::UserWasBlockedYou, "UserWasBlockedYou"},
    {ApiResult::AddFriendRequestNotFound, "AddFriendRequestNotFound"},
    {ApiResult::YourLoginInformationWasLoggedOut, "YourLoginInformationWasLoggedOut"},
    {ApiResult::YourLoginInformationIsOffline, "YourLoginInformationIsOffline"},
    {ApiResult::YourLoginInformationHaveNotAnyNetId, "YourLoginInformationHaveNotAnyNetId"},
    {ApiResult::UserExistsInMatchMakingQueue, "UserExistsInMatchMakingQueue"},
    {ApiResult::LoginInfoNotFound, "LoginInfoNotFound"},
    {ApiResult::YouHaveAPrivateChatWithTarget, "YouHaveAPrivateChatWithTarget"},
    {ApiResult::ChatRoomNotFound, "ChatRoomNotFound"},
    {ApiResult::CurrentUserHaventAccessToSelectedChatRoom, "CurrentUserHaventAccessToSelectedChatRoom"},
    {ApiResult::HaveLimitOnSendMessage, "HaveLimitOnSendMessage"},
}};

}  // namespace Detail

// The member's name, or absent for a value that is not a member.
inline std::optional<std::string> ApiResultName(ApiResult code) {
    for (const auto& [value, name] : Detail::kApiResultNames)
        if (value == code) return std::string(name);
    return std::nullopt;
}

// The member named `name` (exact spelling), or absent.
inline std::optional<ApiResult> ApiResultFromName(const std::string& name) {
    for (const auto& [value, n] : Detail::kApiResultNames)
        if (name == n) return value;
    return std::nullopt;
}

}  // namespace Brenvo::Enums
