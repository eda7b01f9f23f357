// Sign-up checks and their result codes, login, the login check with its fresh token, logout, and how
// secrets are kept in the database.

#include "TestServer.h"
#include "WebServerFixture.h"
#include "server/storage/Statement.h"
#include "server/storage/Storage.h"

namespace BrenvoTest {
namespace {

using nlohmann::json;

class AccountTest : public WebServerTest {
protected:
    json ExtraConfig() const override { return {{"tokenRotationGraceSeconds", 0}}; }
};

struct SignUpCase {
    const char* name;
    json changes;  // merged over a valid body
    long status;
    int resultCode;  // 0: success
};

TEST_F(AccountTest, SignUpChecksEachFieldAndAnswersItsCode) {
    ASSERT_EQ(SignUp([] {
                  auto b = SignUpBody("taken_name");
                  b["Email"] = "Taken@Example.com";
                  b["PhoneNumber"] = "09121234567";
                  return b;
              }())
                  .status,
              200);
    const std::vector<SignUpCase> cases = {
        {"plain record", {{"UserName", "new_player"}}, 200, 0},
        {"25 characters", {{"UserName", std::string(25, 'a')}}, 200, 0},
        {"26 characters", {{"UserName", std::string(26, 'b')}}, 400, -1},
        {"blank in name", {{"UserName", "has blank"}}, 400, -1},
        {"Persian name", {{"UserName", "\xD8\xB9\xD9\x84\xDB\x8C"}}, 400, -1},
        {"quote in name", {{"UserName", "x' OR '1'='1"}}, 400, -1},
        {"empty name", {{"UserName", ""}}, 400, -1},
        {"name taken, other case", {{"UserName", "TAKEN_name"}}, 409, 102},
        {"password not MD5", {{"UserName", "p1"}, {"Password", "plaintext"}}, 400, -1},
        {"password missing", {{"UserName", "p2"}, {"Password", nullptr}}, 400, -1},
        {"mobile with +98", {{"UserName", "m1"}, {"PhoneNumber", "+989351234567"}}, 200, 0},
        {"mobile, 8 digits after 9", {{"UserName", "m2"}, {"PhoneNumber", "0912123456"}}, 400, 101},
        {"mobile taken, other prefix", {{"UserName", "m3"}, {"PhoneNumber", "989121234567"}}, 409, 103},
        {"e-mail taken, other case", {{"UserName", "e1"}, {"Email", "taken@example.COM"}}, 409, 100},
        {"e-mail without at-sign", {{"UserName", "e2"}, {"Email", "nobody.example.com"}}, 400, -1},
        {"sex out of range", {{"UserName", "s1"}, {"Sex", 7}}, 400, -1},
        {"name of wrong type", {{"UserName", 12}}, 400, -1},
    };
    for (const auto& c : cases) {
        auto body = SignUpBody("valid_name");
        body.update(c.changes);
        const auto answer = SignUp(body);
        EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
        if (c.resultCode != 0) {
            EXPECT_EQ(answer.ResultCode(), c.resultCode) << c.name;
        }
    }
}

TEST_F(AccountTest, ServerOwnedFieldsOfTheSignUpBodyAreIgnored) {
    auto body = SignUpBody("greedy");
    body["Coin"] = 999999;
    body["UserLevel"] = 50;
    body["IsBanned"] = true;
    ASSERT_EQ(SignUp(body).status, 200);
    const std::string token = Login("greedy").Json()["token"];
    const auto info = Call("GET", "/api/Users/Info", token).Json();
    EXPECT_EQ(info["Coin"], 1000);  // the configured starting coins
    EXPECT_EQ(info["UserLevel"], 1);
    EXPECT_EQ(info["IsBanned"], false);
    EXPECT_EQ(info["Avatar"], "Male");
    EXPECT_TRUE(info["Password"].is_null());
}

TEST_F(AccountTest, SignUpWhileLoggedInAnswersAlreadyLoggedIn) {
    const std::string token = NewPlayer("first_one");
    const auto answer = Call("POST", "/api/Users/SignUp", token, SignUpBody("second_one"));
    EXPECT_EQ(answer.status, 409);
    EXPECT_EQ(answer.ResultCode(), 106);
}

TEST_F(AccountTest, LoginAnswersATokenOrTheReason) {
    ASSERT_EQ(SignUp(SignUpBody("player_a", "correct horse")).status, 200);
    const auto ok = Login("player_a", "correct horse");
    ASSERT_EQ(ok.status, 200);
    const std::string token = ok.Json()["token"];
    EXPECT_EQ(token.size(), 64u);

    EXPECT_EQ(Login("player_a", "wrong").ResultCode(), 105);
    EXPECT_EQ(Login("nobody_here", "correct horse").ResultCode(), 105);
    EXPECT_EQ(Login("player_a'--", "correct horse").ResultCode(), 105);

    const json body{{"UserName", "player_a"},
                    {"Password", Md5Hex("correct horse")},
                    {"DeviceName", "x"},
                    {"DeviceType", 0}};
    const auto noDevice = http_->Request("POST", "/api/Users/Login", body.dump());
    EXPECT_EQ(noDevice.status, 400);
    EXPECT_EQ(noDevice.ResultCode(), 109);

    const auto again = Call("POST", "/api/Users/Login", token, body);
    EXPECT_EQ(again.ResultCode(), 106);
}

TEST_F(AccountTest, BannedAndDisabledAccountsAreRefusedAtLoginAndLoginCheck) {
    const std::string bannedToken = NewPlayer("banned_one");
    const std::string disabledToken = NewPlayer("disabled_one");
    {
        BrenvoServer::Storage::Storage storage(dataDir_, BrenvoTest::TestDatabaseSetting(dataDir_));
        storage.users.SetBanned(MyId(bannedToken), true, 0);
        storage.users.SetActivated(MyId(disabledToken), false, 0);
    }
    EXPECT_EQ(Login("banned_one").ResultCode(), 107);
    EXPECT_EQ(Login("disabled_one").ResultCode(), 108);
    EXPECT_EQ(Call("PUT", "/api/Users/VerifyLogin", bannedToken).ResultCode(), 107);
    EXPECT_EQ(Call("PUT", "/api/Users/VerifyLogin", disabledToken).ResultCode(), 108);
    EXPECT_EQ(Call("GET", "/api/Users/Info", bannedToken).status, 403);
}

TEST_F(AccountTest, LoginCheckHandsOutAFreshTokenAndRetiresTheOldOne) {
    const std::string first = NewPlayer("rotating");
    const auto check = Call("PUT", "/api/Users/VerifyLogin", first);
    ASSERT_EQ(check.status, 200) << check.body;
    const std::string second = check.Json()["token"];
    EXPECT_NE(second, first);
    EXPECT_EQ(Call("GET", "/api/Users/myId", second).status, 200);
    // No grace period in this configuration: the old token is gone at once.
    EXPECT_EQ(Call("GET", "/api/Users/myId", first).status, 401);
}

class GraceTest : public WebServerTest {};

TEST_F(GraceTest, TheOldTokenKeepsWorkingDuringTheGracePeriod) {
    const std::string first = NewPlayer("graceful");
    const std::string second = Call("PUT", "/api/Users/VerifyLogin", first).Json()["token"];
    EXPECT_EQ(Call("GET", "/api/Users/myId", first).status, 200);
    EXPECT_EQ(Call("GET", "/api/Users/myId", second).status, 200);
}

TEST_F(AccountTest, LogoutEndsOnlyThatLogin) {
    const std::string phone = NewPlayer("two_devices");
    const std::string tablet = Login("two_devices", "password1", "device-2").Json()["token"];
    ASSERT_EQ(Call("DELETE", "/api/Users/LogOut", phone).status, 200);
    const auto after = Call("GET", "/api/Users/myId", phone);
    EXPECT_EQ(after.status, 401);
    EXPECT_EQ(after.ResultCode(), 305);
    EXPECT_EQ(Call("GET", "/api/Users/myId", tablet).status, 200);
    EXPECT_EQ(Login("two_devices").status, 200);
}

TEST_F(AccountTest, PasswordsAndTokensAreStoredOnlyAsHashes) {
    const std::string token = NewPlayer("secretive", "my password");
    const std::string digest = Md5Hex("my password");
    BrenvoServer::Storage::Storage storage(dataDir_, BrenvoTest::TestDatabaseSetting(dataDir_));
    std::string everything;
    for (const char* sql : {"SELECT password_hash FROM users", "SELECT token_hash FROM sessions"}) {
        auto lock = storage.db.Lock();
        auto s = storage.db.Prepare(sql);
        while (s.Step()) everything += s.Text(0);
    }
    EXPECT_EQ(everything.find(digest), std::string::npos);
    EXPECT_EQ(everything.find(token), std::string::npos);
    EXPECT_EQ(everything.rfind("pbkdf2-sha256$1000$", 0), 0u) << everything;
}

TEST_F(AccountTest, TwoAccountsWithTheSamePasswordGetDifferentHashes) {
    NewPlayer("same_pw_1", "shared");
    NewPlayer("same_pw_2", "shared");
    BrenvoServer::Storage::Storage storage(dataDir_, BrenvoTest::TestDatabaseSetting(dataDir_));
    const auto a = storage.users.FindByUserName("same_pw_1"), b = storage.users.FindByUserName("same_pw_2");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->passwordHash, b->passwordHash);
}

TEST_F(AccountTest, IsOnlineIsFalseWithoutARealtimeServer) {
    const std::string token = NewPlayer("lonely");
    const auto answer = Call("GET", "/api/Users/isOnline", token);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.Json()["isOnline"], false);
}

}  // namespace
}  // namespace BrenvoTest
