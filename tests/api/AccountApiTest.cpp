// The account operations against our own web service over real HTTP.

#include <gtest/gtest.h>

#include "ApiFixture.h"
#include "ScriptedResponder.h"
#include "api/ApiRequests/UserApiRequests.h"
#include "engine/Prefs.h"
#include "settings/EncyptionPrefs.h"

using namespace Brenvo;
using ApiRequests::UserApiRequests;
using Enums::CreateUserResult;
using Enums::LoginResult;
using Library::EncyptionPrefs;

namespace {

using AccountApiTest = ApiTest::ApiFixture;

// One scripted reply serves the whole table, and the responder's request count is the evidence: a
// row expected to succeed must add one request, and a refused row must add none. That separates a
// refusal made by the client from one that came back from a service.
TEST_F(AccountApiTest, SignUpChecksRunLocallyBeforeAnyRequest) {
    ApiTest::ScriptedResponder responder({{200, "{}"}});
    UseUrl(responder.Url());
    struct Case {
        std::string userName, phone, email;
        CreateUserResult expected;
    };
    // The two names sit on either side of the length limit: 25 characters are accepted and 26 are
    // refused.
    const std::string name25(25, 'a'), name26(26, 'a');
    // An empty phone or email counts as not given and passes, while an empty user name is refused.
    // An accepted phone is ten digits starting with 9, alone or after 0, +98 or 0098. So 912345678
    // fails with nine digits, 8123456789 fails on its first digit, and +9891234567890 fails
    // because eleven digits follow the prefix.
    const Case cases[] = {
        {"ok_name-1", "", "", CreateUserResult::Success},
        {"ok", "9123456789", "", CreateUserResult::Success},
        {"ok", "09123456789", "", CreateUserResult::Success},
        {"ok", "+989123456789", "", CreateUserResult::Success},
        {"ok", "00989123456789", "", CreateUserResult::Success},
        {"ok", "912345678", "", CreateUserResult::InvalidPhoneNumber},
        {"ok", "8123456789", "", CreateUserResult::InvalidPhoneNumber},
        {"ok", "+9891234567890", "", CreateUserResult::InvalidPhoneNumber},
        {"ok", "", "player@example.com", CreateUserResult::Success},
        {"ok", "", "player.example.com", CreateUserResult::InvalidEmail},
        {"ok", "", "a b@example.com", CreateUserResult::InvalidEmail},
        {"bad name", "912345678", "x", CreateUserResult::InvalidPhoneNumber},  // the phone is checked first
        {"bad name", "", "x", CreateUserResult::InvalidEmail},                 // then the address
        {name25, "", "", CreateUserResult::Success},
        {name26, "", "", CreateUserResult::InvalidUserName},
        {"with blank", "", "", CreateUserResult::InvalidUserName},
        {"علی", "", "", CreateUserResult::InvalidUserName},
        {"", "", "", CreateUserResult::InvalidUserName},
    };
    // A running total over the table, not a count per row: it is compared after each call, so an
    // unexpected request shows up under the trace of the row that sent it.
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userName + " " + c.phone + " " + c.email);
        // Built anew for each row because CreateUser replaces the record's password with its
        // digest; a shared record would carry that digest into the next call.
        Models::User user = SignUpRecord(c.userName, "pw");
        user.PhoneNumber = c.phone;
        user.Email = c.email;
        EXPECT_EQ(Await(UserApiRequests::CreateUser(user)), c.expected);
        if (c.expected == CreateUserResult::Success) ++sent;
        EXPECT_EQ(responder.RequestCount(), sent);
    }
}

