// Calls that try to act for someone else, or in a match or request the caller has no part in: each is
// refused and changes nothing.

#include <gtest/gtest.h>

#include "GameFixture.h"

namespace BrenvoServer::Testing {
namespace {

using nlohmann::json;

// Each refused call is followed by two proofs that it left no trace: neither player hears a
// packet, and the mover can still play the very same word.
TEST(Attack, WordsFromAnyoneButThePlayerWhoseTurnItIsAreRefused) {
    GameServer server;
    auto a = server.NewPlayer(), b = server.NewPlayer(), c = server.NewPlayer();
    const StartedMatch m = QueueAndStart(*a, *b, Classic);
    ASSERT_TRUE(m.mover);
    struct Case {
        const char* name;
        Player* sender;
        std::string from;
    };
    // Each row gets one thing wrong. c has its own valid login but no seat in the match, m.other
    // has a seat but not the turn, and the mover has both but calls from an address that is not
    // its own.
    const Case cases[] = {
        {"a match one does not play", c.get(), c->address},
        {"the other player's turn", m.other, m.other->address},
        {"another address", m.mover, "127.0.0.99"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto answer =
            k.sender->Call("game", "checkWord", {{"gameId", m.gameId}, {"word", "سلام"}}, k.from);
        EXPECT_EQ(answer.code, static_cast<int>(ApiResponseCode::AccessDenied)) << answer.text;
        EXPECT_FALSE(answer.success);
    }
    // A match id that does not exist is answered with ChannelNotFound, unlike a real match the
    // caller has no part in, which gives AccessDenied above.
    EXPECT_EQ(c->Word("mnosuchmatch", "سلام").code, static_cast<int>(ApiResponseCode::ChannelNotFound));
    // The 200 ms spent on the first stream also give a stray packet time to reach the second, so
    // that one is checked without a further wait.
    EXPECT_TRUE(m.mover->Silent(200ms));
    EXPECT_TRUE(m.other->Silent(0ms));
    // This would fail if a refused call had marked the word as played or passed the turn on.
    EXPECT_TRUE(m.mover->Word(m.gameId, "سلام").success) << "the word is still free and the turn unchanged";
}

// Both players share one address, so the address cannot tell whose call it is and the token has
// to. The same word is sent twice with only the token changed: the waiting player's is refused,
// the mover's is accepted.
TEST(Attack, BehindOneAddressATokenPlaysOnlyItsOwnAccountsTurn) {
    GameServer server;
    auto a = server.NewPlayer();
    // A second player on a's address, as two people behind one home router.
    auto b = std::make_unique<Player>(server, a->address, "sameaddress");
    const StartedMatch m = QueueAndStart(*a, *b, Classic);
    ASSERT_TRUE(m.mover);
    const std::string url = server.hosted.Url("");
    const Params word = {{"gameId", m.gameId}, {"word", "سلام"}};
    // The parameters name the match and the word but no player, so the server can take the
    // caller's identity only from the token.
    const auto other = CallMain(url, "game", "checkWord", word, m.other->address, m.other->token);
    EXPECT_EQ(other.code, static_cast<int>(ApiResponseCode::AccessDenied)) << other.text;
    EXPECT_TRUE(m.mover->Silent(200ms) && m.other->Silent(0ms)) << "nothing was played";
    const auto own = CallMain(url, "game", "checkWord", word, m.mover->address, m.mover->token);
    EXPECT_TRUE(own.success) << own.text;
}

TEST(Attack, ChannelMembersWithATokenAreAnsweredOnlyForTheTokensOwnMember) {
    GameServer server;
    auto a = server.NewPlayer(), b = server.NewPlayer();
    // Only a joins the room, so the member list read below can hold no one else placed there by
    // this test.
    ASSERT_EQ(Http("POST", server.hosted.Url("/client/subscribeChannel"),
                   json{{"Id", a->id}, {"ChannelName", "room"}}.dump(), a->address)
                  .Code(),
              1);
    struct Case {
        const char* name;
        std::string from, token;
        int code;
    };
    // The token decides and the address does not: a's token works even from a foreign address
    // (code 1), while b's token fails even from a's own address (code -3). A made-up token gets
    // the same -3 as one of the wrong account.
    const Case cases[] = {
        {"the member's token from its address", a->address, a->token, 1},
        {"the member's token from another address", "127.0.0.99", a->token, 1},
        {"another account's token from the member's address", a->address, b->token, -3},
        {"a token of no login", a->address, "not-a-token", -3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto answer = Http("GET", server.hosted.Url("/client/getChannelMembers?channelName=room"), {},
                                 k.from, {"Authorization: Bearer " + k.token});
        EXPECT_EQ(answer.Code(), k.code) << answer.text;
        // The body is read as a member list only on success; a refusal is judged by its code
        // alone.
        if (k.code == 1) {
            EXPECT_EQ(answer.Body()[0]["Memory"]["myId"], a->account);
        }
    }
}

// The calls name connections by netId, which other players can learn, so knowing an id must not be
// enough to act for it. The test tries this first on the queue and then on a running match.
TEST(Attack, CallsNamingAnotherConnectionAreRefused) {
    const int Denied = static_cast<int>(ApiResponseCode::AccessDenied);
    GameServer server;
    auto a = server.NewPlayer(), b = server.NewPlayer(), mallory = server.NewPlayer();
    // b waits in the classic queue; mallory tries to take it out, and to queue a.
    ASSERT_TRUE(b->Queue(Classic).success);
    // b's real id, sent from mallory's connection.
    const Params forB = {{"netId", b->id}};
    EXPECT_EQ(mallory->Call("matchMaking", "removeFromQueue", forB).code, Denied);
    EXPECT_EQ(mallory->Call("matchMaking", "addToQueue", {{"netId", a->id}, {"type", Classic}}).code, Denied);
    EXPECT_TRUE(a->Silent(200ms) && b->Silent(0ms)) << "a was not queued and so not paired with b";

    // b is still queued: a pairs with b.
    ASSERT_TRUE(a->Queue(Classic).success);
    // The pairing also proves that mallory's removeFromQueue did not take b out. The content of
    // packet 1000 is the match id that both sides need to get ready.
    const auto channel = a->Next(1000);
    ASSERT_TRUE(channel && b->Next(1000));
    const StartedMatch m = StartReady(*b, *a, (*channel)["Content"].get<std::string>());
    ASSERT_TRUE(m.mover);
    EXPECT_EQ(mallory->Call("game", "leaveGame", {{"netId", m.mover->id}}).code, Denied);
    EXPECT_EQ(mallory->Call("game", "sendEmoji", {{"netId", m.mover->id}, {"emoji", "x"}}).code, Denied);
    // Here mallory names itself truthfully, so the id check has nothing to object to; the call
    // must fail because mallory has no seat in this match.
    EXPECT_EQ(mallory->Call("game", "readyGame", {{"netId", mallory->id}, {"gameId", m.gameId}}).success,
              false);
    EXPECT_FALSE(mallory->Call("game", "leaveGame", {{"netId", mallory->id}}).success) << "plays no match";
    EXPECT_TRUE(m.mover->Silent(200ms) && m.other->Silent(0ms));
    EXPECT_TRUE(m.mover->Word(m.gameId, "سلام").success) << "the match goes on";
}

// Follows one challenge through asking, accepting and joining, with mallory trying to step in at
// each stage before the rightful player does. Each rightful call must still work afterwards, which
// shows that the failed tries did not use up the request or take a seat.
TEST(Attack, RequestsOneWasNotPartOfCannotBeAcceptedOrJoined) {
    GameServer server;
    auto a = server.NewPlayer(), b = server.NewPlayer(), mallory = server.NewPlayer();
    const auto asked = a->Call("matchMaking", "requestToJoinMatch",
                               {{"senderId", a->id}, {"opponentId", b->id}, {"type", Classic}});
    ASSERT_TRUE(asked.success);
    const std::string matchId = asked.result.get<std::string>();
    ASSERT_TRUE(b->Next(4000));

    // The requester and match id are real and mallory gives its own id, so this fails only because
    // the request was addressed to b.
    const Params asMallory = {
        {"requesterId", a->id}, {"opponentId", mallory->id}, {"matchId", matchId}, {"type", Classic}};
    EXPECT_FALSE(mallory->Call("matchMaking", "acceptJoinMatch", asMallory).success) << "not sent to mallory";
    // These are the correct parameters. b sends the same set later and succeeds, so the refusal
    // here comes from the sender alone.
    const Params asB = {
        {"requesterId", a->id}, {"opponentId", b->id}, {"matchId", matchId}, {"type", Classic}};
    EXPECT_EQ(mallory->Call("matchMaking", "acceptJoinMatch", asB).code,
              static_cast<int>(ApiResponseCode::AccessDenied))
        << "b's id from mallory's address";
    // a never asked mallory, so there is no request between the two to turn down.
    EXPECT_FALSE(
        mallory
            ->Call("matchMaking", "rejctCustomMatchRequest", {{"netId", mallory->id}, {"opponentId", a->id}})
            .success);
    EXPECT_TRUE(a->Silent(200ms)) << "no 4001 or 4002 reached a";

    ASSERT_TRUE(b->Call("matchMaking", "acceptJoinMatch", asB).success);
    ASSERT_TRUE(a->Next(4001));
    // The request is accepted by now but nobody has joined, so mallory would be the one to create
    // the match.
    EXPECT_FALSE(mallory
                     ->Call("matchMaking", "createOrJoinCustomMatch",
                            {{"netId", mallory->id}, {"matchId", matchId}, {"type", Classic}})
                     .success);
    EXPECT_TRUE(b->Call("matchMaking", "createOrJoinCustomMatch",
                        {{"netId", b->id}, {"matchId", matchId}, {"type", Classic}})
                    .success);
    // b's join has created the match and a's seat is still open, which is the moment an outsider
    // could slip in.
    EXPECT_FALSE(mallory
                     ->Call("matchMaking", "createOrJoinCustomMatch",
                            {{"netId", mallory->id}, {"matchId", matchId}, {"type", Classic}})
                     .success)
        << "nor once it exists";
    // a can still take its seat, so neither of mallory's joins filled it.
    EXPECT_TRUE(a->Call("matchMaking", "createOrJoinCustomMatch",
                        {{"netId", a->id}, {"matchId", matchId}, {"type", Classic}})
                    .success);
    const StartedMatch m = StartReady(*a, *b, matchId);
    EXPECT_TRUE(m.mover);
}

}  // namespace
}  // namespace BrenvoServer::Testing
