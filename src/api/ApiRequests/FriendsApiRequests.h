#pragma once
// The player's friends at the web service: the friend lists, friend requests (send, pending lists,
// accept, reject) and the friend check. Failures answer a failure value and write the standard lines;
// only a body that is not JSON (or of the wrong shape) raises InvalidResponseError to the caller.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/Enums/FriendEnums.h"
#include "api/Models/AddFriendRequest.h"
#include "api/Models/User.h"
#include "engine/Task.h"

namespace Brenvo::ApiRequests {

class FriendsApiRequests {
public:
    using Users = std::optional<std::vector<Models::User>>;
    using Requests = std::optional<std::vector<Models::AddFriendRequest>>;

    static Engine::Task<Users> GetMyFriends();
    static Engine::Task<Users> GetMyOnlineFriends();
    static Engine::Task<Requests> GetAddFriendPendingList(Enums::GetPendingListMode mode);
    static Engine::Task<Requests> GetPendingRequests();  // sent to the player
    static Engine::Task<Requests> GetMySentRequests();   // sent by the player
    static Engine::Task<Enums::AddFriendRequestStatus> SendAddFriendRequest(int64_t target);
    static Engine::Task<Enums::AddFriendRequestStatus> ResponseToAddFriendRequest(
        std::string id, Enums::AddFriendResponseMode mode);
    static Engine::Task<Enums::AddFriendRequestStatus> AcceptAddFriendRequest(
        const Models::AddFriendRequest& request);
    static Engine::Task<Enums::AddFriendRequestStatus> AcceptAddFriendRequest(std::string id);
    static Engine::Task<Enums::AddFriendRequestStatus> RejectAddFriendRequest(
        const Models::AddFriendRequest& request);
    static Engine::Task<Enums::AddFriendRequestStatus> RejectAddFriendRequest(std::string id);
    static Engine::Task<bool> CheckIsMyFriend(int64_t target);
};

}  // namespace Brenvo::ApiRequests
