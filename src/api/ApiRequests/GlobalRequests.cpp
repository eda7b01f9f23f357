/*
 * Asks the web service about itself with plain GETs. Each request awaits its answer, reads one
 * member from a successful JSON body, and otherwise logs the standard failure lines and returns a
 * fallback. A successful answer that is not a JSON object throws to the awaiting caller instead.
 */
#include "api/ApiRequests/GlobalRequests.h"

#include "api/ApiRequests/ApiCall.h"
#include "api/GameConfig.h"
#include "api/Library/Extensions/RestClientExtensions.h"

namespace Brenvo::ApiRequests {

using namespace detail;
using Library::Extensions::RestClientExtensions;

Engine::Task<bool> GlobalRequests::CheckHaveVpn() {
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r =
        co_await RestClientExtensions::GetAsync(client, RestRequest("/api/global/haveVpn"));
    if (r.IsSuccessful()) co_return BoolMember(SuccessObject(r), "haveVpn");
    StandardFailure("CheckHaveVpn", r);
    co_return false;
}

Engine::Task<std::optional<std::string>> GlobalRequests::GetCurrentVersion() {
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r =
        co_await RestClientExtensions::GetAsync(client, RestRequest("/api/global/version"));
    // A successful answer without "version" also gives nullopt, but without a log line.
    if (r.IsSuccessful()) co_return TextMember(SuccessObject(r), "version");
    StandardFailure("GetCurrentVersion", r);
    co_return std::nullopt;
}

Engine::Task<std::optional<bool>> GlobalRequests::CheckClientVersion(int appBundle) {
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r = co_await RestClientExtensions::GetAsync(
        client, RestRequest("/api/global/version/validateClient/" + std::to_string(appBundle)));
    if (r.IsSuccessful()) co_return BoolMember(SuccessObject(r), "isValid");
    StandardFailure("ValidateClientVersion", r);
    co_return std::nullopt;
}

// Folds "no answer" into false; callers that must tell an outdated build from an unreachable
// service need CheckClientVersion.
Engine::Task<bool> GlobalRequests::ValidateClientVersion(int appBundle) {
    co_return (co_await CheckClientVersion(appBundle)).value_or(false);
}

}  // namespace Brenvo::ApiRequests
