// The account link of "myId" with the web service in the same process: a claim links an account only when
// that account is logged in and was last seen from the claiming connection's address. The write itself
// always succeeds, so what other clients read of the memory does not change.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "../server_web/TestServer.h"
#include "RtcTestSupport.h"
#include "server/storage/Storage.h"

namespace BrenvoServer::Testing {
namespace {

// Runs the web and realtime services in one hosted server and sends them requests from two
// loopback addresses. A test signs an account up, logs it in where the case needs it, opens a
// stream connection, reads the connection's id and posts the account id under "myId". The id has
// to be read before the claim, because the claim names the connection by it. The outcome is then
// judged by the answer's code, by the memory read back and by what Realtime() reports for the
// account.
constexpr const char* Here = "127.0.0.1";
constexpr const char* Elsewhere = "127.0.0.2";

// gtest builds a new fixture for each test, so every test gets its own server object and no link
// made in one test can be seen by another.
class AccountLink : public ::testing::Test {
public:
    // An empty token leaves the Authorization header out, and a null body is sent as an empty
    // string, not as the JSON text "null". The `from` address matters as much as the token here,
    // since a request made with a login also moves the address that login was last used from.
    HttpResult Web(const std::string& method, const std::string& path, const std::string& token = {},
                   const nlohmann::json& body = nullptr, const std::string& from = Here) {
        std::vector<std::string> headers{"deviceId: device-1"};
        if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
        return Http(method, server.host->WebUrl() + path, body.is_null() ? std::string() : body.dump(), from,
                    headers);
    }

    // Signing up does not log in, so an account that went through this alone cannot be linked. A
    // missing id comes back as 0. The check on the status is an EXPECT because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    int64_t SignUp(const std::string& userName) {
        const auto answer =
            Web("POST", "/api/Users/SignUp", {}, {{"UserName", userName}, {"Password", Password}});
        EXPECT_EQ(answer.status, 200) << answer.text;
        return answer.json.value("id", int64_t{0});
    }

    // What the client does after its login: it asks for its id, then writes it under "myId".
    std::string LogIn(const std::string& userName, const std::string& from = Here) {
        const auto answer = Web(
            "POST", "/api/Users/Login", {},
            {{"UserName", userName}, {"Password", Password}, {"DeviceName", "pc"}, {"DeviceType", 0}}, from);
        EXPECT_EQ(answer.status, 200) << answer.text;
        const std::string token = answer.json.value("token", "");
        // This request carries the token, so it counts as a use of the login and makes `from` its
        // last address.
        EXPECT_EQ(Web("GET", "/api/Users/myId", token, nullptr, from).status, 200);
        return token;
    }

    // Sends no Authorization header, so the source address is the only thing the server can weigh
    // the claim by. The tests with tokens build their own request instead.
    HttpResult Claim(const StreamProbe& connection, int64_t accountId, const std::string& from) {
        return Http("POST", server.Url("/client/addDataOnMemory"),
                    nlohmann::json{{"Id", connection.Id()}, {"Key", "myId"}, {"Value", accountId}}.dump(),
                    from);
    }

    // With a key given, the body is the bare value and not an object around it, so callers compare
    // it directly with an account id.
    nlohmann::json MemoryOf(const StreamProbe& connection) {
        return Http("GET",
                    server.Url("/client/readClientMemory?id=" + connection.Id() + "&dataType=0&key=myId"))
            .Body();
    }

    bool Online(int64_t accountId) { return server.Realtime().IsOnline(accountId); }

    static constexpr const char* Password = "5f933566e6a228758725650790720349";

