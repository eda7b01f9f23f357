// The per-player meta store. Creating a key the player already has keeps its value (a repeated
// first-run set-up must not reset progress); writing replaces the value and creates a missing key.
// The game's own keys hold lists (JSON arrays of strings) or counts (decimal integers), and values
// of another shape are refused, so a client reading them back can always parse them.

#include <cstdint>
#include <set>

#include "server/storage/Storage.h"
#include "server/web/JsonBody.h"
#include "server/web/Router.h"
#include "server/web/Routes.h"
#include "server/web/ServiceContext.h"
#include "server/web/Validation.h"

namespace BrenvoServer {

namespace {

bool IsListKey(const std::string& key) {
    // The set is built on the first call. Names are compared with their letter case, so
    // "passedlevels" is not a list key and may hold any text within the size limit.
    static const std::set<std::string> keys = {"PassedLevels",     "PassedChapters", "incomingLevels",
                                               "incomingChapters", "stickers",       "BoughtAvatars"};
    return keys.count(key) > 0;
}

bool IsCountKey(const std::string& key) { return key == "help" || key == "HeartCount"; }

std::string CheckedKey(const std::string& key) {
    // The key is handed back unchanged, so handlers can wrap this check around the read that
    // supplies it.
    if (!IsValidMetaKey(key))
        throw BadRequest("a meta key is 1 to 64 English letters, digits, '.', '-' or '_'");
    return key;
}

void CheckValue(const ServiceContext& svc, const std::string& key, const std::string& value) {
    // The size comes first, so an overlong value is refused before it is parsed as JSON.
    if (static_cast<int64_t>(value.size()) > svc.config.maxMetaValueBytes)
        throw BadRequest("the meta value is too long");
    if (IsListKey(key)) {
        // Empty text skips the parser and gives null, which is not an array and is refused, as is
        // a discarded parse result. An empty list has to be sent as "[]", which passes because it
        // has no item to fail on.
        const Json list = value.empty() ? Json() : Json::parse(value, nullptr, false);
        bool ok = list.is_array();
        if (ok)
            for (const auto& item : list) ok = ok && item.is_string();
        if (!ok) throw BadRequest("\"" + key + "\" holds a JSON array of strings");
    } else if (IsCountKey(key)) {
        size_t digits = value.size();
        size_t start = !value.empty() && value[0] == '-' ? 1 : 0;
        // Nine digits at most keep the number inside a 32-bit int, as 999999999 is below
        // 2147483647. For "-12", `digits` is 3 and `start` is 1, which leaves two digits to check.
        // An empty value or a lone "-" has none and fails, and a plus sign is not a digit.
        bool ok = digits > start && digits - start <= 9;
        for (size_t i = start; i < digits && ok; ++i) ok = value[i] >= '0' && value[i] <= '9';
        if (!ok) throw BadRequest("\"" + key + "\" holds a decimal integer");
    }
}

Storage::MetaLimits Limits(const ServiceContext& svc) {
    return {svc.config.maxMetaKeysPerUser, svc.config.maxMetaBytesPerUser};
}

// Turns a refused write into an exception. An outcome not listed here counts as success, so a new
// kind of refusal in MetaWriteOutcome needs its own branch.
void Written(Storage::MetaWriteOutcome outcome) {
    if (outcome == Storage::MetaWriteOutcome::Exists)
        throw ApiError(409, ApiResult::MetaKeyExists, "the player already has this meta key");
    if (outcome == Storage::MetaWriteOutcome::TooManyKeys)
        throw BadRequest("the player has too many meta keys");
    if (outcome == Storage::MetaWriteOutcome::TooManyBytes)
        throw BadRequest("the player's meta values would be too large together");
}

}  // namespace

void AddMetaRoutes(Router& router, ServiceContext& svc) {
    router.Add("POST", "/api/Users/CreateMeta", Access::Authenticated, [&svc](RequestContext& ctx) {
        const Json body = ParseObjectBody(ctx.request);
        const std::string key = CheckedKey(RequiredString(body, "metaKey", 256));
        // SIZE_MAX switches off the limit in RequiredString; CheckValue applies the configured one
        // instead.
        const std::string value = RequiredString(body, "value", SIZE_MAX);
        CheckValue(svc, key, value);
        Written(svc.storage.meta.Create(ctx.userId, key, value, Limits(svc), ServiceContext::Now()));
        return EmptyObjectResponse();
    });

    router.Add("PUT", "/api/Users/editMetaValue", Access::Authenticated, [&svc](RequestContext& ctx) {
        const Json body = ParseObjectBody(ctx.request);
        const std::string key = CheckedKey(RequiredString(body, "key", 256));
        const std::string value = RequiredString(body, "newVal", SIZE_MAX);
        CheckValue(svc, key, value);
        // Same checks and limits as for creating a key, but through Put, which replaces a value
        // that is already there.
        Written(svc.storage.meta.Put(ctx.userId, key, value, Limits(svc), ServiceContext::Now()));
        return EmptyObjectResponse();
    });

    router.Add("GET", "/api/Users/GetMeta/{key}", Access::Authenticated, [&svc](RequestContext& ctx) {
        // A malformed key in the path gets a 400, which keeps it apart from the 404 for a
        // well-formed key the player does not have.
        const std::string key = CheckedKey(ctx.Param("key"));
        const auto value = svc.storage.meta.Get(ctx.userId, key);
        if (!value) throw ApiError(404, ApiResult::MetaKeyNotFound, "the player has no such meta key");
        Json answer;
        answer["key"] = key;
        answer["value"] = *value;
        return JsonResponse(answer);
    });

    router.Add("DELETE", "/api/Users/DeleteMeta/{key}", Access::Authenticated, [&svc](RequestContext& ctx) {
        const std::string key = CheckedKey(ctx.Param("key"));
        // Deleting a key that is not there is a 404, so repeating a successful delete does not
        // succeed again.
        if (!svc.storage.meta.Delete(ctx.userId, key))
            throw ApiError(404, ApiResult::MetaKeyNotFound, "the player has no such meta key");
        return EmptyObjectResponse();
    });
}

}  // namespace BrenvoServer
