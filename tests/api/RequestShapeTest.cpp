// What goes over the wire: headers, paths, queries and bodies, seen by a scripted responder.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ApiFixture.h"
#include "ScriptedResponder.h"
#include "api/ApiRequests/GlobalRequests.h"
#include "api/ApiRequests/UserApiRequests.h"
#include "api/ApiRequests/WordsApiRequests.h"
#include "engine/Platform.h"
#include "engine/Prefs.h"
#include "settings/EncyptionPrefs.h"

using namespace Brenvo;
using ApiRequests::UserApiRequests;
using Library::EncyptionPrefs;

namespace {

// The responder records each request it receives, so a test makes its calls first and then reads
// them back by index, in the order they were sent. One scripted reply is enough for a whole test,
// as the last one repeats.
class RequestShapeTest : public ApiTest::ApiFixture {
protected:
    void Respond(std::vector<ApiTest::ScriptedReply> replies) {
        responder = std::make_unique<ApiTest::ScriptedResponder>(std::move(replies));
        UseUrl(responder->Url());
    }
    std::unique_ptr<ApiTest::ScriptedResponder> responder;
};

TEST_F(RequestShapeTest, DeviceHeaderAlwaysAndBearerOnlyWhileATokenIsStored) {
    Respond({{200, R"({"id": 7})"}});
    Await(UserApiRequests::GetMyId());
    EncyptionPrefs::SetEncryptedData("ClientAccountToken", std::string("tok-123"));
    // Forgets the id remembered from the first call; otherwise the next GetMyId would be answered
    // without a request and no bearer header could be seen.
    UserApiRequests::ResetForTests();
    Await(UserApiRequests::GetMyId());
    Await(UserApiRequests::LogOut());
    // Logout also drops the remembered id, so this call sends a fourth request.
    Await(UserApiRequests::GetMyId());

    const auto requests = responder->Requests();
    ASSERT_EQ(requests.size(), 4u);
    // Header names are looked up in lower case because the responder stores them that way.
    for (const auto& r : requests)
        EXPECT_EQ(r.headers.at("deviceid"), Engine::Platform::DeviceUniqueIdentifier());
    EXPECT_FALSE(requests[0].HasHeader("authorization"));
    EXPECT_EQ(requests[1].headers.at("authorization"), "Bearer tok-123");
    EXPECT_EQ(requests[2].method, "DELETE");
    EXPECT_EQ(requests[2].target, "/api/Users/LogOut");
    // The token is gone from the stored settings, so it is no longer sent.
    EXPECT_FALSE(Engine::Prefs::HasKey("ClientAccountToken"));
    EXPECT_FALSE(requests[3].HasHeader("authorization"));
}

TEST_F(RequestShapeTest, GetMyIdAsksOnceUntilLogout) {
    Respond({{200, R"({"id": 42})"}});
    EncyptionPrefs::SetEncryptedData("ClientAccountToken", std::string("t"));
    EXPECT_EQ(Await(UserApiRequests::GetMyId()), 42);
    EXPECT_EQ(Await(UserApiRequests::GetMyId()), 42);
    EXPECT_EQ(responder->RequestCount(), 1u);
    EXPECT_TRUE(Await(UserApiRequests::LogOut()));
    EXPECT_EQ(Await(UserApiRequests::GetMyId()), 42);
    // One request for the first id, one for the logout and one for the id asked again; the second
    // call was answered from memory.
    EXPECT_EQ(responder->RequestCount(), 3u);
}

TEST_F(RequestShapeTest, PathsQueriesAndBodies) {
    Respond({{200, R"({})"}});
    EncyptionPrefs::SetEncryptedData("ClientAccountToken", std::string("t"));
    Await(UserApiRequests::GetUserInfo(false));
    Await(UserApiRequests::GetUserInfo(true));
    // The request has been sent by the time its answer is refused, so it still holds index 2
    // below.
    EXPECT_ANY_THROW(Await(UserApiRequests::SearchInUsersByUserName("a b*سلام")));  // {} is not a list
    Await(UserApiRequests::EditCoin("خرید راهنما", -450));
    Await(UserApiRequests::EditMetaData("help", "4"));
    Await(UserApiRequests::CreateMetaData("stickers", "[]"));
    Await(UserApiRequests::GetOpponentInfo(9001));
    Await(ApiRequests::GlobalRequests::ValidateClientVersion(37));
    Await(UserApiRequests::ReportPlayer(5, "bad words"));

    const auto r = responder->Requests();
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(r[0].target, "/api/Users/Info");
    EXPECT_EQ(r[1].target, "/api/Users/Info?includeMeta=True");
    // The query is form encoded: the space becomes a plus, the star stays and each Persian letter
    // becomes two escaped bytes.
    EXPECT_EQ(r[2].target, "/api/Users/Search/ByUserName?query=a+b*%D8%B3%D9%84%D8%A7%D9%85");
    EXPECT_EQ(r[3].method, "PUT");
    EXPECT_EQ(r[3].target, "/api/Users/coin/change");
    EXPECT_EQ(r[3].headers.at("content-type"), "application/json");
    EXPECT_EQ(r[3].body, R"({"value":-450,"reason":"خرید راهنما"})");
    // Editing uses key and newVal, while creating uses metaKey and value, so the two bodies are
    // not interchangeable.
    EXPECT_EQ(r[4].body, R"({"key":"help","newVal":"4"})");
    EXPECT_EQ(r[5].method, "POST");
    EXPECT_EQ(r[5].body, R"({"metaKey":"stickers","value":"[]"})");
    EXPECT_EQ(r[6].target, "/api/Users/inMatch/opponentInfo/9001");
    EXPECT_EQ(r[7].target, "/api/global/version/validateClient/37");
    EXPECT_EQ(r[8].body, R"({"UserId":5,"Description":"bad words"})");
}

TEST_F(RequestShapeTest, LoginBodyCarriesTheDigestNeverThePassword) {
    Respond({{200, R"({"token": "fresh-token"})"}});
    EXPECT_EQ(Await(UserApiRequests::LoginUser("ali_1", "p@ss-word")), Enums::LoginResult::Success);
    const auto r = responder->Requests();
    ASSERT_EQ(r.size(), 1u);  // no token stored: the login check sends nothing
    // The ordered variant keeps members as they were sent; plain nlohmann::json sorts them by
    // name, which would put DeviceName first and hide the order being checked.
    const auto body = nlohmann::ordered_json::parse(r[0].body);
    std::vector<std::string> names;
    for (auto it = body.begin(); it != body.end(); ++it) names.push_back(it.key());
    EXPECT_EQ(names, (std::vector<std::string>{"UserName", "Password", "DeviceName", "DeviceType"}));
    EXPECT_EQ(body["Password"], "3f509221342d147579726567d311affe");
    EXPECT_EQ(body["DeviceType"], 0);
    EXPECT_EQ(r[0].body.find("p@ss-word"), std::string::npos);

    // The token is kept encrypted, and neither secret reaches the log.
    EXPECT_NE(Engine::Prefs::GetString("ClientAccountToken"), "fresh-token");
    // Read through EncyptionPrefs the token comes back whole, while the raw entry read above
    // differs from it.
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("ClientAccountToken"), "fresh-token");
    EXPECT_EQ(log.Count("fresh-token"), 0u);
    EXPECT_EQ(log.Count("p@ss-word"), 0u);
}