    // The callback puts server.json in the data directory, so it must run before the settings are
    // read. Fewer hash iterations make each sign-up and login cheaper.
    HostedServer server{[](ServerOptions& options) {
        options.runWeb = true;
        std::ofstream(options.dataDir + "/server.json") << R"({"passwordHashIterations": 1000})";
    }};
};

TEST_F(AccountLink, AClaimLinksOnlyAnAccountLoggedInFromTheConnectionsAddress) {
    struct Case {
        const char* name;
        std::optional<std::string> loginFrom;  // none: signed up, never logged in
        std::string claimFrom;
        bool linked;
    };
    // The second row shows that the other address is not refused as such, only a mismatch is. The
    // fourth differs from the first in claimFrom alone, so the address must be what refuses it.
    const Case cases[] = {
        {"logged in from here", Here, Here, true},
        {"logged in from the other address", Elsewhere, Elsewhere, true},
        {"never logged in", std::nullopt, Here, false},
        {"logged in, claimed from another address", Here, Elsewhere, false},
    };
    // All rows share one server, so each gets an account of its own, player1 to player4. A link
    // left by an earlier row then cannot decide a later one.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string userName = "player" + std::to_string(++n);
        const int64_t accountId = SignUp(userName);
        ASSERT_GT(accountId, 0);
        const std::string token = c.loginFrom ? LogIn(userName, *c.loginFrom) : std::string();

        StreamProbe connection(server.host->RtcPort(), c.claimFrom);
        connection.ReadId();
        const auto written = Claim(connection, accountId, c.claimFrom);
        EXPECT_EQ(written.Code(), 1) << written.text;
        EXPECT_EQ(MemoryOf(connection), accountId) << "the value is kept either way";
        EXPECT_EQ(Online(accountId), c.linked);
        // An account without a link has an empty net id, which also shows that the claim did not
        // link it to some other connection.
        EXPECT_EQ(server.Realtime().NetId(accountId), c.linked ? connection.Id() : "");
        if (!token.empty()) {
            const auto answer = Web("GET", "/api/Users/isOnline", token, nullptr, *c.loginFrom);
            // The default is the opposite of what is expected, so an answer without the field
            // fails. With linked true, a missing field reads as false and does not match.
            EXPECT_EQ(answer.json.value("isOnline", !c.linked), c.linked) << answer.text;
        }
    }
}

TEST_F(AccountLink, TheAddressTheLoginWasLastUsedFromCounts) {
    const int64_t accountId = SignUp("roamer");
    const std::string token = LogIn("roamer", Here);
    // The player's network changed: the next request of the same login comes from elsewhere.
    ASSERT_EQ(Web("GET", "/api/Users/myId", token, nullptr, Elsewhere).status, 200);

    // This is the address the player logged in from, but no longer the one last used. The write is
    // still answered 1, and only the link is withheld.
    StreamProbe old(server.host->RtcPort(), Here);
    old.ReadId();
    EXPECT_EQ(Claim(old, accountId, Here).Code(), 1);
    EXPECT_FALSE(Online(accountId));

    StreamProbe moved(server.host->RtcPort(), Elsewhere);
    moved.ReadId();
    EXPECT_EQ(Claim(moved, accountId, Elsewhere).Code(), 1);
    EXPECT_EQ(server.Realtime().NetId(accountId), moved.Id());
}

TEST_F(AccountLink, NoClaimAfterLogoutOrOnceTheLoginHasExpired) {
    const int64_t leaver = SignUp("leaver");
    const std::string token = LogIn("leaver");
    ASSERT_EQ(Web("DELETE", "/api/Users/LogOut", token).status, 200);

    const int64_t sleeper = SignUp("sleeper");
    LogIn("sleeper");
    {
        // Opens the running server's database a second time to age the login by hand. The inner
        // scope closes this handle before the claims are made.
        Storage::Storage storage(server.dataDir, BrenvoTest::TestDatabaseSetting(server.dataDir));
        // There is no WHERE, so every session row gets an expiry that has long passed.
        storage.db.Exec("UPDATE sessions SET expires_at = 1");
    }

    StreamProbe connection(server.host->RtcPort());
    connection.ReadId();
    for (const int64_t accountId : {leaver, sleeper}) {
        EXPECT_EQ(Claim(connection, accountId, Here).Code(), 1);
        EXPECT_FALSE(Online(accountId)) << accountId;
    }
}