// The first half uses a scripted responder because the raw request body can be read there; the
// second half needs the hosted service, since only a real database can recognise a name that is
// already taken.
TEST_F(AccountApiTest, SignUpSendsTheWholeRecordAndRefusesDuplicates) {
    ApiTest::ScriptedResponder responder({{200, "{}"}});
    UseUrl(responder.Url());
    Models::User user = SignUpRecord("shape_1", "pw");
    Await(UserApiRequests::CreateUser(user));
    // The comparison is on the exact text, so it also fixes the member order, the nulls for the
    // unset email and phone, and the password travelling as a digest instead of "pw".
    EXPECT_EQ(
        responder.Requests().at(0).body,
        R"({"Id":0,"UserName":"shape_1","Password":"8fe4c11451281c094a6578e6ddbf5eed","DisplayName":"Player shape_1",)"
        R"("Email":null,"PhoneNumber":null,"UserLevel":1,"Xp":0,"Coin":0,"Avatar":"Male","Sex":0,)"
        R"("OtpEnabled":false,"IsBanned":false,"IsActivated":false,"CreatedAt":"0001-01-01T00:00:00Z",)"
        R"("UpdatedAt":null,"IsOnline":false,"NetId":null})");

    // The sign-up above went to the responder, so the hosted service has no account yet when the
    // client is pointed back at it.
    UseUrl(server->WebUrl());
    Models::User first = SignUpRecord("reza_77", "pw-1");
    EXPECT_EQ(Await(UserApiRequests::CreateUser(first)), CreateUserResult::Success);
    // The password differs from the first record's, so the refusal can only come from the user
    // name.
    Models::User again = SignUpRecord("reza_77", "pw-2");
    EXPECT_EQ(Await(UserApiRequests::CreateUser(again)), CreateUserResult::UserNameExists);
    // Sign-up does not log in.
    EXPECT_FALSE(Engine::Prefs::HasKey("ClientAccountToken"));
}

// The steps build on each other: an account, a refused login, an accepted one, then a logout whose
// old token is put back. Moving a step changes which token is stored when the next one runs.
TEST_F(AccountApiTest, LoginStoresTheTokenEncryptedAndTheCheckKeepsItValid) {
    Models::User user = SignUpRecord("sara_1", "right-password");
    ASSERT_EQ(Await(UserApiRequests::CreateUser(user)), CreateUserResult::Success);
    // The wrong password has to be tried before the right one: once a valid token is stored,
    // LoginUser answers AlreadyLoggedIn and the refusal would not be seen.
    EXPECT_EQ(Await(UserApiRequests::LoginUser("sara_1", "wrong-password")), LoginResult::Failed);
    EXPECT_FALSE(Engine::Prefs::HasKey("ClientAccountToken"));

    EXPECT_EQ(Await(UserApiRequests::LoginUser("sara_1", "right-password")), LoginResult::Success);
    // This decrypted copy is kept for the end of the test, where it is restored after the logout.
    const auto token = EncyptionPrefs::GetEncryptedData("ClientAccountToken");
    ASSERT_TRUE(token && !token->empty());
    // Reading the same key without decryption must give something other than the token, which
    // shows that the plain value is not what was written.
    EXPECT_NE(Engine::Prefs::GetString("ClientAccountToken"), *token);
    // The captured lines cover the sign-up and both logins, so neither the token nor the accepted
    // password may have been logged on any of those paths.
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find(*token), std::string::npos) << line;
        EXPECT_EQ(line.find("right-password"), std::string::npos) << line;
    }

    // A device with a valid token is already logged in: no second login.
    EXPECT_EQ(Await(UserApiRequests::LoginUser("sara_1", "right-password")), LoginResult::AlreadyLoggedIn);
    EXPECT_EQ(Await(UserApiRequests::CheckClientIsLogin()), LoginResult::Success);
    EXPECT_TRUE(Await(UserApiRequests::GetMyId()) > 0);
    const auto info = Await(UserApiRequests::GetUserInfo(false));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->UserName, "sara_1");
    // MyId() is not awaited: it returns the id the client already holds, here compared with the
    // one in the service's record.
    EXPECT_EQ(info->Id, UserApiRequests::MyId());

    // The service no longer knows the token: the check fails.
    EXPECT_TRUE(Await(UserApiRequests::LogOut()));
    EXPECT_FALSE(Engine::Prefs::HasKey("ClientAccountToken"));
    // LogOut removed the stored token, so the old one is written back by hand; the check then has
    // a token to present that the service has already ended.
    EncyptionPrefs::SetEncryptedData("ClientAccountToken", *token);
    EXPECT_EQ(Await(UserApiRequests::CheckClientIsLogin()), LoginResult::Failed);
}

// Only a refusal ends a login. A connection that brings no answer leaves the player logged in,
// whereas an answered 500 makes the same check fail. NewPlayer has to run before the address
// changes, because it signs up and logs in through the hosted service.
TEST_F(AccountApiTest, LoginCheckWithoutAnAnswerCountsAsLoggedIn) {
    NewPlayer("offline_1");
    UseUrl("http://127.0.0.1:" + std::to_string(ApiTest::ClosedPort()));
    EXPECT_EQ(Await(UserApiRequests::CheckClientIsLogin()), LoginResult::Success);
    StopServer();
    EXPECT_EQ(Await(UserApiRequests::CheckClientIsLogin()), LoginResult::Success);
}

