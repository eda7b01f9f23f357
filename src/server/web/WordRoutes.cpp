// Players' word suggestions and the words they entered that the list did not know.

#include <memory>
#include <set>

#include "server/storage/Storage.h"
#include "server/web/JsonBody.h"
#include "server/web/Router.h"
#include "server/web/Routes.h"
#include "server/web/ServiceContext.h"
#include "server/web/Throttle.h"
#include "server/web/Validation.h"

namespace BrenvoServer {

namespace {

// Compared before duplicates are dropped, so 501 copies of one word are refused.
constexpr size_t kMaxReportedWords = 500;

// Trims first, so " kar " gives "kar", while a blank inside the word or a text of blanks alone is
// refused as a bad request.
std::string CheckedWord(const std::string& text) {
    std::string word = TrimAscii(text);
    if (!IsValidWord(word))
        throw BadRequest("a word is 1 to 64 characters without blanks or control characters");
    return word;
}

}  // namespace

void AddWordRoutes(Router& router, ServiceContext& svc) {
    // The handlers hold the limiters through shared pointers, which keeps the counts alive after
    // this function returns. svc is captured by reference and must outlive the router.
    auto suggestions = std::make_shared<RateLimit>(svc.config.wordSuggestionsPerHour);
    auto missing = std::make_shared<RateLimit>(svc.config.missingWordReportsPerHour);

    router.Add("POST", "/api/Words/suggest", Access::Authenticated, [&svc, suggestions](RequestContext& ctx) {
        const Json body = ParseObjectBody(ctx.request);
        const std::string word = CheckedWord(RequiredString(body, "word", 1024));
        // Taken after the checks, so a malformed word does not use up the hourly allowance, while
        // a suggestion answered with 409 below has already been counted.
        TakeOrRefuse(*suggestions, ctx.userId, ServiceContext::Now(), "word suggestions");
        switch (svc.storage.words.Suggest(ctx.userId, word, ServiceContext::Now())) {
            case Storage::SuggestOutcome::InCurrentList:
                throw ApiError(409, ApiResult::Failed, "the word is already in the list");
            case Storage::SuggestOutcome::AlreadySuggested:
                throw ApiError(409, ApiResult::Failed, "you already suggested this word");
            case Storage::SuggestOutcome::Stored:
                break;
        }
        return EmptyObjectResponse();
    });

    router.Add("POST", "/api/Words/notExists/Add", Access::Authenticated,
               [&svc, missing](RequestContext& ctx) {
                   const Json body = ParseObjectBody(ctx.request);
                   const Json* words = Member(body, "words");
                   if (!words || !words->is_array())
                       throw BadRequest("\"words\" must be an array of strings");
                   if (words->size() > kMaxReportedWords) throw BadRequest("too many words in one report");
                   std::vector<std::string> unique;
                   // The set recognises repeats and the vector keeps the order of first
                   // appearance: ["b", "a", "b "] is passed on as b, a.
                   std::set<std::string> seen;
                   for (const auto& item : *words) {
                       // One bad item refuses the whole report, and nothing of it has been stored
                       // by then.
                       if (!item.is_string()) throw BadRequest("\"words\" must be an array of strings");
                       std::string word = CheckedWord(item.get<std::string>());
                       if (seen.insert(word).second) unique.push_back(std::move(word));
                   }
                   // Called once for each report, whatever its number of words.
                   TakeOrRefuse(*missing, ctx.userId, ServiceContext::Now(), "missing-word reports");
                   svc.storage.words.AddMissingWords(unique, ServiceContext::Now());
                   return EmptyObjectResponse();
               });
}

}  // namespace BrenvoServer
