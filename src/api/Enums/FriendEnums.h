/*
 * Gives fixed integer values to the outcomes of a friend request, to the reply to one and to the
 * two sides from which pending ones are listed, and turns an outcome into text. Success is 0 here,
 * so an outcome must not be tested as if it were a boolean.
 */
#pragma once
// Enumerations of the friend requests.

#include <string>

namespace Brenvo::Enums {

enum class AddFriendRequestStatus : int {
    Success = 0,
    Failed = 1,
    RequestExists = 2,
    UserWasBanned = 3,
    YouBlockedTargetUser = 4,
    UserWasBlockedYou = 5,
    UserNotFound = 6,
    RequestNotFound = 7,
};

enum class AddFriendResponseMode : int { Reject = 0, Accept = 1 };

// AsTarget: requests that others sent to the player; AsApplicant: the ones the player sent.
enum class GetPendingListMode : int { AsTarget = 0, AsApplicant = 1 };

inline std::string AddFriendRequestStatusName(AddFriendRequestStatus s) {
    // There is no default branch, which lets a compiler warn when a new member has no name here.
    switch (s) {
        case AddFriendRequestStatus::Success:
            return "Success";
        case AddFriendRequestStatus::Failed:
            return "Failed";
        case AddFriendRequestStatus::RequestExists:
            return "RequestExists";
        case AddFriendRequestStatus::UserWasBanned:
            return "UserWasBanned";
        case AddFriendRequestStatus::YouBlockedTargetUser:
            return "YouBlockedTargetUser";
        case AddFriendRequestStatus::UserWasBlockedYou:
            return "UserWasBlockedYou";
        case AddFriendRequestStatus::UserNotFound:
            return "UserNotFound";
        case AddFriendRequestStatus::RequestNotFound:
            return "RequestNotFound";
    }
    // Reached only by a number cast to the type that matches no member: 9 gives "9".
    return std::to_string(static_cast<int>(s));
}

}  // namespace Brenvo::Enums
