// Custom matches: a rematch or a challenge asked with requestToJoinMatch, answered with acceptJoinMatch
// or rejctCustomMatchRequest, and joined with createOrJoinCustomMatch.

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "server/game/SenderRate.h"

namespace BrenvoServer::Testing {
namespace {

using nlohmann::json;

// In these three helpers the first argument is the player who makes the call. On success the
// result holds the id of the new match; on refusal it can hold a reason such as TooManyRequests.
CallAnswer Ask(Player& requester, Player& opponent, int type) {
    return requester.Call("matchMaking", "requestToJoinMatch",
                          {{"senderId", requester.id}, {"opponentId", opponent.id}, {"type", type}});
}
// Names both sides and the match id, which must fit the request that was made.
CallAnswer Accept(Player& opponent, Player& requester, const std::string& matchId, int type) {
    return opponent.Call(
        "matchMaking", "acceptJoinMatch",
        {{"requesterId", requester.id}, {"opponentId", opponent.id}, {"matchId", matchId}, {"type", type}});
}
// Both sides use the same call, and it works only once the request has been accepted.
CallAnswer Join(Player& player, const std::string& matchId, int type) {
    return player.Call("matchMaking", "createOrJoinCustomMatch",
                       {{"netId", player.id}, {"matchId", matchId}, {"type", type}});
}

// Plays one match to its end, then runs the whole exchange: ask (4000 to the opponent), accept
// (4001 to the requester), both join, both get ready. It runs once for each side as the requester.
TEST(CustomMatch, ARematchAskedByEitherSideStartsANewMatch) {
    for (const bool winnerAsks : {true, false}) {
        SCOPED_TRACE(winnerAsks ? "the winner asks" : "the loser asks");
        GameServer server;
        auto a = server.NewPlayer(), b = server.NewPlayer();
        const StartedMatch first = QueueAndStart(*a, *b, DeathMatch);
        ASSERT_TRUE(first.mover);
        ASSERT_TRUE(first.mover->Call("game", "leaveGame", {{"netId", first.mover->id}}).success);
        // Both wait for the end packet before anyone asks again, because a player still in a match
        // is answered InMatch.
        ASSERT_TRUE(first.other->Next(1002) && first.mover->Next(1002));
        // The mover left and so lost, which makes first.other the winner. With winnerAsks true,
        // first.other sends the request.
        Player& requester = winnerAsks ? *first.other : *first.mover;
        Player& opponent = winnerAsks ? *first.mover : *first.other;

        const auto asked = Ask(requester, opponent, DeathMatch);
        ASSERT_TRUE(asked.success) << asked.text;
        const std::string matchId = asked.result.get<std::string>();
        EXPECT_NE(matchId, first.gameId);
        const auto request = opponent.Next(4000);
        ASSERT_TRUE(request);
        EXPECT_EQ((*request)["Id"], requester.id);
        EXPECT_EQ((*request)["Content"], (json{{"matchId", matchId}, {"type", DeathMatch}}));

        // The same call succeeds a few lines down, so the missing acceptance is the only thing
        // that stops it here.
        EXPECT_FALSE(Join(requester, matchId, DeathMatch).success) << "not accepted yet";
        ASSERT_TRUE(Accept(opponent, requester, matchId, DeathMatch).success);
        const auto accepted = requester.Next(4001);
        ASSERT_TRUE(accepted);
        EXPECT_EQ((*accepted)["Content"], (json{{"matchId", matchId}, {"type", DeathMatch}}));

        EXPECT_TRUE(Join(opponent, matchId, DeathMatch).success);
        EXPECT_TRUE(Join(requester, matchId, DeathMatch).success);
        const StartedMatch second = StartReady(requester, opponent, matchId);
        ASSERT_TRUE(second.mover);
        EXPECT_TRUE(second.mover->Word(matchId, "سلام").success);
    }
}

// Turning a request down removes it: accepting, joining from either side and turning it down again
// must all fail afterwards.
TEST(CustomMatch, AChallengeTurnedDownTellsTheRequesterAndCannotBeJoined) {
    GameServer server;
    auto a = server.NewPlayer(), b = server.NewPlayer();
    const auto asked = Ask(*a, *b, Classic);
    ASSERT_TRUE(asked.success);
    const std::string matchId = asked.result.get<std::string>();
    ASSERT_TRUE(b->Next(4000));
    // No match id is sent. The request is found by the two players, with opponentId naming the one
    // who asked.
    EXPECT_TRUE(
        b->Call("matchMaking", "rejctCustomMatchRequest", {{"netId", b->id}, {"opponentId", a->id}}).success);
    const auto refused = a->Next(4002);
    ASSERT_TRUE(refused);
    // The packet carries the id of the player who refused, not the requester's own.
    EXPECT_EQ((*refused)["Id"], b->id);
    EXPECT_FALSE(Accept(*b, *a, matchId, Classic).success);
    EXPECT_FALSE(Join(*a, matchId, Classic).success);
    EXPECT_FALSE(Join(*b, matchId, Classic).success);
    EXPECT_FALSE(
        b->Call("matchMaking", "rejctCustomMatchRequest", {{"netId", b->id}, {"opponentId", a->id}}).success)
        << "nothing left to turn down";
}

TEST(CustomMatch, ARequestNeedsAConnectedOpponentAndExpires) {
    GameServer server([](GameSettings& s) { s.requestLifetimeMs = 300; });
    auto a = server.NewPlayer(), b = server.NewPlayer();
    // No connection has this id, so there is nobody to pass the request on to.
    EXPECT_FALSE(a->Call("matchMaking", "requestToJoinMatch",
                         {{"senderId", a->id}, {"opponentId", "zzzzz"}, {"type", Classic}})
                     .success);
    EXPECT_FALSE(Ask(*a, *a, Classic).success) << "not oneself";
    const auto asked = Ask(*a, *b, Classic);
    ASSERT_TRUE(asked.success);
    ASSERT_TRUE(b->Next(4000));
    // 600 ms is twice the request's lifetime of 300 ms. The wait is checked on b's stream, so that
    // the refusal below is due to the expiry and not to a lost connection.
    ASSERT_TRUE(b->stream->StayFor(600ms));
    EXPECT_FALSE(Accept(*b, *a, asked.result.get<std::string>(), Classic).success) << "expired";
    // a is told nothing, neither of the late acceptance nor of the expiry.
    EXPECT_TRUE(a->Silent(0ms));
}

// Take is given the time by its caller, so ten minutes pass here without any waiting.
TEST(CustomMatch, SenderRateAllowsABurstThenRefillsEvenlyAndForgets) {
    using Game::SenderRate;
    const auto t0 = SenderRate::Clock::time_point{} + std::chrono::hours(1);
    SenderRate rate(3, std::chrono::seconds(30));  // one event back every 10 s
    struct Step {
        const char* name;
        const char* sender;
        std::chrono::milliseconds at;
        bool allowed;
    };
    // The rows build on each other and must stay in order. With one event back every 10 s, 9000 ms
    // have earned only 0.9 of one, and 10100 ms just over one, which is spent at once. By 600000
    // ms about 59 would be back, but the burst caps them at 3. Refused tries cost nothing, or the
    // one at 10100 ms would fail too.
    const Step steps[] = {
        {"first of the burst", "aaaaa", 0ms, true},
        {"second", "aaaaa", 0ms, true},
        {"third", "aaaaa", 1ms, true},
        {"burst used up", "aaaaa", 2ms, false},
        {"another sender has its own", "bbbbb", 2ms, true},
        {"not yet refilled", "aaaaa", 9000ms, false},
        {"one back after 10 s", "aaaaa", 10100ms, true},
        {"and only one", "aaaaa", 10200ms, false},
        {"a long pause refills no more than the burst", "aaaaa", 600000ms, true},
        {"burst 2", "aaaaa", 600000ms, true},
        {"burst 3", "aaaaa", 600000ms, true},
        {"burst 4 refused", "aaaaa", 600000ms, false},
    };
    for (const Step& s : steps) EXPECT_EQ(rate.Take(s.sender, t0 + s.at), s.allowed) << s.name;
    // The time stays at 600000 ms, where the last try was refused, so only forgetting the sender
    // can explain the success.
    rate.Forget("aaaaa");
    EXPECT_TRUE(rate.Take("aaaaa", t0 + 600000ms)) << "a closed connection's count is gone";
}

// Sends 40 requests in a row and compares how many were let through with the limit, and then with
// the packets the opponent received.
TEST(CustomMatch, ChallengesFromOneSenderAreLimitedAndEachRefusalPushesNothing) {
    constexpr int PerMinute = 3;
    GameServer server([](GameSettings& s) { s.challengesPerMinute = PerMinute; });
    auto a = server.NewPlayer(), b = server.NewPlayer(), c = server.NewPlayer();
    // Taken before the first request, so that the elapsed time covers every refill.
    const auto start = std::chrono::steady_clock::now();
    int accepted = 0;
    for (int i = 0; i < 40; ++i) {
        // The two types alternate, so the limit has to count a sender's requests of both types
        // together.
        const auto asked = Ask(*a, *b, i % 2 ? Classic : DeathMatch);
        if (asked.success) {
            ++accepted;
        } else {
            EXPECT_EQ(asked.result, "TooManyRequests") << asked.text;
        }
    }
    // One comes back every 20 s; the calls may have taken a while on a busy machine.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(accepted, PerMinute);
    // The division counts whole 20 s steps, and the 1 leaves room for a partly elapsed one. After
    // 45 s the bound is 3 + 1 + 2 = 6.
    EXPECT_LE(accepted, PerMinute + 1 + elapsed / std::chrono::seconds(20));
    // While packets are still due, each gets up to 5000 ms. Once all have come, a last look of 300
    // ms would catch one too many.
    int pushed = 0;
    while (b->Next(4000, pushed < accepted ? 5000ms : 300ms)) ++pushed;
    EXPECT_EQ(pushed, accepted) << "b got a packet for each request let through and none more";
    // c asks the same opponent, so the limit belongs to the sender and not to the player being
    // asked.
    EXPECT_TRUE(Ask(*c, *b, Classic).success) << "another sender is not held back by a";
    EXPECT_TRUE(b->Next(4000));
}

}  // namespace
}  // namespace BrenvoServer::Testing