TEST_F(AccountLink, ARefusedClaimDropsTheConnectionsLinkAndLogsOneLine) {
    const int64_t mine = SignUp("owner");
    const std::string myToken = LogIn("owner");
    const int64_t theirs = SignUp("stranger");
    // Logged in from the other address, so the later claim from Here is one the server must
    // refuse.
    const std::string theirToken = LogIn("stranger", Elsewhere);

    StreamProbe connection(server.host->RtcPort());
    connection.ReadId();
    // The link has to exist first, otherwise its absence at the end would prove nothing.
    ASSERT_EQ(Claim(connection, mine, Here).Code(), 1);
    ASSERT_TRUE(Online(mine));

    std::ostringstream log;
    // The server runs in this process, so its log lines go to the same std::cerr. The old buffer
    // is put back right after the claim, because std::cerr must not keep pointing at `log` once
    // that is destroyed.
    auto* previous = std::cerr.rdbuf(log.rdbuf());
    const auto written = Claim(connection, theirs, Here);
    std::cerr.rdbuf(previous);

    EXPECT_EQ(written.Code(), 1);
    EXPECT_EQ(MemoryOf(connection), theirs);
    EXPECT_FALSE(Online(theirs));
    EXPECT_FALSE(Online(mine)) << "the memory no longer names this account, so the link goes with it";

    const std::string lines = log.str();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find("not linked"), std::string::npos) << lines;
    // The log line must not give away either account's login token.
    EXPECT_EQ(lines.find(myToken), std::string::npos);
    EXPECT_EQ(lines.find(theirToken), std::string::npos);
}

TEST_F(AccountLink, WithATokenOnlyThatAccountsConnectionsAreServed) {
    // Two players behind one address (shared NAT): the address check alone cannot tell them apart.
    const int64_t alice = SignUp("alice");
    const int64_t bob = SignUp("bob");
    const std::string aliceToken = LogIn("alice");
    const std::string bobToken = LogIn("bob");
    StreamProbe aliceConnection(server.host->RtcPort());
    aliceConnection.ReadId();
    const std::string id = aliceConnection.Id();
    // Every call comes from Here, so between two calls for the same act only the token differs. An
    // empty token leaves the header out.
    auto call = [&](const std::string& method, const std::string& path, const nlohmann::json& body,
                    const std::string& token) {
        std::vector<std::string> headers;
        if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
        return Http(method, server.Url(path), body.is_null() ? std::string() : body.dump(), Here, headers)
            .Code();
    };
    auto claim = [&](int64_t account, const std::string& token) {
        return call("POST", "/client/addDataOnMemory", {{"Id", id}, {"Key", "myId"}, {"Value", account}},
                    token);
    };

    // With a token, a claim for the wrong account is refused outright with -3. Without one, the
    // write is answered 1 even when nothing gets linked.
    EXPECT_EQ(claim(alice, bobToken), -3) << "bob's token cannot link alice";
    EXPECT_EQ(claim(bob, std::string(64, 'a')), -3) << "an unknown token proves nothing";
    EXPECT_FALSE(Online(alice));
    EXPECT_FALSE(Online(bob));
    EXPECT_EQ(claim(alice, aliceToken), 1);
    EXPECT_EQ(server.Realtime().NetId(alice), id);

    // The order counts: the last act leaves the channel that the first one joined.
    const struct {
        const char* name;
        std::string method, path;
        nlohmann::json body;
    } acts[] = {
        {"subscribe", "POST", "/client/subscribeChannel", {{"Id", id}, {"ChannelName", "room"}}},
        {"write memory", "POST", "/client/addDataOnMemory", {{"Id", id}, {"Key", "k"}, {"Value", 1}}},
        {"unsubscribe", "DELETE", "/client/unsubscribeChannel?id=" + id + "&channelName=room", nullptr},
    };
    for (const auto& act : acts) {
        SCOPED_TRACE(act.name);
        // Bob goes first on purpose. Had his subscribe taken effect, alice's would be answered
        // -101 for joining twice, so her 1 also shows that his refused call changed nothing.
        EXPECT_EQ(call(act.method, act.path, act.body, bobToken), -3) << "bob's token acts only for bob";
        EXPECT_EQ(call(act.method, act.path, act.body, aliceToken), 1);
    }
    // Linked by alice's token, the connection now needs it: the address alone no longer does.
    EXPECT_EQ(call("POST", "/client/addDataOnMemory", {{"Id", id}, {"Key", "k"}, {"Value", 2}}, ""), -3);
}

}  // namespace
}  // namespace BrenvoServer::Testing
