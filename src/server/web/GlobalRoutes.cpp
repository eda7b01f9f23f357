// Checks the client makes before anyone logs in (version, VPN) and the word-list download: a device
// asks for a token with its list's version, reads the version it will get, then spends the token once.

#include <memory>

#include "server/storage/Crypto.h"
#include "server/storage/Storage.h"
#include "server/web/JsonBody.h"
#include "server/web/Router.h"
#include "server/web/Routes.h"
#include "server/web/ServiceContext.h"
#include "server/web/Throttle.h"
#include "server/web/Validation.h"

namespace BrenvoServer {

namespace {

// An unusable device id becomes "" and is not refused. Such a device can still get a token and
// download, but PendingVersionFor finds nothing for it, so it is told the current version.
std::string DeviceOf(const RequestContext& ctx) { return IsPlainText(ctx.deviceId, 128) ? ctx.deviceId : ""; }

}  // namespace

void AddGlobalRoutes(Router& router, ServiceContext& svc) {
    router.Add("GET", "/api/global/haveVpn", Access::Public, [&svc](RequestContext& ctx) {
        Json answer;
        answer["haveVpn"] = svc.vpnRanges.Contains(ctx.request.remoteAddress);
        return JsonResponse(answer);
    });

    router.Add("GET", "/api/global/version", Access::Public, [&svc](RequestContext&) {
        Json answer;
        answer["version"] = svc.config.serviceVersion;
        return JsonResponse(answer);
    });

    router.Add("GET", "/api/global/version/validateClient/{build}", Access::Public,
               [&svc](RequestContext& ctx) {
                   const int64_t build = ParseIdText(ctx.Param("build"), "the build number");
                   Json answer;
                   // The minimum itself is accepted: with a minimum of 40, build 40 is valid and
                   // 39 is not.
                   answer["isValid"] = build >= svc.config.minimumClientBuild;
                   return JsonResponse(answer);
               });

    // Each token is a row: asked without an account, they are limited per address. The client reads the
    // refusal as "no update now".
    auto tokens = std::make_shared<RateLimit>(svc.config.wordListTokensPerAddressPerHour);
    router.Add(
        "GET", "/api/global/v2/update/localDatabase/getToken", Access::Public,
        [&svc, tokens](RequestContext& ctx) {
            // A device that sends no version counts as having "0", so it is offered the current
            // list unless that list bears this very name.
            const std::string mine = ctx.Query("myVersion").value_or("0");
            if (mine.size() > 64 || !IsValidUtf8(mine) || HasControlCharacters(mine))
                throw BadRequest("myVersion is not a version name");
            const auto current = svc.storage.words.Current();
            // Versions are compared for equality, not order, so any differing name leads to a
            // download. This comes before the limit, so a device that is up to date uses up none
            // of its address's tokens.
            if (!current || current->version == mine) return NoContentResponse();
            TakeOrRefuse(*tokens, ctx.request.remoteAddress, ServiceContext::Now(), "word-list downloads");
            Json answer;
            // The token is tied to this list id, so a list published before the download does not
            // change what the device gets. The setting is in seconds and the store counts
            // milliseconds: 60 becomes 60000.
            answer["token"] = svc.storage.words.IssueDownloadToken(
                current->id, DeviceOf(ctx), ServiceContext::Now(), svc.config.downloadTokenSeconds * 1000);
            return JsonResponse(answer);
        });

    router.Add("GET", "/api/global/version/localDb", Access::Public, [&svc](RequestContext& ctx) {
        // The live token's version goes first; the current one is the fallback for a device that
        // holds no token.
        auto version = svc.storage.words.PendingVersionFor(DeviceOf(ctx), ServiceContext::Now());
        if (!version) {
            const auto current = svc.storage.words.Current();
            if (!current) throw ApiError(404, ApiResult::Failed, "no word list has been published");
            version = current->version;
        }
        Json answer;
        answer["version"] = *version;
        return JsonResponse(answer);
    });

    router.Add("GET", "/api/global/v2/update/localDatabase/dl/{token}", Access::Public,
               [&svc](RequestContext& ctx) {
                   const std::string& token = ctx.Param("token");
                   // Text that does not have the form of a token is turned away without touching
                   // the database, and gets the same 404 as a spent one.
                   auto words = Storage::IsTokenText(token)
                                    ? svc.storage.words.ConsumeDownloadToken(token, ServiceContext::Now())
                                    : std::nullopt;
                   if (!words)
                       throw ApiError(404, ApiResult::Failed, "unknown, used or expired download token");
                   HttpResponse out;
                   // The stored text is already JSON, so it is sent as it is, without parsing it
                   // and writing it out again.
                   out.body = std::move(*words);
                   return out;
               });
}

}  // namespace BrenvoServer
