// Arbitrary requests into what the web service reads of them before a route's own work: the path
// against the route table (with captures), the query, the bearer token, the JSON body and the member
// readers, and the checks of player texts. Input: "METHOD TARGET\n" then header lines, a blank line and
// the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzSeeds.h"
#include "server/web/JsonBody.h"
#include "server/web/Router.h"
#include "server/web/Validation.h"

using namespace BrenvoServer;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddSeedInputs(argc, argv, BRENVO_CORPUS_DIR);
    return 0;
}

namespace {

// Covers the Unicode embedding and override controls (U+202A to U+202E) and the isolates (U+2066
// to U+2069), which can reorder how text is displayed.
bool HasBidiControls(std::string_view text) {
    for (const char* c :
         {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2066", "\u2067", "\u2068", "\u2069"})
        if (text.find(c) != std::string_view::npos) return true;
    return false;
}

// Cleaned text must be valid UTF-8, free of direction controls and unchanged by a second cleaning.
// The normalisers may refuse a text, but what they return must normalise to itself.
void CheckText(const std::string& text) {
    const std::string clean = ShownText(text);
    if (HasBidiControls(clean) || !IsValidUtf8(clean) || ShownText(clean) != clean) std::abort();
    if (const auto email = NormaliseEmail(text); email && NormaliseEmail(*email) != email) std::abort();
    if (const auto digest = NormalisePasswordDigest(text);
        digest && NormalisePasswordDigest(*digest) != digest)
        std::abort();
    // From here on the results are dropped; the calls only have to return without a crash or an
    // exception.
    NormalisePhoneNumber(text);
    IsValidUserName(text);
    IsValidMetaKey(text);
    IsPlainText(text, 64);
    IsValidWord(TrimAscii(text));
    IsValidListVersion(text);
    Utf8Length(clean);
}

// Built on the first call and shared by later inputs. The target only looks routes up, so the
// empty handler never runs.
const Router& Routes() {
    static const Router router = [] {
        Router r;
        const RouteHandler none = [](RequestContext&) { return HttpResponse{}; };
        for (const char* pattern :
             {"/api/Users/Login", "/api/Users/GetMeta/{key}", "/api/Users/inMatch/opponentInfo/{id}",
              "/api/global/version/validateClient/{build}", "/api/global/v2/update/localDatabase/dl/{token}",
              "/api/Users/Search/ByUserName"})
            r.Add("GET", pattern, Access::Public, none);
        // Login is registered under GET and POST, so one path has two methods to tell apart.
        r.Add("POST", "/api/Users/Login", Access::Public, none, true);
        return r;
    }();
    return router;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    HttpRequest request;
    const size_t lineEnd = input.find('\n');
    const std::string_view first = input.substr(0, lineEnd);
    input = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);
    const size_t space = first.find(' ');
    request.method = std::string(first.substr(0, space));
    // Only the first space splits the line, so later ones stay in the target; with no space the
    // target is empty.
    request.target = space == std::string_view::npos ? std::string() : std::string(first.substr(space + 1));
    // Headers end at the first empty line, which is consumed, and the remainder is the body.
    // Without such a line the body is empty. A line holding just "\r" does not count as empty.
    while (!input.empty()) {
        const size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (line.empty()) break;
        // The value keeps the space after the colon: "A: b" gives name "A" and value " b". A line
        // without a colon becomes a name with an empty value.
        const size_t colon = line.find(':');
        request.headers.emplace_back(
            std::string(line.substr(0, colon)),
            colon == std::string_view::npos ? std::string() : std::string(line.substr(colon + 1)));
    }
    request.body = std::string(input);
    request.remoteAddress = "127.0.0.1";

    if (const auto token = BearerToken(request)) CheckText(*token);
    const std::string_view target = request.target;
    const size_t question = target.find('?');
    // With no '?' question is npos, and substr then passes the whole target as the path.
    const auto match = Routes().Find(request.method, target.substr(0, question));
    for (const auto& [name, value] : match.params) {
        CheckText(value);
        // ApiError is the accepted refusal; any other exception leaves the function and ends the
        // target.
        try {
            ParseIdText(value, "id");
        } catch (const ApiError&) {
        }
    }
    std::map<std::string, std::string> query;
    if (question != std::string_view::npos && ParseQuery(target.substr(question + 1), query))
        for (const auto& [name, value] : query) CheckText(value);
    // Decodes the raw target whole, query included, so broken percent escapes are tried even when
    // no route matches.
    UrlDecode(target, false);

    try {
        const Json body = ParseObjectBody(request);
        for (const char* name :
             {"UserName", "Password", "DisplayName", "Email", "PhoneNumber", "word", "metaKey"}) {
            // Each name has its own try, so one refused member does not keep the following ones
            // from being read.
            try {
                if (const auto text = OptionalString(body, name, 1024)) CheckText(*text);
            } catch (const ApiError&) {
            }
        }
        try {
            OptionalInteger(body, "Sex", 0, 1);
            // The bounds span all of int64_t, so the range itself refuses no value of that type.
            RequiredInteger(body, "UserId", INT64_MIN, INT64_MAX);
            OptionalBool(body, "includeMeta");
        } catch (const ApiError&) {
        }
        // Member may give null, and items that are not strings are passed over.
        if (const Json* words = Member(body, "words"); words && words->is_array())
            for (const auto& item : *words)
                if (item.is_string()) CheckText(item.get<std::string>());
    } catch (const ApiError&) {
    }
    return 0;
}