// Without a stored token, the calls checked here give their failure values and the responder sees
// no request. With one, the same word requests go out.
TEST_F(RequestShapeTest, WordRequestsAndTheirTokenGuard) {
    Respond({{200, "{}"}});
    EXPECT_FALSE(Await(ApiRequests::WordsApiRequests::SuggestWord("کتاب")));
    Await(ApiRequests::WordsApiRequests::AddNotExistsWords({u"کتاب"}));
    EXPECT_FALSE(Await(UserApiRequests::EditCoin("x", 1)));
    EXPECT_FALSE(Await(UserApiRequests::EditUserName("x")));
    EXPECT_FALSE(Await(UserApiRequests::EditAvatar("x")));
    EXPECT_FALSE(Await(UserApiRequests::CheckClientIsOnline()));
    EXPECT_EQ(Await(UserApiRequests::CheckClientIsLogin()), Enums::LoginResult::Failed);
    EXPECT_EQ(responder->RequestCount(), 0u);

    EncyptionPrefs::SetEncryptedData("ClientAccountToken", std::string("t"));
    EXPECT_TRUE(Await(ApiRequests::WordsApiRequests::SuggestWord("کتاب")));
    Await(ApiRequests::WordsApiRequests::AddNotExistsWords({u"کتاب", u"قلم"}));
    const auto r = responder->Requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].target, "/api/Words/suggest");
    EXPECT_EQ(r[0].body, R"({"word":"کتاب"})");
    EXPECT_EQ(r[1].target, "/api/Words/notExists/Add");
    // The words are passed in as UTF-16 and leave as UTF-8.
    EXPECT_EQ(r[1].body, R"({"words":["کتاب","قلم"]})");
}

}  // namespace
