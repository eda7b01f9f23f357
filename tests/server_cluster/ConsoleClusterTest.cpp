// The operator console of one node of a cluster: a ban closes the player's stream on the other node, the
// node-to-node calls behind that (and behind the dashboard) are not reachable from the public HTTP side,
// and the dashboard shows every live node's figures.

#include <gtest/gtest.h>

#include <chrono>

#include "../server_console/ConsoleClient.h"
#include "ClusterFixture.h"
#include "server/storage/Storage.h"
#include "server/web/ServerConfig.h"

namespace BrenvoServer::Testing {
namespace {

// A player account in the database of the node whose console acts on it.
int64_t NewAccount(const HostedServer& node, const std::string& userName) {
    const std::string dataDir = node.host->Options().dataDir;
    // Opens a second handle on the node's own database, using the settings in its data directory,
    // so the account is written beside the running host and not through its API. The handle is
    // released on return.
    Storage::Storage storage(dataDir, ServerConfig::LoadOrCreate(dataDir).database);
    Storage::NewUser user;
    user.userName = userName;
    user.displayName = userName;
    user.passwordHash = "unused";
    user.avatar = "Male";
    int64_t id = 0;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // A fatal ASSERT needs a void function, so a failed creation is only recorded here and the
    // test goes on with whatever id holds.
    EXPECT_EQ(storage.users.Create(user, now, id), Storage::CreateUserOutcome::Created);
    return id;
}

class ConsoleCluster : public ::testing::Test {
protected:
    // Must stay the first member: members are built in order and destroyed in reverse, so Redis is
    // up before either node starts and outlives both.
    RedisProcess redis;
    std::unique_ptr<HostedServer> a = StartNode(redis, 'a');
    std::unique_ptr<HostedServer> b = StartNode(redis, 'b');
};

TEST_F(ConsoleCluster, ABanOnOneNodeClosesThePlayersStreamOnTheOther) {
    const int64_t banned = NewAccount(*a, "banned_one"), bystander = NewAccount(*a, "bystander");
    Player onB(b->host->RtcPort(), b->host->RtcApiPort(), "127.0.0.2", banned);
    Player alsoOnB(b->host->RtcPort(), b->host->RtcApiPort(), "127.0.0.3", bystander);
    // The stream is on b but the question goes to a, so this passes only once a knows of a
    // connection it does not hold. The ban has to wait for that.
    ASSERT_TRUE(WaitFor([&] { return a->Realtime().IsOnline(banned); }));

    ConsoleClient console(*a->host, Console::Role::Moderator);
    const auto ban = console.Post("players/" + std::to_string(banned) + "/ban", {{"reason", "cheating"}});
    ASSERT_EQ(ban.status, 200) << ban.text;
    EXPECT_TRUE(onB.stream->WaitClosed());
    EXPECT_TRUE(WaitFor([&] { return !a->Realtime().IsOnline(banned); }));
    // Checked after the banned stream has closed, so a ban that closed every stream on b would
    // show up here.
    EXPECT_TRUE(alsoOnB.stream->StayFor(200ms));
    EXPECT_TRUE(a->Realtime().IsOnline(bystander));
}

TEST_F(ConsoleCluster, TheNodeCallsAreNotOnThePublicHttpSide) {
    const int64_t account = NewAccount(*a, "kept_online");
    Player onB(b->host->RtcPort(), b->host->RtcApiPort(), "127.0.0.2", account);
    struct Case {
        const char* method;
        std::string target;
    };
    // Each path is tried with both verbs, and the close-account target names an account with a
    // live stream, so a call that got through would have something to close.
    const std::vector<Case> cases = {
        {"POST", "/node/close-account/" + std::to_string(account)},
        {"GET", "/node/close-account/" + std::to_string(account)},
        {"GET", "/node/metrics"},
        {"POST", "/node/metrics"},
    };
    for (const auto& node : {&a, &b})
        for (const Case& c : cases) {
            const auto answer = Http(c.method, (*node)->Url(c.target), {}, "127.0.0.2");
            // Any status outside 200 to 299 passes, so the test does not depend on how the call is
            // refused. The body is checked separately, whatever the status.
            EXPECT_TRUE(answer.status < 200 || answer.status >= 300) << c.method << " " << c.target;
            EXPECT_EQ(answer.text.find("brenvo_"), std::string::npos) << c.target << ": " << answer.text;
        }
    EXPECT_TRUE(onB.stream->StayFor(300ms)) << "a public call closed the stream";
    EXPECT_TRUE(a->Realtime().IsOnline(account));
}

TEST_F(ConsoleCluster, TheDashboardShowsEveryNodesFigures) {
    // One client on a and two on b: unequal counts make swapped or copied figures fail.
    Player onA(a->host->RtcPort(), a->host->RtcApiPort(), "127.0.0.2", 101);
    Player onB1(b->host->RtcPort(), b->host->RtcApiPort(), "127.0.0.3", 102);
    Player onB2(b->host->RtcPort(), b->host->RtcApiPort(), "127.0.0.4", 103);

    ConsoleClient console(*a->host, Console::Role::Viewer, 50);
    // The latest point of each node, once both have one with these connections.
    std::map<std::string, nlohmann::json> latest;
    const bool seen = WaitFor(
        [&] {
            const auto answer = console.Get("dashboard");
            if (answer.status != 200 || answer.json["node"] != "a") return false;
            // Emptied on each poll so that a node absent from this answer cannot count through an
            // older point.
            latest.clear();
            for (const auto& n : answer.json["nodes"])
                if (!n["points"].empty()) latest[n["node"]] = n["points"].back();
            // The count checks come before the indexing because operator[] on a map would insert a
            // missing node.
            return latest.size() == 2 && latest.count("a") && latest.count("b") &&
                   latest["a"]["clients"] == 1 && latest["b"]["clients"] == 2;
        },
        10000ms);
    ASSERT_TRUE(seen) << nlohmann::json(latest).dump();
}

}  // namespace
}  // namespace BrenvoServer::Testing
