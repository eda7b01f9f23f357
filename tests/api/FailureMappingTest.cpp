// How answers become result values and log lines: error records, empty bodies, status names, no
// answer at all, and bodies that are not JSON. Scripted answers stand in for codes our server never
// sends.

#include <gtest/gtest.h>

#include "ApiFixture.h"
#include "ScriptedResponder.h"
#include "api/ApiRequests/GlobalRequests.h"
#include "api/ApiRequests/UserApiRequests.h"
#include "api/ApiRequests/WordsApiRequests.h"
#include "api/Library/Extensions/JsonExtensions.h"
#include "engine/Prefs.h"
#include "settings/EncyptionPrefs.h"

using namespace Brenvo;
using ApiRequests::UserApiRequests;
using Enums::CreateUserResult;
using Enums::LoginResult;
using Library::EncyptionPrefs;
using Library::Extensions::InvalidResponseError;

namespace {

// Gives each test a scripted service in place of the hosted one, plus a way to take the log lines
// of one call at a time. Tests that need no particular answer can leave the responder unset and
// point the client elsewhere.
class FailureMappingTest : public ApiTest::ApiFixture {
protected:
    // Replacing the responder also drops its recorded requests, so counts and Requests().at(0)
    // refer to what was sent since the latest call. The new responder has its own address, hence
    // UseUrl every time. With a single reply, that reply answers every request that follows.
    void Respond(std::vector<ApiTest::ScriptedReply> replies) {
        responder = std::make_unique<ApiTest::ScriptedResponder>(std::move(replies));
        UseUrl(responder->Url());
    }
    // Written through the encrypting store because the client reads the token back through it; a
    // plain preference would not decrypt to "tok".
    void StoreToken() { EncyptionPrefs::SetEncryptedData("ClientAccountToken", std::string("tok")); }
    // The warning and error lines written since the last call.
    std::vector<std::string> TakeLines() {
        // `auto` makes this a copy even if Lines() returns a reference, so the clearing below
        // cannot empty the result.
        auto lines = log.Lines();
        log.Clear();
        return lines;
    }
    std::unique_ptr<ApiTest::ScriptedResponder> responder;
};

using Lines = std::vector<std::string>;

// The body decides which pair of lines is written. A record with a result code gives the Error
// lines, whatever the HTTP status is; an empty, blank or null body gives the status and the body
// as received. A number that has no name is written as digits, as 999 and 418 show.
TEST_F(FailureMappingTest, StandardLinesForRecordsEmptyBodiesAndStatusNames) {
    struct Case {
        int status;
        std::string body;
        Lines expected;
    };
    // The third row spells the member "resultCode" and adds another one, yet logs the same lines
    // as the second: error records are read without regard to that capital, unlike the exact names
    // required on success.
    const Case cases[] = {
        {500,
         "",
         {"[GetWinAndLoseCount] HttpStatusCode: InternalServerError", "[GetWinAndLoseCount] Response: "}},
        {404,
         R"({"ResultCode":104})",
         {"[GetWinAndLoseCount] Error Code: UserNotFound",
          "[GetWinAndLoseCount] Error Message: UserNotFound"}},
        {400,
         R"({"resultCode":104,"detail":"x"})",
         {"[GetWinAndLoseCount] Error Code: UserNotFound",
          "[GetWinAndLoseCount] Error Message: UserNotFound"}},
        {409,
         R"({"ResultCode":999})",
         {"[GetWinAndLoseCount] Error Code: 999", "[GetWinAndLoseCount] Error Message: 999"}},
        {418, "", {"[GetWinAndLoseCount] HttpStatusCode: 418", "[GetWinAndLoseCount] Response: "}},
        {401,
         "null",
         {"[GetWinAndLoseCount] HttpStatusCode: Unauthorized", "[GetWinAndLoseCount] Response: null"}},
        {503,
         " \n",
         {"[GetWinAndLoseCount] HttpStatusCode: ServiceUnavailable", "[GetWinAndLoseCount] Response:  \n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        Respond({{c.status, c.body}});
        // The expected lines are compared as a complete list, so anything logged before this call
        // has to go first.
        log.Clear();
        // Each of these failures gives the caller 0 and 0, the same pair as a player without
        // games; the difference is visible only in the log.
        EXPECT_EQ(Await(UserApiRequests::GetWinAndLoseCount()), std::make_pair(0, 0));
        EXPECT_EQ(TakeLines(), c.expected);
    }
}

// Nothing listens on the port, so the client has no status or body to report. It treats that as
// status 0 with an empty body, which then takes the same path as an empty error answer.
TEST_F(FailureMappingTest, NoAnswerIsStatusZeroWithAnEmptyBody) {
    UseUrl("http://127.0.0.1:" + std::to_string(ApiTest::ClosedPort()));
    EXPECT_EQ(Await(UserApiRequests::GetMyId()), 0);
    // The outer parentheses are needed because the preprocessor does not treat braces as grouping:
    // the comma inside the list would otherwise split it into two macro arguments.
    EXPECT_EQ(TakeLines(), (Lines{"[GetMyId] HttpStatusCode: 0", "[GetMyId] Response: "}));
    EXPECT_FALSE(Await(ApiRequests::GlobalRequests::CheckHaveVpn()));
    EXPECT_EQ(TakeLines(), (Lines{"[CheckHaveVpn] HttpStatusCode: 0", "[CheckHaveVpn] Response: "}));
    EXPECT_FALSE(Await(ApiRequests::GlobalRequests::ValidateClientVersion(1)));
    EXPECT_EQ(Await(ApiRequests::GlobalRequests::GetCurrentVersion()), std::nullopt);
    EXPECT_EQ(Await(UserApiRequests::GetUserInfo(false)), std::nullopt);
    // With a stored token and no network the login check lets the game start.
    StoreToken();
    EXPECT_EQ(Await(UserApiRequests::CheckClientIsLogin()), LoginResult::Success);
    // The credentials are not what decides here: with a stored token and no refusal, LoginUser
    // reports an existing login, where an unanswered attempt would otherwise have had to fail.
    EXPECT_EQ(Await(UserApiRequests::LoginUser("a", "b")), LoginResult::AlreadyLoggedIn);
}

// An empty body is an ordinary failure with a default result, but a body that has content and
// cannot be read as the expected record throws. The rows show this for success and error statuses
// alike.
TEST_F(FailureMappingTest, BodiesThatAreNotJsonOrOfTheWrongShapeRaiseToTheCaller) {
    struct Case {
        int status;
        std::string body;
    };
    const Case cases[] = {
        {502, "<html>Bad gateway</html>"},  // failure body, not JSON
        {200, "<html>portal</html>"},       // success body, not JSON
        {200, "[1,2]"},                     // an array where a record belongs
        {200, R"({"Coin":"many"})"},        // a member of the wrong type
        {400, "[1]"},                       // an error body that is not a record
    };
    // Once is enough for all rows, because Respond changes the responder and the address but not
    // the stored preferences.
    StoreToken();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Respond({{c.status, c.body}});
        EXPECT_THROW(Await(UserApiRequests::GetUserInfo(false)), InvalidResponseError);
    }
    Respond({{200, R"({"id":"seven"})"}});
    EXPECT_THROW(Await(UserApiRequests::GetMyId()), InvalidResponseError);
    // The exception leaves the remembered id at 0, so a malformed answer does not replace it with
    // a partial value.
    EXPECT_EQ(UserApiRequests::MyId(), 0);
    // 1.5 is a valid JSON number but not a whole one; it is refused instead of being cut down to
    // 1.
    Respond({{200, R"({"win":1.5})"}});
    EXPECT_THROW(Await(UserApiRequests::GetWinAndLoseCount()), InvalidResponseError);
    // Fire-and-forget callers catch it at their edge: see CoinTest.
}

// An empty object is still a well-formed record, so missing members fall back to zero, false,
// empty text or no value, with no exception and no log line.
TEST_F(FailureMappingTest, SuccessBodiesWithoutTheNamedMembersGiveDefaults) {
    StoreToken();
    Respond({{200, "{}"}});
    EXPECT_EQ(Await(UserApiRequests::GetWinAndLoseCount()), std::make_pair(0, 0));
    EXPECT_FALSE(Await(UserApiRequests::CheckClientIsOnline()));
    EXPECT_FALSE(Await(ApiRequests::GlobalRequests::CheckHaveVpn()));
    EXPECT_FALSE(Await(ApiRequests::GlobalRequests::ValidateClientVersion(3)));
    EXPECT_EQ(Await(ApiRequests::GlobalRequests::GetCurrentVersion()), std::nullopt);
    EXPECT_EQ(Await(UserApiRequests::GetUserMeta("help")), std::nullopt);
    const auto user = Await(UserApiRequests::GetUserInfo(false));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->Coin, 0);
    EXPECT_EQ(user->UserName, "");
    EXPECT_EQ(Await(UserApiRequests::GetMyId()), 0);
    // The eight calls above sent one request each, so their defaults were taken from the answer
    // and not from a local shortcut.
    EXPECT_EQ(responder->RequestCount(), 8u);
    // An explicit false and the missing member tested above lead to the same refusal of the client
    // version.
    Respond({{200, R"({"isValid":false})"}});
    EXPECT_FALSE(Await(ApiRequests::GlobalRequests::ValidateClientVersion(3)));
    // One body can serve three different calls because each reads only the members it needs and
    // ignores the others.
    Respond({{200, R"({"isValid":true,"isOnline":true,"win":3,"lose":4})"}});
    EXPECT_TRUE(Await(ApiRequests::GlobalRequests::ValidateClientVersion(3)));
    EXPECT_TRUE(Await(UserApiRequests::CheckClientIsOnline()));
    EXPECT_EQ(Await(UserApiRequests::GetWinAndLoseCount()), std::make_pair(3, 4));
    // Exact names on success: "IsValid" is not "isValid".
    Respond({{200, R"({"IsValid":true})"}});
    EXPECT_FALSE(Await(ApiRequests::GlobalRequests::ValidateClientVersion(3)));
    // The log has not been cleared since the test began, so this covers all the calls above,
    // including those that fell back to defaults.
    EXPECT_TRUE(TakeLines().empty());
}

// Login has its own line format, with the response first and the status after it, and no Error
// Code lines. Codes that map to a result are silent; 105 and 109 both end in Failed, but only the
// unmapped 109 is logged.
TEST_F(FailureMappingTest, LoginMapsItsCodesAndLogsTheRest) {
    struct Case {
        int status;
        std::string body;
        LoginResult expected;
        Lines lines;
    };
    // The last row shows that a 200 status is not enough: without a token in the body the login
    // fails and leaves one line of its own. In the 106 row, AlreadyLoggedIn comes from the
    // service's code, since no token is stored here.
    const Case cases[] = {
        {400, R"({"ResultCode":105})", LoginResult::Failed, {}},
        {409, R"({"ResultCode":106})", LoginResult::AlreadyLoggedIn, {}},
        {403, R"({"ResultCode":107})", LoginResult::UserAccountWasBanned, {}},
        {403, R"({"ResultCode":108})", LoginResult::UserAccountIsDisable, {}},
        {400,
         R"({"ResultCode":109})",
         LoginResult::Failed,
         {R"([LoginUser] Response: {"ResultCode":109})", "[LoginUser] StatusCode: BadRequest"}},
        {502, "", LoginResult::Failed, {"[LoginUser] Response: ", "[LoginUser] StatusCode: BadGateway"}},
        {200, R"({"user":"x"})", LoginResult::Failed, {"Token not found!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Respond({{c.status, c.body}});
        log.Clear();
        EXPECT_EQ(Await(UserApiRequests::LoginUser("name", "secret-password")), c.expected);
        EXPECT_EQ(TakeLines(), c.lines);
        // This also protects the next row: a token left behind would make its LoginUser call
        // answer AlreadyLoggedIn instead of mapping the scripted reply.
        EXPECT_FALSE(Engine::Prefs::HasKey("ClientAccountToken"));
    }
}

// An answer without a usable token fails the check, even with status 200, and so does a plain 500.
// Success needs a token in the answer, which then replaces the stored one.
TEST_F(FailureMappingTest, LoginCheckMapsBansAndRefreshesTheToken) {
    struct Case {
        int status;
        std::string body;
        LoginResult expected;
    };
    // The success row has to stay last, because the assertion after the loop reads the token it
    // leaves behind.
    const Case cases[] = {
        {403, R"({"ResultCode":108})", LoginResult::UserAccountIsDisable},
        {403, R"({"ResultCode":107})", LoginResult::UserAccountWasBanned},
        {401, R"({"ResultCode":301})", LoginResult::Failed},
        {500, "", LoginResult::Failed},
        {200, "{}", LoginResult::Failed},
        {200, R"({"token":"rotated"})", LoginResult::Success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Stored again for each row, so that every check starts with "tok" whatever the previous
        // answer did to the stored value.
        StoreToken();
        Respond({{c.status, c.body}});
        EXPECT_EQ(Await(UserApiRequests::CheckClientIsLogin()), c.expected);
        // The responder is new in each row, so index 0 is the request sent by the check just
        // above.
        EXPECT_EQ(responder->Requests().at(0).target, "/api/Users/VerifyLogin");
        EXPECT_EQ(responder->Requests().at(0).method, "PUT");
    }
    // The value changed from "tok" to "rotated", so the check stored the token it received; the
    // log must not contain it either.
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("ClientAccountToken"), "rotated");
    EXPECT_EQ(log.Count("rotated"), 0u);
}

// The record passes the local checks, so the results below come from the service's codes. That
// includes 101, which gives the same InvalidPhoneNumber as a phone refused before sending.
TEST_F(FailureMappingTest, SignUpMapsItsCodes) {
    struct Case {
        int status;
        std::string body;
        CreateUserResult expected;
        Lines lines;
    };
    // The two unmapped failures are logged differently: a body with an unknown code gives the
    // response and the status, while an empty body gives a single status line.
    const Case cases[] = {
        {409, R"({"ResultCode":100})", CreateUserResult::EmailExists, {}},
        {400, R"({"ResultCode":101})", CreateUserResult::InvalidPhoneNumber, {}},
        {409, R"({"ResultCode":102})", CreateUserResult::UserNameExists, {}},
        {409, R"({"ResultCode":103})", CreateUserResult::PhoneNumberExists, {}},
        {409, R"({"ResultCode":106})", CreateUserResult::YouAreAlreadyLoggedIn, {}},
        {400,
         R"({"ResultCode":109})",
         CreateUserResult::Failed,
         {R"([CreateUser] Response: {"ResultCode":109})", "[CreateUser] StatusCode: BadRequest"}},
        {502, "", CreateUserResult::Failed, {"[CreateUser] HttpStatusCode: BadGateway"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Respond({{c.status, c.body}});
        log.Clear();
        // Declared inside the loop because CreateUser changes it: with a shared record the second
        // row would hash the digest of the first, and the password comparison below would fail.
        Models::User user = SignUpRecord("player_1", "secret");
        EXPECT_EQ(Await(UserApiRequests::CreateUser(user)), c.expected);
        EXPECT_EQ(TakeLines(), c.lines);
        EXPECT_EQ(user.Password, "5eb65d433a752f20d1da4eb86c784c8a");  // MD5 of "secret", refused or not
    }
}

// These calls label the body "Content" where others write "Response", and they do not all log: the
// result values and the lines have to be checked separately.
TEST_F(FailureMappingTest, MetaAndReportLinesUseContent) {
    Respond({{500, ""}});
    EXPECT_FALSE(Await(UserApiRequests::CreateMetaData("help", "3")));
    EXPECT_EQ(Await(UserApiRequests::GetUserMeta("help")), std::nullopt);
    EXPECT_FALSE(Await(UserApiRequests::EditMetaData("help", "3")));
    EXPECT_FALSE(Await(UserApiRequests::DeleteMeta("help")));
    // Four calls failed but only two left lines: EditMetaData and DeleteMeta report a failure
    // through their return value alone. The lines stand in the order of the calls.
    EXPECT_EQ(TakeLines(),
              (Lines{"[CreateMetaData] HttpStatusCode: InternalServerError", "[CreateMetaData] Content: ",
                     "[GetUserMeta] HttpStatusCode: InternalServerError", "[GetUserMeta] Content: "}));
    // With a readable error record in the body, none of the three calls below logs anything; the
    // failure shows only in what they return.
    Respond({{404, R"({"ResultCode":111})"}});
    EXPECT_EQ(Await(UserApiRequests::GetUserMeta("help")), std::nullopt);
    EXPECT_FALSE(Await(UserApiRequests::CreateMetaData("help", "3")));
    EXPECT_FALSE(Await(UserApiRequests::ReportPlayer(3, "x")));
    EXPECT_TRUE(TakeLines().empty());
    // An empty body is logged even when the report was accepted.
    Respond({{200, ""}});
    // The status decides the result and the body decides the logging, so an accepted report
    // returns true and still leaves two lines.
    EXPECT_TRUE(Await(UserApiRequests::ReportPlayer(3, "x")));
    EXPECT_EQ(TakeLines(), (Lines{"[ReportPlayer] HttpStatusCode: OK", "[ReportPlayer] Content: "}));
}

// The log is left to accumulate over the three edits and compared once, so the expected list also
// fixes their order. Two answers carry a code and give the named Error lines; the empty 404 gives
// the status and response lines.
TEST_F(FailureMappingTest, GuardedEditsLogStandardLines) {
    StoreToken();
    Respond({{400, R"({"ResultCode":102})"}});
    EXPECT_FALSE(Await(UserApiRequests::EditUserName("taken")));
    Respond({{404, ""}});
    EXPECT_FALSE(Await(UserApiRequests::EditAvatar("x")));
    Respond({{401, R"({"ResultCode":301})"}});
    EXPECT_FALSE(Await(UserApiRequests::EditCoin("x", 5)));
    EXPECT_EQ(TakeLines(),
              (Lines{"[EditUserName] Error Code: UserNameExists",
                     "[EditUserName] Error Message: UserNameExists", "[EditAvatar] HttpStatusCode: NotFound",
                     "[EditAvatar] Response: ", "[EditCoin] Error Code: YourLoginInformationWasLoggedOut",
                     "[EditCoin] Error Message: YourLoginInformationWasLoggedOut"}));
}

// The word-list update stops at each failed step and stores nothing.
TEST_F(FailureMappingTest, WordListUpdateStopPoints) {
    // `requests` is how many requests go out before the update stops, and `stored` tells whether
    // the save function was reached.
    struct Case {
        const char* name;
        std::vector<ApiTest::ScriptedReply> replies;
        size_t requests;
        bool stored;
    };
    const std::string token = R"({"token":"abc123"})";
    // The requests run in a fixed order: token, version, download. A 204 to the first ends the
    // update there. A failed version request stops it after two, but an answer without a version
    // is followed by the download, so that row counts three and still stores nothing.
    const Case cases[] = {
        {"current", {{204, ""}}, 1, false},
        {"token refused", {{500, ""}}, 1, false},
        {"no token", {{200, "{}"}}, 1, false},
        {"version failed", {{200, token}, {500, ""}}, 2, false},
        {"download failed", {{200, token}, {200, R"({"version":"v9"})"}, {404, ""}}, 3, false},
        {"no version", {{200, token}, {200, "{}"}, {200, R"(["a"])"}}, 3, false},
        {"stored", {{200, token}, {200, R"({"version":"v9"})"}, {200, R"(["آب","باران"])"}}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Respond(c.replies);
        std::vector<std::string> stores;
        // The update sees the local list only through two functions, one giving the current
        // version and one saving. The second writes into `stores` by reference, which holds
        // because Await finishes before that vector leaves scope.
        ApiRequests::WordListStore store{[] { return std::string("0"); },
                                         [&](const std::string& v, const std::vector<std::u16string>& w) {
                                             stores.push_back(v + ":" + std::to_string(w.size()));
                                         }};
        log.Clear();
        Await(ApiRequests::WordsApiRequests::UpdateDatabase(store));
        EXPECT_EQ(responder->RequestCount(), c.requests);
        // "v9:2" is the version from the service followed by the number of words, so the save must
        // receive the new version and not the "0" the store reported.
        EXPECT_EQ(stores, c.stored ? std::vector<std::string>{"v9:2"} : std::vector<std::string>{});
        // Refused tokens, failed downloads and missing members alike pass without a log line in
        // this update.
        EXPECT_TRUE(TakeLines().empty());
        const auto r = responder->Requests();
        EXPECT_EQ(r[0].target, "/api/global/v2/update/localDatabase/getToken?myVersion=0");
        // Rows that stop early have fewer requests, so each later target is checked only when it
        // exists.
        if (r.size() > 1) {
            EXPECT_EQ(r[1].target, "/api/global/version/localDb");
        }
        if (r.size() > 2) {
            EXPECT_EQ(r[2].target, "/api/global/v2/update/localDatabase/dl/abc123");
        }
    }
    // An answer that is not JSON raises; a version or token with path characters, or one that is a
    // path step by itself, stays one escaped piece of the target.
    struct Escaped {
        std::string version, token, query, segment;
    };
    // A slash becomes %2F, which keeps "../../Users/Info" in one segment, and its dots can then
    // stay as they are. Only a value that is wholly "." or ".." has its dots escaped; "..." is no
    // path step and passes unchanged. In the query, "a b&c=d" becomes a%20b%26c%3Dd, so it cannot
    // add a parameter.
    const Escaped escaped[] = {
        {"v1", "../../Users/Info", "v1", "..%2F..%2FUsers%2FInfo"},
        {".", ".", "%2E", "%2E"},
        {"..", "..", "%2E%2E", "%2E%2E"},
        {"a b&c=d", "...", "a%20b%26c%3Dd", "..."},
    };
    for (const Escaped& e : escaped) {
        SCOPED_TRACE(e.token);
        // Built with the JSON library so that the token is quoted correctly whatever it contains.
        // The third reply is the one that raises, which lets all three requests go out first.
        Respond({{200, nlohmann::json{{"token", e.token}}.dump()},
                 {200, R"({"version":"v9"})"},
                 {200, "not json"}});
        // The save function can be empty because the unreadable download raises before anything
        // could be stored.
        ApiRequests::WordListStore none{[&] { return e.version; }, [](auto&, auto&) {}};
        EXPECT_THROW(Await(ApiRequests::WordsApiRequests::UpdateDatabase(none)), InvalidResponseError);
        const auto r = responder->Requests();
        // ASSERT and not EXPECT, because index 2 is read below and a shorter list would be
        // accessed past its end.
        ASSERT_EQ(r.size(), 3u);
        EXPECT_EQ(r[0].target, "/api/global/v2/update/localDatabase/getToken?myVersion=" + e.query);
        EXPECT_EQ(r[2].target, "/api/global/v2/update/localDatabase/dl/" + e.segment);
    }
}

}  // namespace
