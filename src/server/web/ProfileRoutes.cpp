// The player's own record and numbers, other players' public summaries, search, the paid user-name
// change, the avatar, coin changes through the ledger, and reports about other players.

#include <strings.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

#include "server/storage/Storage.h"
#include "server/web/JsonBody.h"
#include "server/web/Router.h"
#include "server/web/Routes.h"
#include "server/web/ServiceContext.h"
#include "server/web/Throttle.h"
#include "server/web/UserJson.h"
#include "server/web/Validation.h"

namespace BrenvoServer {

namespace {

// Given to the ledger as the reason for the charge in EditUserName.
constexpr const char* kUserNameChangeReason = "تغییر نام کاربری";

// Being signed in does not prove that the account record is still there, so the lookup can fail
// and is answered with 404.
Storage::UserRecord CurrentUser(ServiceContext& svc, const RequestContext& ctx) {
    auto user = svc.storage.users.FindById(ctx.userId);
    if (!user) throw ApiError(404, ApiResult::UserNotFound, "the account no longer exists");
    return *user;
}

// Free text from players: valid UTF-8, line breaks and tabs allowed, other control characters not.
bool IsFreeText(std::string_view text) {
    // This loop judges only ASCII bytes; those from 0x80 up pass through and are left to
    // IsValidUtf8 at the end.
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\n' && c != '\r' && c != '\t') || u == 0x7F) return false;
    }
    return IsValidUtf8(text);
}

HttpResponse Search(ServiceContext& svc, RequestContext& ctx) {
    const std::string raw = ctx.Query("query").value_or("");
    // Counted in bytes before trimming, so 64 ASCII characters fit but only 32 of two bytes each.
    if (raw.size() > 64) throw BadRequest("the search text is too long");
    if (!IsValidUtf8(raw) || HasControlCharacters(raw)) throw BadRequest("the search text is not plain text");
    const std::string fragment = TrimAscii(raw);
    Json list = Json::array();
    // A query that is missing or only blanks gives an empty list without asking storage.
    if (!fragment.empty())
        for (const auto& user :
             svc.storage.users.SearchByUserName(fragment, ctx.userId, svc.config.searchResultLimit))
            list.push_back(PublicUserJson(user, svc));
    return JsonResponse(list);
}

// The name is checked before the transaction opens; the comparison with the old name, the
// uniqueness check, the charge and the rename then happen inside it.
HttpResponse EditUserName(ServiceContext& svc, RequestContext& ctx) {
    const Json body = ParseObjectBody(ctx.request);
    const std::string name = TrimAscii(RequiredString(body, "username", 256));
    if (!IsValidUserName(name))
        throw BadRequest("the user name must be 1 to 25 English letters, digits, '-' or '_'");
    auto& storage = svc.storage;
    const int64_t now = ServiceContext::Now();
    // Charge and rename must stand or fall together: a throw between them skips Commit, so the
    // player does not pay for a name that was not set.
    Storage::Transaction tx(storage.db);
    const auto user = CurrentUser(svc, ctx);
    // The comparison is exact, so going from "ali" to "Ali" is not stopped here and continues to
    // the later checks and the price.
    if (user.userName == name) throw BadRequest("that is already the user name");
    if (storage.users.UserNameTaken(name, ctx.userId))
        throw ApiError(409, ApiResult::UserNameExists, "the user name is taken");
    // A price of 0 or less makes the change free and writes nothing to the ledger. Otherwise the
    // price goes in negated: a price of 100 is applied as -100.
    if (svc.config.userNameChangePrice > 0) {
        const auto paid = storage.coins.Apply(ctx.userId, -svc.config.userNameChangePrice,
                                              kUserNameChangeReason, INT32_MAX, now);
        if (paid.outcome != Storage::CoinOutcome::Applied)
            throw BadRequest("not enough coins: the change costs " +
                             std::to_string(svc.config.userNameChangePrice));
    }
    storage.users.SetUserName(ctx.userId, name, now);
    tx.Commit();
    return EmptyObjectResponse();
}

// What the client may add to its own balance in one change, per reason: the offline first-win reward
// (campaign/OfflineController.h), the slot machine's best prize (store/slot.json), the visit to the
// social page (the reason in config/game.json, the amount in app/UserAccountPanelController.h). Every
// other reason may only take coins away.
using CoinRewards = std::map<std::string, int64_t, std::less<>>;

// Returns the largest integer in a list: [50, 200, "x", 100] gives 200. A file that is missing or
// not valid JSON, or a member that is not a list, gives the fallback. A list without positive
// integers gives 0, not the fallback, so that reason can then pay nothing.
int64_t ReadBest(const std::string& file, const char* member, int64_t fallback) {
    std::ifstream in(file, std::ios::binary);
    // A stream that failed to open reads as empty, which the parser returns as a discarded value,
    // so the is_object test below covers a missing file too.
    const auto doc = Json::parse(in, nullptr, false);
    const Json* list = doc.is_object() ? Member(doc, member) : nullptr;
    if (!list || !list->is_array()) return fallback;
    int64_t best = 0;
    for (const auto& v : *list)
        if (v.is_number_integer()) best = std::max(best, v.get<int64_t>());
    return best;
}

// Like ReadBest, a missing file, bad JSON or a member of another type all lead to the fallback; an
// empty string in the file counts as text and is returned.
std::string ReadText(const std::string& file, const char* member, std::string fallback) {
    std::ifstream in(file, std::ios::binary);
    const auto doc = Json::parse(in, nullptr, false);
    const Json* text = doc.is_object() ? Member(doc, member) : nullptr;
    return text && text->is_string() ? text->get<std::string>() : fallback;
}

// The keys are the exact reason texts that ChangeCoin looks up, and the values are the most that
// one change may add. A text altered here no longer matches what the client sends, and its reward
// is refused.
CoinRewards LoadCoinRewards() {
    const std::string assets = BRENVO_REWARD_ASSETS_DIR;
    CoinRewards rewards;
    rewards["جایزه برنده شدن در بازی آفلاین"] = 200;
    rewards["ست شدن اشکال در کازینو ماشین"] = ReadBest(assets + "/store/slot.json", "threeSetReward", 1000);
    // Here the reason text itself comes from the file, while the amount is fixed.
    rewards[ReadText(assets + "/config/game.json", "socialMediaRewardReason",
                     "جایزه بازدید از صفحه اجتماعی")] = 50;
    return rewards;
}

// The value is signed: positive adds coins and negative takes them. The reason is trimmed before
// the lookup, so blanks around it do not spoil a match.
HttpResponse ChangeCoin(ServiceContext& svc, RequestContext& ctx, const CoinRewards& rewards) {
    const Json body = ParseObjectBody(ctx.request);
    const int64_t value = RequiredInteger(body, "value", INT32_MIN, INT32_MAX);
    const std::string reason = TrimAscii(RequiredString(body, "reason", 512));
    if (reason.empty() || !IsPlainText(reason, 512)) throw BadRequest("a coin change needs a reason text");
    // Only gains are looked up: 200 for a reason worth 200 passes and 201 is refused. Zero and
    // negative values go straight to the ledger with any valid reason.
    if (value > 0) {
        const auto reward = rewards.find(reason);
        if (reward == rewards.end() || value > reward->second)
            throw BadRequest("that reason cannot pay " + std::to_string(value) + " coins");
    }
    const auto result = svc.storage.coins.Apply(ctx.userId, value, reason, INT32_MAX, ServiceContext::Now());
    // Each outcome but Applied throws, so the answer below is built only for a change that took
    // effect and carries the balance after it.
    switch (result.outcome) {
        case Storage::CoinOutcome::UserNotFound:
            throw ApiError(404, ApiResult::UserNotFound, "the account no longer exists");
        case Storage::CoinOutcome::InsufficientCoins:
            throw BadRequest("not enough coins: the balance is " + std::to_string(result.balance));
        case Storage::CoinOutcome::BalanceTooLarge:
            throw BadRequest("the balance would be too large");
        case Storage::CoinOutcome::Applied:
            break;
    }
    Json answer;
    answer["coin"] = result.balance;
    return JsonResponse(answer);
}

// The report is filled in step by step while its parts are checked, and it is stored only at the
// end, once the target is known to exist.
HttpResponse Report(ServiceContext& svc, RequestContext& ctx, RateLimit& limit) {
    const Json body = ParseObjectBody(ctx.request);
    Storage::PlayerReport report;
    report.reporterId = ctx.userId;
    // The whole 64-bit range is taken here; an id that belongs to nobody ends in the 404 below.
    report.targetId = RequiredInteger(body, "UserId", INT64_MIN, INT64_MAX);
    const std::string description = OptionalString(body, "Description", 4000).value_or("");
    // The check runs on the text as sent, and ShownText is applied afterwards, so control
    // characters are refused rather than silently removed.
    if (!IsFreeText(description)) throw BadRequest("the description has control characters");
    report.description = ShownText(description);
    if (report.targetId == ctx.userId) throw BadRequest("players cannot report themselves");
    if (!svc.storage.users.FindById(report.targetId))
        throw ApiError(404, ApiResult::UserNotFound, "no such player");
    report.createdAt = ServiceContext::Now();
    // The limit comes after the checks, so a malformed report or one about an unknown player does
    // not reach it. It uses the same time that is stored with the report.
    TakeOrRefuse(limit, ctx.userId, report.createdAt, "reports");
    svc.storage.reports.Add(report);
    // The game reads an accepted report as an empty answer.
    HttpResponse out;
    // The body stays empty, which would not be valid JSON, so the default content type is
    // replaced.
    out.contentType = "text/plain; charset=utf-8";
    return out;
}

}  // namespace

