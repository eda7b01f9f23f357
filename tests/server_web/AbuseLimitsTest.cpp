// What a crowd of new accounts or addresses can no longer do: sign-ups limited per address and in total,
// friend requests and chat rooms per account, word-list tokens per address; password guessing held per
// account and address and for the account as a whole, without locking out a device that logged in
// before; and the one rule for what another player is shown of a player's text.

#include <filesystem>
#include <fstream>

#include "TestServer.h"
#include "WebServerFixture.h"
#include "server/storage/Storage.h"

// Declared by hand at global scope, outside the namespaces below; the parameters must match the
// definition or the test does not link. It returns 0 on success.
int RunPublishWords(const std::string& file, const std::string& version, const std::string& dataDir);

namespace BrenvoTest {
namespace {

using nlohmann::json;

// Runs the server with limits of two, so that the third call of a kind is the first one refused,
// and sends requests from a chosen address.
class AbuseLimits : public WebServerTest {
protected:
    json ExtraConfig() const override {
        return {
            {"friendRequestsPerHour", 2}, {"chatRoomsPerHour", 2}, {"wordListTokensPerAddressPerHour", 2}};
    }
    // Sends one request from the given loopback address, with a device id of its own for each
    // address. A null body is sent as an empty one, and an empty token leaves the Authorization
    // header out.
    HttpResult From(const std::string& address, const std::string& method, const std::string& path,
                    const json& body = nullptr, const std::string& token = "") {
        TestHttp http(host_->WebUrl(), address);
        std::vector<std::string> headers{"deviceId: device-" + address};
        if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
        return http.Request(method, path, body.is_null() ? "" : body.dump(), headers);
    }
};

class SignUpLimits : public AbuseLimits {
protected:
    // Replaces the settings of the base fixture instead of adding to them, so the limits of two do
    // not hold in this test.
    json ExtraConfig() const override { return {{"signUpsPerAddressPerHour", 3}, {"signUpsPerMinute", 5}}; }
};

TEST_F(SignUpLimits, SignUpsAreLimitedPerAddressAndInTotal) {
    const auto signUp = [&](const std::string& address, const std::string& name) {
        return From(address, "POST", "/api/Users/SignUp", SignUpBody(name));
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(signUp("127.0.0.1", "one" + std::to_string(i)).status, 200) << i;
    const auto refused = signUp("127.0.0.1", "one3");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.ResultCode(), -1) << "the client reads it as a failed sign-up";
    EXPECT_EQ(signUp("127.0.0.2", "two0").status, 200) << "another address has its own limit";
    // This is the fifth sign-up that succeeds: three from the first address and two from this one.
    // The refused "one3" must not count towards the total, or this one would be the sixth and
    // fail.
    EXPECT_EQ(signUp("127.0.0.2", "two1").status, 200);
    // Five in this minute over all addresses.
    EXPECT_EQ(signUp("127.0.0.3", "three0").status, 429);
    EXPECT_EQ(signUp("127.0.0.4", "four0").status, 429);
}

TEST_F(AbuseLimits, FriendRequestsAndChatRoomsAreLimitedPerAccount) {
    struct Player {
        std::string token;
        int64_t id;
    };
    std::vector<Player> players;
    // Player 0 sends, players 1 to 3 receive, and player 4 is the second sender. Each request of
    // player 0 has a new target, so the refusal cannot come from a repeated one.
    for (int i = 0; i < 5; ++i) {
        const std::string token = NewPlayer("player" + std::to_string(i));
        players.push_back({token, MyId(token)});
    }
    const struct {
        const char* what;
        const char* path;
        const char* member;
    } cases[] = {
        {"friend requests", "/api/Friends/AddFriend", "target"},
        {"chat rooms", "/api/Messenger/chatRooms/pv/create", "targetUserId"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto send = [&](const Player& from, const Player& to) {
            return Call("POST", c.path, from.token, json{{c.member, to.id}});
        };
        EXPECT_EQ(send(players[0], players[1]).status, 200);
        EXPECT_EQ(send(players[0], players[2]).status, 200);
        const auto refused = send(players[0], players[3]);
        EXPECT_EQ(refused.status, 429);
        EXPECT_EQ(refused.ResultCode(), -1);
        EXPECT_EQ(send(players[4], players[3]).status, 200) << "another account has its own limit";
    }
}

TEST_F(AbuseLimits, WordListTokensAreLimitedPerAddress) {
    const std::string file = dataDir_ + "/words.json";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is published.
    std::ofstream(file, std::ios::binary) << R"(["آب","نان"])";
    // Keeps what the publisher prints out of the test's output, until the matching call below ends
    // the capture.
    testing::internal::CaptureStdout();
    ASSERT_EQ(RunPublishWords(file, "v2", dataDir_), 0);
    testing::internal::GetCapturedStdout();
    const std::string path = "/api/global/v2/update/localDatabase/getToken?myVersion=v1";
    EXPECT_EQ(From("127.0.0.1", "GET", path).status, 200);
    EXPECT_EQ(From("127.0.0.1", "GET", path).status, 200);
    EXPECT_EQ(From("127.0.0.1", "GET", path).status, 429);
    // This address has used up its two tokens, yet a client that already has v2 gets 204 and not
    // 429: the limit applies only where a token would be given.
    EXPECT_EQ(From("127.0.0.1", "GET", "/api/global/v2/update/localDatabase/getToken?myVersion=v2").status,
              204)
        << "an up-to-date list costs nothing";
    EXPECT_EQ(From("127.0.0.2", "GET", path).status, 200);
}

class OwnerLogin : public WebServerTest {
protected:
    // Two wrong passwords from one address hold the account for that address, and three from any
    // addresses together hold it for all but known devices. The limit of four for an address over
    // all accounts is set higher, so it does not interfere in these tests.
    json ExtraConfig() const override {
        return {{"loginFreeFailuresPerAccount", 2},
                {"loginFreeFailuresPerAddress", 4},
                {"loginFreeFailuresPerAccountAllAddresses", 3}};
    }
    // The password travels as its MD5 hex digest, and the deviceId header is what tells the
    // owner's phone from a new device.
    HttpResult LoginFrom(const std::string& address, const std::string& device, const std::string& user,
                         const std::string& password = "password1") {
        TestHttp http(host_->WebUrl(), address);
        const json body{{"UserName", user}, {"Password", Md5Hex(password)}};
        return http.Request("POST", "/api/Users/Login", body.dump(), {"deviceId: " + device});
    }
};

TEST_F(OwnerLogin, GuessesFromManyAddressesHoldTheAccountButNotTheOwnersDevice) {
    ASSERT_EQ(SignUp(SignUpBody("owner")).status, 200);
    // This login has to come before the guesses: it makes "phone" a device the account knows.
    ASSERT_EQ(LoginFrom("127.0.0.1", "phone", "owner").status, 200);
    // Each address fails once, below its own limit of two, so only the sum of three over all
    // addresses can hold the account.
    for (const char* address : {"127.0.0.10", "127.0.0.11", "127.0.0.12"})
        EXPECT_EQ(LoginFrom(address, "x", "owner", "guess").status, 401);
    const auto held = LoginFrom("127.0.0.13", "x", "owner");
    EXPECT_EQ(held.status, 429) << "the account is held for everyone else, even with the right password";
    EXPECT_EQ(held.ResultCode(), 105);
    // The address is the one the phone uses, so it is the device and not the address that decides.
    EXPECT_EQ(LoginFrom("127.0.0.1", "tablet", "owner").status, 429) << "a device new to the account";
    EXPECT_EQ(LoginFrom("127.0.0.1", "phone", "owner").status, 200) << "the device that logged in before";
    EXPECT_EQ(LoginFrom("127.0.0.1", "phone", "owner", "typo").status, 401);
    EXPECT_EQ(LoginFrom("127.0.0.14", "x", "owner").status, 429) << "the owner's login opened it to nobody";
}

TEST_F(OwnerLogin, GuessesFromOneAddressHoldOnlyThatAddress) {
    ASSERT_EQ(SignUp(SignUpBody("target")).status, 200);
    EXPECT_EQ(LoginFrom("127.0.0.20", "x", "target", "guess").status, 401);
    EXPECT_EQ(LoginFrom("127.0.0.20", "x", "target", "guess").status, 401);
    // The right password is refused too, since the hold is checked first. This refusal must not
    // count as a third failure, or the login from the other address below would be held as well.
    EXPECT_EQ(LoginFrom("127.0.0.20", "x", "target").status, 429);
    EXPECT_EQ(LoginFrom("127.0.0.21", "new", "target").status, 200) << "the owner elsewhere, on a new device";
}

class ShownToOthers : public WebServerTest {};

TEST_F(ShownToOthers, NamesAvatarsMessagesAndReportsLoseWhatCouldHideOrReorderText) {
    // Direction marks, line and paragraph separators, control characters, zero-width spaces, the
    // blank Hangul filler and tag characters are dropped. Joiners depend on their neighbours:
    // U+200D goes between Latin letters but stays between two emoji, and U+200C stays inside a
    // Persian word. The order of the cases matters, as the reports are compared with them by index
    // at the end.
    const struct {
        std::string in, shown;
    } cases[] = {
        {"\u202EMale", "Male"},
        {"\u200Eali\u200F\u061C", "ali"},
        {"a\u2028b\u2029c", "abc"},
        {"a\u0085b\u009Bc", "abc"},
        {"\u200Bz\uFEFF", "z"},
        {"x\u3164", "x"},
        {"b\u200Db", "bb"},
        {"t\U000E0067\U000E007F", "t"},
        {"می\u200Cروم", "می\u200Cروم"},
        {"\U0001F468\u200D\U0001F469", "\U0001F468\u200D\U0001F469"},
    };
    const std::string readerToken = NewPlayer("reader");
    const int64_t reader = MyId(readerToken);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string name = "writer" + std::to_string(n++);
        auto body = SignUpBody(name);
        body["DisplayName"] = c.in;
        body["Avatar"] = c.in;
        ASSERT_EQ(SignUp(body).status, 200);
        const std::string token = Login(name).Json().value("token", "");
        const int64_t id = MyId(token);
        const auto seen =
            Call("GET", "/api/Users/inMatch/opponentInfo/" + std::to_string(id), readerToken).Json();
        EXPECT_EQ(seen["DisplayName"], c.shown);
        EXPECT_EQ(seen["Avatar"], c.shown);
        // The avatar can also be set after sign-up, a second way in that has to apply the same
        // rule.
        ASSERT_EQ(Call("PUT", "/api/Users/changeCurrentAvatar", token, json{{"avatarName", "Female" + c.in}})
                      .status,
                  200);
        EXPECT_EQ(Call("GET", "/api/Users/inMatch/opponentInfo/" + std::to_string(id), readerToken)
                      .Json()["Avatar"],
                  "Female" + c.shown);

        ASSERT_EQ(
            Call("POST", "/api/Messenger/chatRooms/pv/create", token, json{{"targetUserId", reader}}).status,
            200);
        const int64_t room = Call("POST", "/api/Messenger/chatRooms/chatRoom/checkHaveChat", token,
                                  json{{"targetUserId", reader}})
                                 .Json()["id"];
        ASSERT_EQ(Call("POST", "/api/Messenger/messages/send", token,
                       json{{"chatRoomId", room}, {"type", 1}, {"content", "m" + c.in}})
                      .status,
                  200);
        const auto messages =
            Call("GET", "/api/Messenger/messages/get/chatRoom/" + std::to_string(room), readerToken).Json();
        // Every writer is a new account with a room of its own, so the reader finds exactly one
        // message in it.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0]["Content"], "m" + c.shown);

        ASSERT_EQ(
            Call("POST", "/api/Users/report", token, json{{"UserId", reader}, {"Description", c.in}}).status,
            200);
    }
    // The reports are read straight from the data directory through a second Storage, which shows
    // the text as it was stored.
    BrenvoServer::Storage::Storage storage(dataDir_, BrenvoTest::TestDatabaseSetting(dataDir_));
    const auto reports = storage.reports.AboutPlayer(reader);
    // Stops on a wrong number of reports, as the loop below uses the same index for both lists.
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < reports.size(); ++i) EXPECT_EQ(reports[i].description, cases[i].shown) << i;
}

}  // namespace
}  // namespace BrenvoTest
