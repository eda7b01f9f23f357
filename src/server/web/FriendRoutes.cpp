// Friend requests (named by GUID, answered only by their target), the friend lists with online state
// from the realtime server's account links, and the friend check. Bans and blocks refuse a request with
// the result code the game turns into its AddFriendRequestStatus.

#include <memory>

#include "server/storage/Storage.h"
#include "server/web/JsonBody.h"
#include "server/web/Router.h"
#include "server/web/Routes.h"
#include "server/web/ServiceContext.h"
#include "server/web/Throttle.h"
#include "server/web/UserJson.h"
#include "text/IsoTime.h"

namespace BrenvoServer {

namespace {

// Upper bound for account ids read from a request body; the lower bound of 1 is given at the call.
constexpr int64_t kMaxId = INT64_MAX;

Json RequestJson(ServiceContext& svc, const Storage::FriendRequest& request) {
    Json j;
    j["Id"] = request.id;
    j["ApplicantId"] = request.applicantId;
    j["TargetId"] = request.targetId;
    j["CreatedAt"] = Brenvo::Text::IsoTime(request.createdAt);
    // Both accounts are looked up afresh for each request, so the names shown are the present
    // ones, and an account that is not found becomes null instead of failing the whole answer.
    const auto target = svc.storage.users.FindById(request.targetId);
    j["Target"] = target ? PublicUserJson(*target, svc) : Json(nullptr);
    const auto applicant = svc.storage.users.FindById(request.applicantId);
    j["Applicant"] = applicant ? PublicUserJson(*applicant, svc) : Json(nullptr);
    return j;
}

// Refuses a friendship between the caller and `otherId` for a missing or banned account or a block
// either way; answers the other account.
Storage::UserRecord CheckCanBefriend(ServiceContext& svc, int64_t me, int64_t otherId) {
    // The order of these checks decides which refusal the caller sees when several apply. If both
    // players have blocked each other, the answer is YouBlockedTargetUser, because the caller's
    // own block is tested first.
    if (otherId == me) throw BadRequest("players cannot befriend themselves");
    const auto other = svc.storage.users.FindById(otherId);
    if (!other) throw ApiError(404, ApiResult::UserNotFound, "no such player");
    if (other->isBanned) throw ApiError(403, ApiResult::UserAccountWasBanned, "the player is banned");
    if (svc.storage.friends.HasBlocked(me, otherId))
        throw ApiError(403, ApiResult::YouBlockedTargetUser, "you have blocked the player");
    if (svc.storage.friends.HasBlocked(otherId, me))
        throw ApiError(403, ApiResult::UserWasBlockedYou, "the player has blocked you");
    return *other;
}

HttpResponse SendRequest(ServiceContext& svc, RequestContext& ctx, RateLimit& limit) {
    const Json body = ParseObjectBody(ctx.request);
    // The body is checked before the limit, so a malformed request is turned away without reaching
    // it. A well-formed one passes the limit before the checks on the target, so asking for
    // unknown ids is limited too.
    const int64_t target = RequiredInteger(body, "target", 1, kMaxId);
    // The client reads the refusal as a failed request.
    TakeOrRefuse(limit, ctx.userId, ServiceContext::Now(), "friend requests");
    // The account and block checks run in the same transaction as the insert, so the friendship
    // rules are judged on the state the request is stored in.
    Storage::Transaction tx(svc.storage.db);
    CheckCanBefriend(svc, ctx.userId, target);
    Storage::FriendRequest request;
    // Send fills `request` for the answer below. The three refusals share one result code and
    // differ only in their detail text; each throws before the commit.
    switch (svc.storage.friends.Send(ctx.userId, target, ServiceContext::Now(), request)) {
        case Storage::SendRequestOutcome::AlreadyAsked:
            throw ApiError(409, ApiResult::AddFriendRequestExists, "you have asked this player already");
        case Storage::SendRequestOutcome::TargetAskedFirst:
            throw ApiError(409, ApiResult::AddFriendRequestExists, "the player has asked you already");
        case Storage::SendRequestOutcome::AlreadyFriends:
            throw ApiError(409, ApiResult::AddFriendRequestExists, "you are friends already");
        case Storage::SendRequestOutcome::Sent:
            break;
    }
    tx.Commit();
    return JsonResponse(RequestJson(svc, request));
}

HttpResponse AnswerRequest(ServiceContext& svc, RequestContext& ctx) {
    const Json body = ParseObjectBody(ctx.request);
    // The normalised form is used for both the lookup and the answer, so keep using *id below and
    // not the text from the body.
    const auto id = Storage::FriendStore::NormaliseGuid(RequiredString(body, "id", 64));
    if (!id) throw BadRequest("the request id must be a hyphenated GUID");
    // Mode 1 accepts and 0 declines; other numbers fall outside the range given here.
    const bool accept = RequiredInteger(body, "mode", 0, 1) == 1;
    Storage::Transaction tx(svc.storage.db);
    const auto request = svc.storage.friends.FindRequest(*id);
    // Someone else's request is answered as if it did not exist.
    if (!request || request->targetId != ctx.userId)
        throw ApiError(404, ApiResult::AddFriendRequestNotFound, "no such request for you");
    // Checked again because a ban or block may have come after the request was sent. Declining
    // skips the check, so a player can still clear a request from someone who is now banned or
    // blocked.
    if (accept) CheckCanBefriend(svc, ctx.userId, request->applicantId);
    svc.storage.friends.Answer(*id, ctx.userId, accept, ServiceContext::Now());
    tx.Commit();
    return EmptyObjectResponse();
}

HttpResponse PendingList(ServiceContext& svc, RequestContext& ctx) {
    const std::string& mode = ctx.Param("mode");
    // Compared as text, so "01" is refused as well as "2".
    if (mode != "0" && mode != "1")
        throw BadRequest("the list mode must be 0 (as target) or 1 (as applicant)");
    const auto requests =
        mode == "0" ? svc.storage.friends.PendingFor(ctx.userId) : svc.storage.friends.SentBy(ctx.userId);
    // Made an array at once: a default Json is null, so a player with no requests would otherwise
    // get null and not [].
    Json list = Json::array();
    for (const auto& request : requests) list.push_back(RequestJson(svc, request));
    return JsonResponse(list);
}

HttpResponse FriendList(ServiceContext& svc, RequestContext& ctx, bool onlineOnly) {
    Json list = Json::array();
    for (const int64_t id : svc.storage.friends.FriendsOf(ctx.userId)) {
        // The online test comes first to spare the account lookup for friends who are left out.
        if (onlineOnly && !svc.IsOnline(id)) continue;
        const auto friendRecord = svc.storage.users.FindById(id);
        // A friend whose account is not found is skipped, so the list can be shorter than the
        // stored friendships.
        if (friendRecord) list.push_back(PublicUserJson(*friendRecord, svc, true));
    }
    return JsonResponse(list);
}

}  // namespace

void AddFriendRoutes(Router& router, ServiceContext& svc) {
    router.Add("GET", "/api/Friends/List", Access::Authenticated,
               [&svc](RequestContext& ctx) { return FriendList(svc, ctx, false); });
    router.Add("GET", "/api/Friends/List/Online", Access::Authenticated,
               [&svc](RequestContext& ctx) { return FriendList(svc, ctx, true); });
    router.Add("GET", "/api/Friends/AddFriend/PendingList/{mode}", Access::Authenticated,
               [&svc](RequestContext& ctx) { return PendingList(svc, ctx); });
    // One limiter for all calls of this route, keyed by account id. The handler holds the shared
    // pointer, which keeps the counts alive after this function returns; `svc` is held by
    // reference and must outlive the router's handlers.
    auto requests = std::make_shared<RateLimit>(svc.config.friendRequestsPerHour);
    router.Add("POST", "/api/Friends/AddFriend", Access::Authenticated,
               [&svc, requests](RequestContext& ctx) { return SendRequest(svc, ctx, *requests); });
    router.Add("POST", "/api/Friends/AddFriend/Response", Access::Authenticated,
               [&svc](RequestContext& ctx) { return AnswerRequest(svc, ctx); });
    router.Add("GET", "/api/Friends/check/myFriend/{id}", Access::Authenticated, [&svc](RequestContext& ctx) {
        const int64_t id = ParseIdText(ctx.Param("id"), "the account id");
        Json answer;
        // Asks about the caller and the given id only; an answer of false does not tell whether
        // that account exists.
        answer["result"] = svc.storage.friends.AreFriends(ctx.userId, id);
        return JsonResponse(answer);
    });
}

}  // namespace BrenvoServer