// Two accounts are needed: the first edits its own profile, then the second looks the first up by
// name and by id. `me` is therefore read while the first player is still logged in.
TEST_F(AccountApiTest, ProfileOperations) {
    NewPlayer("mina_1");
    const int64_t me = Await(UserApiRequests::GetMyId());
    EXPECT_TRUE(Await(UserApiRequests::EditAvatar("3")));
    EXPECT_TRUE(Await(UserApiRequests::EditCoin("جایزه برنده شدن در بازی آفلاین", 200)));
    const auto info = Await(UserApiRequests::GetUserInfo(true));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Avatar, "3");
    EXPECT_EQ(Await(UserApiRequests::GetWinAndLoseCount()), std::make_pair(0, 0));
    EXPECT_FALSE(Await(UserApiRequests::CheckClientIsOnline()));

    const std::string myToken = *EncyptionPrefs::GetEncryptedData("ClientAccountToken");
    // This changes players without a logout. If the first token stayed stored, the login inside
    // NewPlayer would answer AlreadyLoggedIn and the calls below would still run as mina_1.
    EncyptionPrefs::DeleteEncryptedData("ClientAccountToken");
    UserApiRequests::ResetForTests();
    NewPlayer("mina_2");
    const auto found = Await(UserApiRequests::SearchInUsersByUserName("mina"));
    ASSERT_TRUE(found);
    // A lower bound, because "mina" occurs in both names and the test leaves open whether a search
    // also returns the player who asks.
    EXPECT_GE(found->size(), 1u);
    const auto opponent = Await(UserApiRequests::GetOpponentInfo(me));
    ASSERT_TRUE(opponent);
    EXPECT_EQ(opponent->Username, "mina_1");
    EXPECT_EQ(opponent->Avatar, "3");
    log.Clear();
    Await(UserApiRequests::ReportPlayer(me, "insults in chat"));
    // The database is fresh and holds two players, so this id belongs to nobody; an unknown player
    // gives an empty result, not an exception.
    EXPECT_EQ(Await(UserApiRequests::GetOpponentInfo(987654321)), std::nullopt);
    EXPECT_TRUE(Await(UserApiRequests::EditUserName("mina_renamed")));
    // The record is fetched again after the rename, so the new name comes from the service and not
    // from the value passed to EditUserName.
    EXPECT_EQ(Await(UserApiRequests::GetUserInfo(false))->UserName, "mina_renamed");
    EXPECT_NE(myToken, *EncyptionPrefs::GetEncryptedData("ClientAccountToken"));
}

// Values are opaque text to the store: "[]" comes back as the same two characters. A deleted key
// afterwards reads just like one that was never written.
TEST_F(AccountApiTest, MetaStoreRoundTrip) {
    NewPlayer("meta_1");
    EXPECT_TRUE(Await(UserApiRequests::CreateMetaData("stickers", "[]")));
    EXPECT_EQ(Await(UserApiRequests::GetUserMeta("stickers")), "[]");
    EXPECT_TRUE(Await(UserApiRequests::EditMetaData("stickers", R"(["cats"])")));
    EXPECT_EQ(Await(UserApiRequests::GetUserMeta("stickers")), R"(["cats"])");
    EXPECT_TRUE(Await(UserApiRequests::DeleteMeta("stickers")));
    EXPECT_EQ(Await(UserApiRequests::GetUserMeta("stickers")), std::nullopt);
    EXPECT_EQ(Await(UserApiRequests::GetUserMeta("neverWritten")), std::nullopt);

    // Keys that are path steps by themselves, or hold characters a path gives a meaning, reach their
    // own entry in every call that names them in the path.
    for (const std::string key : {".", "..", "a.b-c_d", "..."}) {
        SCOPED_TRACE(key);
        // The two values differ so that reading "2" proves the edit reached the entry made here.
        // If "." or ".." were resolved as a path step, one of these calls would address another
        // route and the chain would break.
        EXPECT_TRUE(Await(UserApiRequests::CreateMetaData(key, "1")));
        EXPECT_TRUE(Await(UserApiRequests::EditMetaData(key, "2")));
        EXPECT_EQ(Await(UserApiRequests::GetUserMeta(key)), "2");
        EXPECT_TRUE(Await(UserApiRequests::DeleteMeta(key)));
        EXPECT_EQ(Await(UserApiRequests::GetUserMeta(key)), std::nullopt);
    }
    EXPECT_EQ(Await(UserApiRequests::GetUserMeta("../Info")), std::nullopt) << "not a key: refused";
}

}  // namespace
