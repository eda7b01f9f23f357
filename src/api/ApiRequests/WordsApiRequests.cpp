/*
 * Sends word suggestions and word reports to the web service and refreshes the local word list
 * from it. The two POST calls end with false before any request when there is no token. The
 * refresh runs its requests strictly in turn, since the token from the first one forms the path of
 * the last, and it converts the whole list before the store is touched.
 */
#include "api/ApiRequests/WordsApiRequests.h"

#include "api/ApiRequests/ApiCall.h"
#include "api/GameConfig.h"
#include "api/Library/Extensions/RestClientExtensions.h"
#include "engine/Log.h"
#include "engine/Strings.h"

namespace Brenvo::ApiRequests {

using namespace detail;
using Library::Extensions::InvalidResponseError;
using Library::Extensions::RestClientExtensions;
using nlohmann::ordered_json;

Engine::Task<bool> WordsApiRequests::SuggestWord(std::string word) {
    if (!HasToken()) co_return false;
    const auto client = GameConfig::GetApiClient(true);
    ordered_json body;
    body["word"] = word;
    const RestResponse r =
        co_await RestClientExtensions::PostAsync(client, JsonRequest("/api/Words/suggest", body));
    co_return r.IsSuccessful();
}

Engine::Task<bool> WordsApiRequests::AddNotExistsWords(std::vector<std::u16string> words) {
    if (!HasToken()) co_return false;
    const auto client = GameConfig::GetApiClient(true);
    // Starts as an explicit array so that an empty `words` is sent as [] and not as null, which is
    // what an untouched JSON value would become.
    ordered_json list = ordered_json::array();
    for (const auto& w : words) list.push_back(Engine::Utf16ToUtf8(w));
    ordered_json body;
    body["words"] = std::move(list);
    const RestResponse r =
        co_await RestClientExtensions::PostAsync(client, JsonRequest("/api/Words/notExists/Add", body));
    co_return r.IsSuccessful();
}

Engine::Task<void> WordsApiRequests::UpdateDatabase(WordListStore store) {
    const auto client = GameConfig::GetApiClient(true);

    const RestResponse tokenAnswer = co_await RestClientExtensions::GetAsync(
        client, RestRequest("api/global/v2/update/localDatabase/getToken?myVersion=" +
                            EscapeComponent(store.currentVersion())));
    // A 204 has no body, so it is sorted out here, before the answer is parsed for a token.
    if (tokenAnswer.StatusCode == 204 || !tokenAnswer.IsSuccessful()) co_return;
    const std::optional<std::string> token = TextMember(SuccessObject(tokenAnswer), "token");
    if (!token) co_return;

    const RestResponse versionAnswer =
        co_await RestClientExtensions::GetAsync(client, RestRequest("/api/global/version/localDb"));
    if (!versionAnswer.IsSuccessful()) co_return;
    // A missing version does not end the update yet: the list is still downloaded and checked, so
    // a malformed one raises its error first.
    const std::optional<std::string> version = TextMember(SuccessObject(versionAnswer), "version");

    const RestResponse download = co_await RestClientExtensions::GetAsync(
        client, RestRequest("/api/global/v2/update/localDatabase/dl/" + EscapeComponent(*token)));
    if (!download.IsSuccessful()) co_return;
    const nlohmann::json list = Library::Extensions::ParseJson(download.Content, "word list");
    if (!list.is_array()) throw InvalidResponseError("the word list is not a JSON array");
    std::vector<std::u16string> words;
    words.reserve(list.size());
    // One entry of the wrong type rejects the whole list, so the store never receives part of it.
    for (const auto& w : list) {
        if (!w.is_string()) throw InvalidResponseError("the word list holds a value that is not a text");
        words.push_back(Engine::Utf8ToUtf16(w.get_ref<const std::string&>()));
    }
    // A list without its version would be stored under no version at all; keep the current one.
    if (!version) co_return;
    // Only storing is guarded: its exceptions are logged and the task finishes normally, while the
    // JSON errors above reach the caller.
    try {
        store.updateDatabase(*version, words);
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("[UpdateDatabase] the word list could not be stored: ") + e.what());
    }
}

}  // namespace Brenvo::ApiRequests