void AddProfileRoutes(Router& router, ServiceContext& svc) {
    router.Add("GET", "/api/Users/Info", Access::Authenticated, [&svc](RequestContext& ctx) {
        Json user = OwnUserJson(CurrentUser(svc, ctx), svc);
        const auto include = ctx.Query("includeMeta");
        // The case of the value does not matter, so "True" works as well; any other value leaves
        // Meta out, as if the parameter were absent.
        if (include && strcasecmp(include->c_str(), "true") == 0) {
            Json meta = Json::object();
            for (const auto& [key, value] : svc.storage.meta.All(ctx.userId)) meta[key] = value;
            user["Meta"] = std::move(meta);
        }
        return JsonResponse(user);
    });

    // Answered from the request context alone, without a storage lookup, so it captures no svc.
    router.Add("GET", "/api/Users/myId", Access::Authenticated, [](RequestContext& ctx) {
        Json answer;
        answer["id"] = ctx.userId;
        return JsonResponse(answer);
    });

    router.Add("GET", "/api/Users/winAndLoseCount", Access::Authenticated, [&svc](RequestContext& ctx) {
        const auto counts = svc.storage.stats.Counts(ctx.userId);
        Json answer;
        answer["win"] = counts.win;
        answer["lose"] = counts.lose;
        return JsonResponse(answer);
    });

    router.Add("GET", "/api/Users/inMatch/opponentInfo/{id}", Access::Authenticated,
               [&svc](RequestContext& ctx) {
                   const int64_t id = ParseIdText(ctx.Param("id"), "the account id");
                   const auto user = svc.storage.users.FindById(id);
                   if (!user) throw ApiError(404, ApiResult::UserNotFound, "no such player");
                   return JsonResponse(UserFriendInfoJson(*user, svc));
               });

    router.Add("GET", "/api/Users/Search/ByUserName", Access::Authenticated,
               [&svc](RequestContext& ctx) { return Search(svc, ctx); });

    router.Add("PUT", "/api/Users/editUserName", Access::Authenticated,
               [&svc](RequestContext& ctx) { return EditUserName(svc, ctx); });

    router.Add("PUT", "/api/Users/changeCurrentAvatar", Access::Authenticated, [&svc](RequestContext& ctx) {
        const Json body = ParseObjectBody(ctx.request);
        const std::string raw = RequiredString(body, "avatarName", 256);
        // Length and characters are checked on the raw name, but emptiness on the shown one,
        // because ShownText can remove everything from a name that was not empty. The shown form
        // is what gets stored.
        const std::string avatar = ShownText(raw);
        if (!IsPlainText(raw, 64) || avatar.empty())
            throw BadRequest("the avatar name must be 1 to 64 characters");
        svc.storage.users.SetAvatar(ctx.userId, avatar, ServiceContext::Now());
        return EmptyObjectResponse();
    });

    // The rewards are read once, when the routes are added, so a changed asset file takes effect
    // only after a restart. The map is const, so handler threads can read it at the same time
    // without a lock.
    auto rewards = std::make_shared<const CoinRewards>(LoadCoinRewards());
    router.Add("PUT", "/api/Users/coin/change", Access::Authenticated,
               [&svc, rewards](RequestContext& ctx) { return ChangeCoin(svc, ctx, *rewards); });

    // One limit is shared by all calls of the handler, so a player's reports add up across
    // requests.
    auto reports = std::make_shared<RateLimit>(svc.config.reportsPerHour);
    router.Add("POST", "/api/Users/report", Access::Authenticated,
               [&svc, reports](RequestContext& ctx) { return Report(svc, ctx, *reports); });
}

}  // namespace BrenvoServer
