// Who may reach what: every player path needs a valid bearer token, a token reaches only its own
// player's data, public views of others hide private members, and no secret reaches the log.

#include <boost/asio/io_context.hpp>
#include <mutex>
#include <thread>
#include <utility>

#include "WebServerFixture.h"
#include "server/common/OnlineDirectory.h"
#include "server/web/WebLog.h"
#include "server/web/WebService.h"

namespace BrenvoTest {
namespace {

using nlohmann::json;

// One request of the table below; the body is raw JSON text, empty where the path takes none.
struct PathCase {
    const char* method;
    const char* path;
    const char* body;
};

// A new path for players belongs in this list, as the test below checks only what stands here.
// Several entries change data (coins, name, meta, log-out), so a call wrongly let through would
// also leave a trace.
const std::vector<PathCase> kPlayerPaths = {
    {"PUT", "/api/Users/VerifyLogin", ""},
    {"GET", "/api/Users/isOnline", ""},
    {"POST", "/api/Users/CreateMeta", R"({"metaKey":"k","value":"v"})"},
    {"PUT", "/api/Users/editMetaValue", R"({"key":"k","newVal":"v"})"},
    {"GET", "/api/Users/GetMeta/k", ""},
    {"DELETE", "/api/Users/DeleteMeta/k", ""},
    {"GET", "/api/Users/Info", ""},
    {"GET", "/api/Users/winAndLoseCount", ""},
    {"GET", "/api/Users/myId", ""},
    {"GET", "/api/Users/inMatch/opponentInfo/1", ""},
    {"DELETE", "/api/Users/LogOut", ""},
    {"GET", "/api/Users/Search/ByUserName?query=a", ""},
    {"PUT", "/api/Users/editUserName", R"({"username":"other"})"},
    {"PUT", "/api/Users/changeCurrentAvatar", R"({"avatarName":"3"})"},
    {"PUT", "/api/Users/coin/change", R"({"value":100,"reason":"r"})"},
    {"POST", "/api/Users/report", R"({"UserId":1,"Description":"d"})"},
    {"POST", "/api/Words/suggest", R"({"word":"w"})"},
    {"POST", "/api/Words/notExists/Add", R"({"words":["w"]})"},
};

class AccessTest : public WebServerTest {};

TEST_F(AccessTest, EveryPlayerPathAnswers401WithoutAValidToken) {
    const std::string real = NewPlayer("owner_one");
    const std::vector<std::pair<const char*, std::string>> tokens = {
        {"no token", ""},
        {"unknown token", std::string(64, 'a')},
        {"malformed token", "not-a-token"},
        {"token with SQL", "' OR 1=1 --"},
        {"token in upper case",
         [&] {
             // Works on a copy, as the real token is needed again at the end. The result differs
             // from it only in the case of its letters, so a lookup that ignores case would let it
             // in.
             std::string t = real;
             for (char& c : t) c = static_cast<char>(toupper(c));
             return t;
         }()},
    };
    // 18 paths with 5 tokens each make 90 calls, and each must give the same status and code,
    // whatever is wrong with the token.
    for (const auto& p : kPlayerPaths) {
        for (const auto& [label, token] : tokens) {
            const auto answer = Call(p.method, p.path, token, std::string(p.body));
            EXPECT_EQ(answer.status, 401) << p.method << " " << p.path << " with " << label;
            EXPECT_EQ(answer.ResultCode(), 305) << p.path;
        }
    }
    // Nothing above changed the real player's data.
    const auto info = Call("GET", "/api/Users/Info?includeMeta=True", real).Json();
    // A coin change let through would show 1100 here, a created meta would make the list
    // non-empty, and a log-out would have ended this token.
    EXPECT_EQ(info["Coin"], 1000);
    EXPECT_EQ(info["UserName"], "owner_one");
    EXPECT_TRUE(info["Meta"].empty());
}

TEST_F(AccessTest, APlayersTokenReachesOnlyThatPlayersData) {
    const std::string alice = NewPlayer("alice");
    const std::string bob = NewPlayer("bob");
    ASSERT_EQ(Call("POST", "/api/Users/CreateMeta", alice,
                   json{{"metaKey", "PassedLevels"}, {"value", R"(["ch1-lvl1"])"}})
                  .status,
              200);
    ASSERT_EQ(Call("PUT", "/api/Users/coin/change", alice,
                   json{{"value", 500}, {"reason", "ست شدن اشکال در کازینو ماشین"}})
                  .status,
              200);

    // Bob asks for the same key and sees only his own (absent) value.
    EXPECT_EQ(Call("GET", "/api/Users/GetMeta/PassedLevels", bob).ResultCode(), 111);
    // Bob gets the answer for a key that does not exist, and Alice's value, read below, has
    // survived his attempt to delete it.
    EXPECT_EQ(Call("DELETE", "/api/Users/DeleteMeta/PassedLevels", bob).ResultCode(), 111);
    EXPECT_EQ(Call("GET", "/api/Users/Info", bob).Json()["Coin"], 1000);
    EXPECT_EQ(Call("GET", "/api/Users/GetMeta/PassedLevels", alice).Json()["value"], R"(["ch1-lvl1"])");
    EXPECT_EQ(Call("GET", "/api/Users/Info", alice).Json()["Coin"], 1500);
}

TEST_F(AccessTest, OthersSeeOnlyThePublicViewOfAPlayer) {
    auto body = SignUpBody("private_person");
    body["Email"] = "me@example.com";
    body["PhoneNumber"] = "09351112233";
    ASSERT_EQ(SignUp(body).status, 200);
    const std::string owner = Login("private_person").Json()["token"];
    const std::string other = NewPlayer("curious");

    const auto found = Call("GET", "/api/Users/Search/ByUserName?query=private", other).Json();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["UserName"], "private_person");
    // Private members stay in the answer but are blanked: the texts are empty and the coins 0,
    // although a new player has 1000. Meta is left out altogether.
    EXPECT_EQ(found[0]["Email"], "");
    EXPECT_EQ(found[0]["PhoneNumber"], "");
    EXPECT_EQ(found[0]["Coin"], 0);
    EXPECT_FALSE(found[0].contains("Meta"));

