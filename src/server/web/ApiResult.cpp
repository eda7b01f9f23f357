/*
 * Turns a result code into the text of its enumerator through one switch, with the number as the
 * fallback. It keeps no state, so calls may come in any order and from any thread.
 */
#include "server/web/ApiResult.h"

namespace BrenvoServer {

// The names repeat the enumerators letter for letter, odd spellings included, so a renamed
// enumerator needs its string changed as well. There is no default branch, which lets a compiler
// with switch warnings on point out an enumerator that was added without a name here.
std::string ApiResultName(ApiResult code) {
    switch (code) {
        case ApiResult::Failed: return "Failed";
        case ApiResult::EmailExists: return "EmailExists";
        case ApiResult::InvalidPhoneNumber: return "InvalidPhoneNumber";
        case ApiResult::UserNameExists: return "UserNameExists";
        case ApiResult::PhoneNumberExists: return "PhoneNumberExists";
        case ApiResult::UserNotFound: return "UserNotFound";
        case ApiResult::InvalidLogin: return "InvalidLogin";
        case ApiResult::YouAreAlreadyLoggedIn: return "YouAreAlreadyLoggedIn";
        case ApiResult::UserAccountWasBanned: return "UserAccountWasBanned";
        case ApiResult::UserAccountIsDisable: return "UserAccountIsDisable";
        case ApiResult::InvalidHeaders: return "InvalidHeaders";
        case ApiResult::MetaKeyExists: return "MetaKeyExists";
        case ApiResult::MetaKeyNotFound: return "MetaKeyNotFound";
        case ApiResult::FailedToAccessUser: return "FailedToAccessUser";
        case ApiResult::AddFriendRequestExists: return "AddFriendRequestExists";
        case ApiResult::YouBlockedTargetUser: return "YouBlockedTargetUser";
        case ApiResult::UserWasBlockedYou: return "UserWasBlockedYou";
        case ApiResult::AddFriendRequestNotFound: return "AddFriendRequestNotFound";
        case ApiResult::YourLoginInformationWasLoggedOut: return "YourLoginInformationWasLoggedOut";
        case ApiResult::YourLoginInformationIsOffline: return "YourLoginInformationIsOffline";
        case ApiResult::YourLoginInformationHaveNotAnyNetId: return "YourLoginInformationHaveNotAnyNetId";
        case ApiResult::UserExistsInMatchMakingQueue: return "UserExistsInMatchMakingQueue";
        case ApiResult::LoginInfoNotFound: return "LoginInfoNotFound";
        case ApiResult::YouHaveAPrivateChatWithTarget: return "YouHaveAPrivateChatWithTarget";
        case ApiResult::ChatRoomNotFound: return "ChatRoomNotFound";
        case ApiResult::CurrentUserHaventAccessToSelectedChatRoom: return "CurrentUserHaventAccessToSelectedChatRoom";
        case ApiResult::HaveLimitOnSendMessage: return "HaveLimitOnSendMessage";
    }
    // Reached only by a value that has no case above, such as an integer cast to the enumeration.
    // A value of 9999 without a case would come out as "9999", so the caller gets text rather than
    // an exception.
    return std::to_string(static_cast<int>(code));
}

}  // namespace BrenvoServer
