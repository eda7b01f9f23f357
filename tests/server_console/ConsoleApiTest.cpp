// The console's API over a server hosted in-process with its web service, realtime server and game:
// a ban closes the player's live stream and refuses the player's client; the live matches list a match
// in play and its words as they are played.

#include <gtest/gtest.h>

#include <set>

#include "../server_game/GameFixture.h"
#include "ConsoleClient.h"

namespace BrenvoServer::Testing {
namespace {

using Console::Role;

TEST(ConsoleApiTest, ABanClosesThePlayersStreamAndRefusesItsCalls) {
    GameServer server;
    ConsoleClient console(*server.hosted.host, Role::Moderator);
    const auto banned = server.NewPlayer();
    const auto bystander = server.NewPlayer();
    ASSERT_TRUE(server.hosted.Realtime().IsOnline(banned->account));

    const auto ban =
        console.Post("players/" + std::to_string(banned->account) + "/ban", {{"reason", "cheating"}});
    ASSERT_EQ(ban.status, 200) << ban.text;
    EXPECT_TRUE(banned->stream->WaitClosed());
    EXPECT_TRUE(WaitFor([&] { return !server.hosted.Realtime().IsOnline(banned->account); }));
    EXPECT_EQ(server.Web("GET", "/api/Users/Info", banned->token, nullptr, banned->address).status, 403);
    // A new stream of the banned player, from the address of its login, cannot link the account again
    // (the claim is taken and left unlinked, as for any claim without a login behind it).
    StreamProbe again(server.hosted.host->RtcPort(), banned->address);
    const std::string id = again.ReadId();
    const auto claim =
        Http("POST", server.hosted.Url("/client/addDataOnMemory"),
             nlohmann::json{{"Id", id}, {"Key", "myId"}, {"Value", banned->account}}.dump(), banned->address);
    EXPECT_EQ(claim.status, 200) << claim.text;
    EXPECT_FALSE(server.hosted.Realtime().IsOnline(banned->account));
    // Nobody else is touched.
    EXPECT_TRUE(bystander->stream->StayFor(200ms));
    EXPECT_EQ(server.Web("GET", "/api/Users/Info", bystander->token, nullptr, bystander->address).status,
              200);
}

TEST(ConsoleApiTest, LiveMatchesShowTheMatchInPlayAndItsWordsAsTheyArePlayed) {
    GameServer server;
    ConsoleClient console(*server.hosted.host, Role::Viewer, 50);
    EXPECT_EQ(console.Get("matches").json["matches"], nlohmann::json::array());
    const auto a = server.NewPlayer();
    const auto b = server.NewPlayer();
    const StartedMatch match = QueueAndStart(*a, *b, Classic);
    ASSERT_NE(match.mover, nullptr);

    const auto listed = console.Get("matches");
    ASSERT_EQ(listed.status, 200) << listed.text;
    ASSERT_EQ(listed.json["matches"].size(), 1u) << listed.text;
    const nlohmann::json m = listed.json["matches"][0];
    EXPECT_EQ(m["id"], match.gameId);
    EXPECT_EQ(m["mode"], "classic");
    EXPECT_EQ(m["playing"], true);
    EXPECT_EQ(m["words"], nlohmann::json::array());
    std::set<std::string> names;
    for (const auto& p : m["players"]) {
        names.insert(p["name"].get<std::string>());
        EXPECT_EQ(p["score"], 0);
    }
    EXPECT_EQ(names, (std::set<std::string>{a->userName, b->userName}));
    const int moverIndex = m["players"][0]["account"] == match.mover->account ? 0 : 1;
    EXPECT_EQ(m["turn"], moverIndex);

    // Each word shows on the match's page once the referee has taken it, with the score and the turn.
    const std::vector<std::pair<Player*, std::string>> plays = {{match.mover, "سلام"}, {match.other, "مرد"}};
    std::vector<std::string> played;
    for (const auto& [who, word] : plays) {
        ASSERT_TRUE(who->Word(match.gameId, word).success);
        played.push_back(word);
        const auto page = console.Get("matches/" + match.gameId);
        ASSERT_EQ(page.status, 200) << page.text;
        EXPECT_EQ(page.json["words"], nlohmann::json(played));
    }
    const auto page = console.Get("matches/" + match.gameId);
    EXPECT_EQ(page.json["players"][moverIndex]["score"], 4);
    EXPECT_EQ(page.json["players"][1 - moverIndex]["score"], 3);
    EXPECT_EQ(page.json["turn"], moverIndex);

    EXPECT_EQ(console.Get("matches/m-none").status, 404);
    // The words' round trip reaches the dashboard.
    EXPECT_TRUE(WaitFor([&] {
        const auto dashboard = console.Get("dashboard");
        for (const auto& point : dashboard.json["nodes"][0]["points"])
            if (point["p50Ms"].is_number() && point["p99Ms"].is_number()) return true;
        return false;
    }));
}

}  // namespace
}  // namespace BrenvoServer::Testing