    const auto own = Call("GET", "/api/Users/Info", owner).Json();
    EXPECT_EQ(own["Email"], "me@example.com");
    EXPECT_EQ(own["PhoneNumber"], "09351112233");
}

class LoggedAccessTest : public WebServerTest {
protected:
    json ExtraConfig() const override { return {{"accessLog", true}}; }
    void SetUp() override {
        // The sink is set before the server starts, so no line is missed. The lock lets the
        // server's threads add lines while the test reads them.
        BrenvoServer::SetWebLogSink([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_ += line + "\n";
        });
        WebServerTest::SetUp();
    }
    void TearDown() override {
        // The server stops first and the sink is cleared after it, because the sink holds a
        // pointer to this fixture and must not outlive it.
        WebServerTest::TearDown();
        BrenvoServer::SetWebLogSink({});
    }
    std::string Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::mutex mutex_;
    std::string lines_;
};

TEST_F(LoggedAccessTest, NoTokenOrPasswordReachesTheLog) {
    const std::string token = NewPlayer("logged_player", "hunter22");
    // The check of the login hands out a new token in place of the first; neither may appear in
    // the log.
    const std::string rotated = Call("PUT", "/api/Users/VerifyLogin", token).Json()["token"];
    Call("GET", "/api/Users/GetMeta/x", rotated);
    Call("GET", "/api/Users/Search/ByUserName?query=secretquery", rotated);
    Call("GET", "/api/global/v2/update/localDatabase/dl/" + std::string(64, 'b'));
    const std::string log = Lines();
    // These two lines prove that requests were logged at all; with an empty log the search for
    // secrets below would pass without testing anything. The second also shows the download token
    // replaced by a placeholder.
    EXPECT_NE(log.find("PUT /api/Users/VerifyLogin 200"), std::string::npos) << log;
    EXPECT_NE(log.find("/dl/{token} 404"), std::string::npos) << log;
    // The password is searched for as its digest, the form in which it is sent.
    for (const std::string& secret :
         {token, rotated, Md5Hex("hunter22"), std::string("secretquery"), std::string(64, 'b')})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// The realtime server is the real directory; here a fixed one stands in for it so that the online
// members can be seen without a realtime client.
class FixedDirectory : public BrenvoServer::OnlineDirectory {
public:
    bool IsOnline(int64_t id) const override { return id == onlineId; }
    std::string NetId(int64_t id) const override { return id == onlineId ? "conn-42" : ""; }
    // Has no lock, so it must be set before the service's thread starts; 0 stands for nobody
    // online.
    int64_t onlineId = 0;
};

class OnlineDirectoryTest : public WebServerTest {};

TEST_F(OnlineDirectoryTest, OnlineStateAndNetIdComeFromTheDirectory) {
    const std::string token = NewPlayer("online_one");
    const std::string watcher = NewPlayer("watcher");
    const int64_t id = MyId(token);
    // The players were made through the fixture's server; it stops here so that the service below
    // has the data directory to itself. Their tokens stay valid because they are stored there.
    StopServer();

    FixedDirectory directory;
    directory.onlineId = id;
    boost::asio::io_context io;
    BrenvoServer::ServerOptions options;
    options.dataDir = dataDir_;
    // With port 0 the system picks a free port, which Listen returns.
    options.webPort = 0;
    BrenvoServer::WebService web(io, options, &directory);
    const uint16_t port = web.Listen();
    // Started after Listen, because run returns at once when the context has no work yet.
    std::thread runner([&io] { io.run(); });
    TestHttp http("http://127.0.0.1:" + std::to_string(port));
    auto get = [&](const std::string& path, const std::string& bearer) {
        return http.Request("GET", path, "", {"Authorization: Bearer " + bearer}).Json();
    };
    EXPECT_EQ(get("/api/Users/isOnline", token)["isOnline"], true);
    EXPECT_EQ(get("/api/Users/isOnline", watcher)["isOnline"], false);
    const auto info = get("/api/Users/Info", token);
    EXPECT_EQ(info["IsOnline"], true);
    EXPECT_EQ(info["NetId"], "conn-42");
    const auto opponent = get("/api/Users/inMatch/opponentInfo/" + std::to_string(id), watcher);
    EXPECT_EQ(opponent["IsOnline"], true);
    EXPECT_EQ(opponent["NetId"], "") << "the duel's packets name the opponent's connection";
    const auto found = get("/api/Users/Search/ByUserName?query=online", watcher)[0];
    EXPECT_EQ(found["IsOnline"], true);
    EXPECT_EQ(found["NetId"], "") << "a search hands out no connection id";
    // The service stops before its context, and the thread is joined before the directory, the
    // context and the service it uses go out of scope.
    web.Stop();
    io.stop();
    runner.join();
}

}  // namespace
}  // namespace BrenvoTest
