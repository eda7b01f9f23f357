// A connection whose "myId" was written with its account's web token is that token's: every call acting for
// it needs the token, also from the connection's own address, while a connection linked without a token
// keeps the address rule. The token's account is remembered, so a word reads no database.

#include <gtest/gtest.h>

#include "../server_web/TestServer.h"
#include "GameFixture.h"
#include "server/storage/Statement.h"
#include "server/storage/Storage.h"

namespace BrenvoServer::Testing {
namespace {

using nlohmann::json;

constexpr int Denied = static_cast<int>(ApiResponseCode::AccessDenied);

// A realtime HTTP call from `from`, with `token` as its bearer token when one is given.
int RtcCall(GameServer& server, const std::string& method, const std::string& path, const json& body,
            const std::string& from, const std::string& token) {
    std::vector<std::string> headers;
    if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
    // A null body is sent as an empty string, because dump() would turn it into the text "null".
    return Http(method, server.hosted.Url(path), body.is_null() ? std::string() : body.dump(), from, headers)
        .Code();
}

// Writes the player's "myId" again, with its token: the connection is then linked by token.
void LinkByToken(GameServer& server, Player& p) {
    // The value is the account and the token must belong to it. The link sits on the connection
    // p.id names, so a player with a new stream has to be linked again.
    ASSERT_EQ(RtcCall(server, "POST", "/client/addDataOnMemory",
                      {{"Id", p.id}, {"Key", "myId"}, {"Value", p.account}}, p.address, p.token),
              1);
}

// Links both by token, queues them and says readyGame with their tokens, as the game does.
StartedMatch StartWithTokens(GameServer& server, Player& a, Player& b, int type) {
    // Stays empty until both players have their first turn message, so every early return leaves
    // mover null and callers must check it before use. On success mover and other point into the
    // caller's players, which have to outlive the result.
    StartedMatch m;
    LinkByToken(server, a);
    LinkByToken(server, b);
    const std::string url = server.hosted.Url("");
    for (Player* p : {&a, &b})
        EXPECT_TRUE(CallMain(url, "matchMaking", "addToQueue", {{"netId", p->id}, {"type", type}}, p->address,
                             p->token)
                        .success);
    // Both players must have received 1000 before either says ready. Its content is the game id
    // that readyGame needs, and the first turn is sent after both are ready.
    const auto found = a.Next(1000);
    if (!found || !b.Next(1000)) return m;
    const std::string gameId = (*found)["Content"].get<std::string>();
    for (Player* p : {&a, &b})
        EXPECT_TRUE(
            CallMain(url, "game", "readyGame", {{"netId", p->id}, {"gameId", gameId}}, p->address, p->token)
                .success);
    const auto turn = a.Next(1004);
    if (!turn || !b.Next(1004)) return m;
    m.gameId = gameId;
    m.turn = (*turn)["Content"];
    m.mover = m.turn.value("CurrentTurn", "") == a.id ? &a : &b;
    m.other = m.mover == &a ? &b : &a;
    return m;
}

TEST(TokenLink, RealtimeCallsForATokenLinkedConnectionNeedItsToken) {
    GameServer server;
    enum class Sent { None, OtherAccounts, Own };
    // What a caller behind the victim's address (shared NAT) gets; the victim's link decides.
    struct Case {
        const char* name;
        bool byToken;  // the victim's link
        Sent token;
        int code;
    };
    // A token link takes nothing but its own token. An address link also takes a call without one,
    // but a token that is sent must still fit: another account's is denied even from the right
    // address.
    const Case cases[] = {
        {"token link, no token", true, Sent::None, Denied},
        {"token link, another account's token", true, Sent::OtherAccounts, Denied},
        {"token link, its own token", true, Sent::Own, 1},
        {"address link, no token", false, Sent::None, 1},
        {"address link, another account's token", false, Sent::OtherAccounts, Denied},
        {"address link, its own token", false, Sent::Own, 1},
    };
    struct Act {
        const char* name;
        // Gives the API code of one call made for the victim. Each act calls from the victim's own
        // address, so the address rule alone would let it through and only the token can make the
        // difference.
        std::function<int(Player& victim, Player& caller, const std::string& token)> run;
        // Whether the victim still holds its account link afterwards, when the act was refused.
    };
    const Act acts[] = {
        {"write memory",
         [&](Player& v, Player&, const std::string& t) {
             return RtcCall(server, "POST", "/client/addDataOnMemory",
                            {{"Id", v.id}, {"Key", "k"}, {"Value", 1}}, v.address, t);
         }},
        {"subscribe",
         [&](Player& v, Player&, const std::string& t) {
             return RtcCall(server, "POST", "/client/subscribeChannel",
                            {{"Id", v.id}, {"ChannelName", "room"}}, v.address, t);
         }},
        {"unsubscribe",
         [&](Player& v, Player&, const std::string& t) {
             // The victim itself joins first, with what its link needs.
             EXPECT_EQ(RtcCall(server, "POST", "/client/subscribeChannel",
                               {{"Id", v.id}, {"ChannelName", "u"}}, v.address, v.token),
                       1);
             // The names travel in the query and the body stays empty. The victim joined the
             // channel just before, so the expected 1 stands for a real removal.
             return RtcCall(server, "DELETE", "/client/unsubscribeChannel?id=" + v.id + "&channelName=u",
                            nullptr, v.address, t);
         }},
        {"its own myId written again",
         [&](Player& v, Player&, const std::string& t) {
             return RtcCall(server, "POST", "/client/addDataOnMemory",
                            {{"Id", v.id}, {"Key", "myId"}, {"Value", v.account}}, v.address, t);
         }},
    };
    for (const Case& c : cases) {
        for (const Act& act : acts) {
            SCOPED_TRACE(std::string(c.name) + ": " + act.name);
            // Each of the 6 × 4 = 24 runs gets a new victim, because an act can change what the
            // next would meet: writing myId with the own token turns an address link into a token
            // link.
            auto victim = server.NewPlayer();
            auto caller = std::make_unique<Player>(server, victim->address, "mate" + victim->userName);
            if (c.byToken) LinkByToken(server, *victim);
            const std::string token = c.token == Sent::None            ? std::string()
                                      : c.token == Sent::OtherAccounts ? caller->token
                                                                       : victim->token;
            EXPECT_EQ(act.run(*victim, *caller, token), c.code);
            // Holds for refused and accepted acts alike: the account still leads to the victim's
            // connection, so a refusal has not cost it the link.
            EXPECT_EQ(server.hosted.Realtime().NetId(victim->account), victim->id);
        }
    }
}

TEST(TokenLink, NoClaimWithoutItsTokenTakesATokenLinkOrItsChatPushes) {
    GameServer server;
    struct Case {
        const char* name;
        bool byToken;
        bool withVictimsToken;
        bool takenOver;
    };
    const Case cases[] = {
        {"token link, claimed without a token", true, false, false},
        {"token link, claimed with its token (the player reconnects)", true, true, true},
        {"address link, claimed without a token", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto victim = server.NewPlayer();
        auto caller = std::make_unique<Player>(server, victim->address, "mate" + victim->userName);
        if (c.byToken) LinkByToken(server, *victim);
        // The caller writes the victim's account under its own connection id. Both share an
        // address, so the token is all that can tell them apart.
        const int code = RtcCall(server, "POST", "/client/addDataOnMemory",
                                 {{"Id", caller->id}, {"Key", "myId"}, {"Value", victim->account}},
                                 caller->address, c.withVictimsToken ? victim->token : std::string());
        // The condition covers the whole "or": only the first row, a token link claimed without a
        // token, gives false || false and so Denied. The other two expect 1.
        EXPECT_EQ(code, c.takenOver || !c.byToken ? 1 : Denied);
        Player& holder = c.takenOver ? *caller : *victim;
        EXPECT_EQ(server.hosted.Realtime().NetId(victim->account), holder.id);
        // Pushing to the account and not to a connection shows where the link really leads, beyond
        // what NetId reports.
        ASSERT_TRUE(server.hosted.Realtime().PushToAccount(victim->account, 2000, R"({"Text":"hi"})"));
        EXPECT_TRUE(holder.stream->NextOfIssue(2000, 2000ms).has_value());
        Player& other = c.takenOver ? *victim : *caller;
        // The holder has its push by now, so a short wait is enough to show that the other
        // connection got none.
        EXPECT_FALSE(other.stream->NextOfIssue(2000, 200ms).has_value()) << "the push went to one connection";
    }
}

TEST(TokenLink, RefereeCallsForATokenLinkedPlayerNeedItsToken) {
    GameServer server;
    auto a = server.NewPlayer(), b = server.NewPlayer();
    const StartedMatch m = StartWithTokens(server, *a, *b, Classic);
    ASSERT_TRUE(m.mover);
    Player& mover = *m.mover;
    // A different account behind the mover's address: its token is valid, but not for the mover's
    // connection.
    auto mallory = std::make_unique<Player>(server, mover.address, "mallory");
    const std::string url = server.hosted.Url("");
    const struct {
        const char* name;
        std::string function;
        std::string module;
        Params params;
    } calls[] = {
        {"a word", "checkWord", "game", {{"gameId", m.gameId}, {"word", "سلام"}}},
        {"an emote", "sendEmoji", "game", {{"netId", mover.id}, {"emoji", "smile"}}},
        {"leaving", "leaveGame", "game", {{"netId", mover.id}}},
        {"queueing", "addToQueue", "matchMaking", {{"netId", mover.id}, {"type", Classic}}},
        {"a challenge",
         "requestToJoinMatch",
         "matchMaking",
         {{"senderId", mover.id}, {"opponentId", mallory->id}, {"type", Classic}}},
        {"a rejoin", "rejoinGame", "game", {{"netId", mover.id}}},
    };
    for (const auto& call : calls) {
        // Six calls with two wrong tokens each make twelve refusals. They share one match, so a
        // single call let through, such as leaving, would upset the checks after the loop.
        for (const std::string& token : {std::string(), mallory->token}) {
            SCOPED_TRACE(std::string(call.name) +
                         (token.empty() ? ", no token" : ", another account's token"));
            const auto answer = CallMain(url, call.module, call.function, call.params, mover.address, token);
            EXPECT_EQ(answer.code, Denied) << answer.text;
            EXPECT_FALSE(answer.success);
        }
    }
    // The first wait covers both players, so the second needs no time of its own: whatever was
    // sent to the opponent would have arrived during those 200 ms.
    EXPECT_TRUE(mover.Silent(200ms) && m.other->Silent(0ms)) << "nothing was played, sent or left";
    // The same word with the right token counts. The refusals therefore came from the token, and
    // neither the turn nor the word was used up by them.
    EXPECT_TRUE(CallMain(url, "game", "checkWord", {{"gameId", m.gameId}, {"word", "سلام"}}, mover.address,
                         mover.token)
                    .success);
}

// A word checks the token from memory: the database is changed behind the service's back (as another
// process would) and the word still counts; a logout here ends the token at once.
TEST(TokenLink, AWordReadsNoDatabaseAndALogoutEndsTheToken) {
    GameServer server;
    auto a = server.NewPlayer(), b = server.NewPlayer();
    // Starting the match sends both tokens through several calls, so they have been read and are
    // remembered before the database is changed.
    const StartedMatch m = StartWithTokens(server, *a, *b, DeathMatch);
    ASSERT_TRUE(m.mover);
    // Opens the same database a second time and sets the expiry of all sessions, both players'
    // included, without the running server hearing of it.
    auto setExpiry = [&](int64_t at) {
        Storage::Storage storage(server.hosted.dataDir,
                                 BrenvoTest::TestDatabaseSetting(server.hosted.dataDir));
        storage.db.Prepare("UPDATE sessions SET expires_at = ?1").Bind(1, at).Run();
    };
    // A time long past: if a word looked the session up in the database, it would be refused.
    setExpiry(1);
    const std::string url = server.hosted.Url("");
    auto word = [&](Player& p, const std::string& text) {
        return CallMain(url, "game", "checkWord", {{"gameId", m.gameId}, {"word", text}}, p.address, p.token);
    };
    EXPECT_TRUE(word(*m.mover, "سلام").success);
    EXPECT_TRUE(word(*m.other, "مرد").success);

    setExpiry(int64_t{1} << 50);  // so that the logout itself is served
    ASSERT_EQ(server.Web("DELETE", "/api/Users/LogOut", m.mover->token, nullptr, m.mover->address).status,
              200);
    // The chain stands at مرد, so دست has the right letter and it is this player's turn again.
    // Only the ended token is left as a reason to refuse.
    const auto after = word(*m.mover, "دست");
    EXPECT_EQ(after.code, Denied) << after.text;
}

TEST(TokenLink, ARememberedTokenEndsWithItsSessionItsGraceAndItsRecheck) {
    GameServer server;
    const int64_t account = server.NewPlayer()->account;
    Storage::Storage storage(server.hosted.dataDir, BrenvoTest::TestDatabaseSetting(server.hosted.dataDir));
    auto& sessions = storage.sessions;
    // The first number is the time in milliseconds after which a token must be read again, the
    // second how many tokens are kept. Times are passed in as arguments, so the test moves the
    // clock without sleeping.
    sessions.SetRecheck(60'000, 4);
    const int64_t now = 1'000'000;
    const std::string token = sessions.Open(account, {"d", "pc", 0}, "127.0.0.1", now, 10'000);
    EXPECT_FALSE(sessions.Remembered(token, now)) << "not read yet";
    // Opening a session does not make its token remembered. Only Find, which reads it, does.
    ASSERT_TRUE(sessions.Find(token, now));
    struct Case {
        const char* name;
        int64_t at;
        bool remembered;
    };
    // The session lives 10,000 ms and the recheck is 60,000 ms away, so the session's end decides.
    // The end itself no longer counts.
    const Case cases[] = {
        {"just read", now + 1, true},
        {"at the session's end", now + 10'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a token read at `now`, so that none depends on what the row before
        // left in memory.
        ASSERT_TRUE(sessions.Find(token, now));
        EXPECT_EQ(sessions.Remembered(token, c.at).has_value(), c.remembered);
    }
    // Read again only after the recheck time, whatever the session's end.
    sessions.SetRecheck(5'000, 4);
    const std::string longer = sessions.Open(account, {"d2", "pc", 0}, "127.0.0.1", now, 1'000'000);
    ASSERT_TRUE(sessions.Find(longer, now));
    // Here the session lasts 1,000,000 ms, so the recheck comes first: 4,999 ms after the read the
    // token is still known, at 5,000 it is not.
    EXPECT_TRUE(sessions.Remembered(longer, now + 4'999));
    EXPECT_FALSE(sessions.Remembered(longer, now + 5'000));

    // A login check: the old token is remembered only until its grace ends.
    ASSERT_TRUE(sessions.Find(longer, now));
    const auto session = sessions.Remembered(longer, now);
    ASSERT_TRUE(session);
    // Gives the session a new token and leaves the old one a grace of 2,000 ms. The old one has to
    // leave memory at once, or it would still be remembered with its former, longer end.
    const std::string rotated = sessions.Rotate(session->sessionId, now, 1'000'000, 2'000);
    EXPECT_FALSE(sessions.Remembered(longer, now)) << "forgotten by the rotation";
    const auto old = sessions.Find(longer, now);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->validUntil, now + 2'000);
    // The grace ends before the 5,000 ms recheck, so it sets the limit: 1,999 is inside, 2,000 is
    // not.
    EXPECT_TRUE(sessions.Remembered(longer, now + 1'999));
    EXPECT_FALSE(sessions.Remembered(longer, now + 2'000));

    // A logout forgets every token of the session.
    ASSERT_TRUE(sessions.Find(rotated, now));
    sessions.Close(session->sessionId);
    EXPECT_FALSE(sessions.Remembered(rotated, now));
    // The token is gone from storage as well as from memory, so reading it again cannot bring it
    // back.
    EXPECT_FALSE(sessions.Find(rotated, now));

    // Bounded: a full memory makes room.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(
            sessions.Find(sessions.Open(account, {"d" + std::to_string(i), "pc", 0}, "", now, 100'000), now));
    // Ten tokens have gone through a memory of four. The newest must still get a place, so a full
    // memory may not simply turn new tokens away.
    const std::string last = sessions.Open(account, {"last", "pc", 0}, "", now, 100'000);
    ASSERT_TRUE(sessions.Find(last, now));
    EXPECT_TRUE(sessions.Remembered(last, now));
}

}  // namespace
}  // namespace BrenvoServer::Testing
