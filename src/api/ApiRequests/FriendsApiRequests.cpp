/*
 * Sends friend operations to the web service and turns the answers into lists, statuses or a bool.
 * Both friend lists go through UserList, the two pending views through GetAddFriendPendingList,
 * and accept and reject through ResponseToAddFriendRequest, so a change to one of these reaches
 * all its wrappers. Sending and answering a request share FailedRequestStatus, which turns the
 * service's result codes into statuses. No state is kept between calls.
 */
#include "api/ApiRequests/FriendsApiRequests.h"

#include "api/ApiRequests/SocialCalls.h"
#include "api/GameConfig.h"
#include "api/Library/Extensions/RestClientExtensions.h"

namespace Brenvo::ApiRequests {

using namespace detail;
using Enums::AddFriendRequestStatus;
using Enums::AddFriendResponseMode;
using Enums::ApiResult;
using Enums::GetPendingListMode;
using Library::Extensions::RestClientExtensions;
using nlohmann::ordered_json;

namespace {

// The coroutine holds only the pointers it is given, so label and path must outlive the task; both
// callers pass string literals. An empty optional means the request failed, an empty list means a
// good answer with no users.
Engine::Task<FriendsApiRequests::Users> UserList(const char* label, const char* path) {
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r = co_await RestClientExtensions::GetAsync(client, RestRequest(path));
    if (!r.IsSuccessful()) {
        StandardFailure(label, r);
        co_return std::nullopt;
    }
    co_return SuccessArray<Models::User>(r);
}

// The status of a failed send or answer: the mapped codes say nothing more, every other failure writes
// the standard lines. 204 (no such request) is mapped only for answers.
AddFriendRequestStatus FailedRequestStatus(const char* label, const RestResponse& r, bool answering) {
    // Read once and passed on to LogStandardFailure below, which needs the same record for its
    // lines.
    const auto error = ReadError(r);
    if (error) {
        switch (error->ResultCode) {
            case ApiResult::UserNotFound:
                return AddFriendRequestStatus::UserNotFound;
            case ApiResult::UserAccountWasBanned:
                return AddFriendRequestStatus::UserWasBanned;
            case ApiResult::AddFriendRequestExists:
                return AddFriendRequestStatus::RequestExists;
            case ApiResult::YouBlockedTargetUser:
                return AddFriendRequestStatus::YouBlockedTargetUser;
            case ApiResult::UserWasBlockedYou:
                return AddFriendRequestStatus::UserWasBlockedYou;
            case ApiResult::AddFriendRequestNotFound:
                // With answering false the code leaves the switch, is logged and ends as Failed;
                // with answering true it returns without a log line.
                if (answering) return AddFriendRequestStatus::RequestNotFound;
                break;
            default:
                break;
        }
    }
    LogStandardFailure(label, r, error);
    return AddFriendRequestStatus::Failed;
}

}  // namespace

Engine::Task<FriendsApiRequests::Users> FriendsApiRequests::GetMyFriends() {
    return UserList("GetMyFriends", "/api/Friends/List");
}

Engine::Task<FriendsApiRequests::Users> FriendsApiRequests::GetMyOnlineFriends() {
    return UserList("GetMyOnlineFriends", "/api/Friends/List/Online");
}

// The mode's number becomes the last path step, so the enum's values are part of the contract with
// the service: a mode of value 1 asks for ".../PendingList/1".
Engine::Task<FriendsApiRequests::Requests> FriendsApiRequests::GetAddFriendPendingList(
    GetPendingListMode mode) {
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r = co_await RestClientExtensions::GetAsync(
        client, RestRequest("/api/Friends/AddFriend/PendingList/" + std::to_string(static_cast<int>(mode))));
    if (!r.IsSuccessful()) {
        StandardFailure("GetAddFriendPendingList", r);
        co_return std::nullopt;
    }
    co_return SuccessArray<Models::AddFriendRequest>(r);
}

Engine::Task<FriendsApiRequests::Requests> FriendsApiRequests::GetPendingRequests() {
    return GetAddFriendPendingList(GetPendingListMode::AsTarget);
}

Engine::Task<FriendsApiRequests::Requests> FriendsApiRequests::GetMySentRequests() {
    return GetAddFriendPendingList(GetPendingListMode::AsApplicant);
}

Engine::Task<AddFriendRequestStatus> FriendsApiRequests::SendAddFriendRequest(int64_t target) {
    const auto client = GameConfig::GetApiClient(true);
    ordered_json body;
    body["target"] = target;
    const RestResponse r =
        co_await RestClientExtensions::PostAsync(client, JsonRequest("/api/Friends/AddFriend", body));
    if (r.IsSuccessful()) co_return AddFriendRequestStatus::Success;
    // The false keeps RequestNotFound out of the results of a send; callers of this method need
    // not handle it.
    co_return FailedRequestStatus("SendAddFriendRequest", r, false);
}

Engine::Task<AddFriendRequestStatus> FriendsApiRequests::ResponseToAddFriendRequest(
    std::string id, AddFriendResponseMode mode) {
    const auto client = GameConfig::GetApiClient(true);
    ordered_json body;
    body["id"] = id;
    // Sent as a number, so renumbering AddFriendResponseMode would change what the service is
    // told.
    body["mode"] = static_cast<int>(mode);
    const RestResponse r = co_await RestClientExtensions::PostAsync(
        client, JsonRequest("/api/Friends/AddFriend/Response", body));
    if (r.IsSuccessful()) co_return AddFriendRequestStatus::Success;
    co_return FailedRequestStatus("ResponseToAddFriendRequest", r, true);
}

// Copies request.Id into the by-value parameter before the task is returned, so request itself
// need not live until the task ends.
Engine::Task<AddFriendRequestStatus> FriendsApiRequests::AcceptAddFriendRequest(
    const Models::AddFriendRequest& request) {
    return ResponseToAddFriendRequest(request.Id, AddFriendResponseMode::Accept);
}
Engine::Task<AddFriendRequestStatus> FriendsApiRequests::AcceptAddFriendRequest(std::string id) {
    return ResponseToAddFriendRequest(std::move(id), AddFriendResponseMode::Accept);
}
// The id is copied here as in the accept overload, so the caller may drop request while the task
// is still running.
Engine::Task<AddFriendRequestStatus> FriendsApiRequests::RejectAddFriendRequest(
    const Models::AddFriendRequest& request) {
    return ResponseToAddFriendRequest(request.Id, AddFriendResponseMode::Reject);
}
Engine::Task<AddFriendRequestStatus> FriendsApiRequests::RejectAddFriendRequest(std::string id) {
    return ResponseToAddFriendRequest(std::move(id), AddFriendResponseMode::Reject);
}

Engine::Task<bool> FriendsApiRequests::CheckIsMyFriend(int64_t target) {
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r = co_await RestClientExtensions::GetAsync(
        client, RestRequest("/api/Friends/check/myFriend/" + std::to_string(target)));
    // A good answer with "result" missing or null counts as not a friend; a value that is not a
    // boolean throws.
    if (r.IsSuccessful()) co_return BoolMember(SuccessObject(r), "result");
    StandardFailure("CheckIsMyFriend", r);
    // The same value as a real "no", so only the log tells a failed check from a player who is not
    // a friend.
    co_return false;
}

}  // namespace Brenvo::ApiRequests
