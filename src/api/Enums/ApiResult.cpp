/*
 * Translates result codes into their member names and back by scanning one table from the top, so
 * both directions rest on the same pairs. A code or name without an entry gives an empty optional,
 * not an error.
 */
#include "api/Enums/ApiResult.h"

#include <array>
#include <utility>

namespace Brenvo::Enums {
namespace {

// The count must change together with the list. A longer list does not compile, but a shorter one
// leaves trailing pairs with a null name, which the string comparison in ApiResultFromName cannot
// handle.
constexpr std::array<std::pair<ApiResult, const char*>, 27> kNames = {{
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

}  // namespace

// The code may be a plain number cast to the type: 100 gives "EmailExists", while 150 matches no
// pair and gives nullopt.
std::optional<std::string> ApiResultName(ApiResult code) {
    for (const auto& [value, name] : kNames)
        if (value == code) return std::string(name);
    return std::nullopt;
}

// The comparison respects case, so "UserNotFound" gives the member with value 104 and
// "usernotfound" gives nothing.
std::optional<ApiResult> ApiResultFromName(const std::string& name) {
    for (const auto& [value, n] : kNames)
        if (name == n) return value;
    return std::nullopt;
}

}  // namespace Brenvo::Enums
