// Two players through a queue to the end of a duel: the turns, the words, the scores, the ways a match
// ends, and the counts the web service shows afterwards.

#include <gtest/gtest.h>

#include "../server_web/TestServer.h"
#include "GameFixture.h"
#include "server/storage/Database.h"

namespace BrenvoServer::Testing {
namespace {

using nlohmann::json;

// Plays `word` for the mover and checks what both players see: the word, then the next turn (unless the
// word ended the match).
void Play(const StartedMatch& m, Player& mover, Player& other, const std::string& word, bool ends = false) {
    SCOPED_TRACE(word);
    const auto answer = mover.Word(m.gameId, word);
    // A failed ASSERT only leaves this helper, not the test that called it, so later steps of the
    // chain may then fail as well.
    ASSERT_TRUE(answer.success) << answer.text;
    // Reading the packets from both streams also keeps them from being left over for later checks
    // such as Silent.
    for (Player* p : {&mover, &other}) {
        const auto played = p->Next(1003);
        ASSERT_TRUE(played);
        EXPECT_EQ((*played)["Id"], mover.id);
        EXPECT_EQ((*played)["Channel"], m.gameId);
        EXPECT_EQ((*played)["Content"]["senderId"], mover.id);
        EXPECT_EQ((*played)["Content"]["word"], word);
        EXPECT_EQ((*played)["Content"]["correct"], 1);
        if (ends) continue;
        const auto turn = p->Next(1004);
        ASSERT_TRUE(turn);
        EXPECT_EQ((*turn)["Content"]["CurrentTurn"], other.id);
    }
}

// Takes the Content of a turn packet, not the whole packet. A player missing from the list gives
// -1, which cannot be confused with the real score 0 of someone who has not played yet.
int ScoreOf(const json& turn, const std::string& id) {
    for (const auto& entry : turn["PlayersWithScore"])
        if (entry["Id"] == id) return entry["Point"].get<int>();
    return -1;
}

TEST(Duel, AClassicDuelEndsAtTheTargetAndIsCounted) {
    GameServer server;
    auto a = server.NewPlayer(), b = server.NewPlayer();
    const StartedMatch m = QueueAndStart(*a, *b, Classic);
    ASSERT_TRUE(m.mover);
    EXPECT_EQ(m.turn["firstChar"], std::string(1, '\0'));
    EXPECT_EQ(m.turn["EachRoundTime"], 30);
    EXPECT_EQ(m.turn["excludeChars"], (json{"ژ"}));
    EXPECT_EQ(m.turn["Condition"], "اولین نفری که به ۱۰ امتیاز برسد برنده است");
    Player& x = *m.mover;
    Player& y = *m.other;

    // An emote goes to the opponent only.
    EXPECT_TRUE(x.Call("game", "sendEmoji", {{"netId", x.id}, {"emoji", "smile"}}).success);
    const auto emote = y.Next(1005);
    ASSERT_TRUE(emote);
    EXPECT_EQ((*emote)["Content"], "smile");
    // ... without what could reorder or hide the opponent's view; one that is nothing but that is refused.
    EXPECT_TRUE(x.Call("game", "sendEmoji", {{"netId", x.id}, {"emoji", "\u202Eevil\u200E"}}).success);
    const auto shown = y.Next(1005);
    ASSERT_TRUE(shown);
    EXPECT_EQ((*shown)["Content"], "evil");
    EXPECT_FALSE(x.Call("game", "sendEmoji", {{"netId", x.id}, {"emoji", "\u200B\u2068"}}).success);

    Play(m, x, y, "سلام");                         // 4
    Play(m, y, x, "مرد");                          // 3
    Play(m, x, y, "دست");                          // 7
    Play(m, y, x, "تخت");                          // 6
    ASSERT_TRUE(x.Word(m.gameId, "تاب").success);  // 10: the target
    for (Player* p : {&x, &y}) {
        const auto played = p->Next(1003);
        ASSERT_TRUE(played);
        EXPECT_EQ((*played)["Content"]["point"], 3);
        const auto end = p->Next(1002);
        ASSERT_TRUE(end);
        EXPECT_EQ((*end)["Content"], x.id);
    }
    EXPECT_EQ(x.WinsAndLosses(), (std::pair<int64_t, int64_t>{1, 0}));
    EXPECT_EQ(y.WinsAndLosses(), (std::pair<int64_t, int64_t>{0, 1}));
    EXPECT_FALSE(x.Word(m.gameId, "بار").success) << "the match is over";
}

TEST(Duel, TurnPacketsCarryScoresAndTheNextLetter) {
    GameServer server;
    auto a = server.NewPlayer(), b = server.NewPlayer();
    const StartedMatch m = QueueAndStart(*a, *b, Classic);
    ASSERT_TRUE(m.mover);
    ASSERT_TRUE(m.mover->Word(m.gameId, "سلام").success);
    for (Player* p : {m.mover, m.other}) {
        const auto turn = p->Next(1004);
        ASSERT_TRUE(turn);
        // The required letter is the last one of سلام, and its four letters give the mover 4
        // points. Both players get the same view, whichever side they are on.
        EXPECT_EQ((*turn)["Content"]["firstChar"], "م");
        EXPECT_EQ(ScoreOf((*turn)["Content"], m.mover->id), 4);
        EXPECT_EQ(ScoreOf((*turn)["Content"], m.other->id), 0);
    }
}

TEST(Duel, ADeathMatchIsLostByTheSideWhoseTimeRunsOut) {
    GameServer server([](GameSettings& s) { s.deathMatchTurnMs = 1500; });
    auto a = server.NewPlayer(), b = server.NewPlayer();
    const StartedMatch m = QueueAndStart(*a, *b, DeathMatch);
    ASSERT_TRUE(m.mover);
    // The turn of 1500 ms is shown in whole seconds, rounded up: 1.5 becomes 2.
    EXPECT_EQ(m.turn["EachRoundTime"], 2);
    EXPECT_EQ(m.turn["Condition"], "اگر زمانت تمام شود می‌بازی");
    // The word hands the turn over, so the clock that runs out belongs to the other side and the
    // mover wins. In a classic match the same silence would only pass the turn.
    ASSERT_TRUE(m.mover->Word(m.gameId, "سلام").success);
    // The other side lets its turn run out.
    for (Player* p : {m.mover, m.other}) {
        // The wait is far longer than the 1.5 s turn, leaving room for a slow machine.
        const auto end = p->Next(1002, 10000ms);
        ASSERT_TRUE(end);
        EXPECT_EQ((*end)["Content"], m.mover->id);
    }
    EXPECT_EQ(m.mover->WinsAndLosses(), (std::pair<int64_t, int64_t>{1, 0}));
    EXPECT_EQ(m.other->WinsAndLosses(), (std::pair<int64_t, int64_t>{0, 1}));
}

TEST(Duel, AClassicTurnThatRunsOutPassesWithTheSameLetter) {
    // Long enough that the calls below land within the passed turn, even in a sanitizer build.
    GameServer server([](GameSettings& s) { s.classicTurnMs = 1500; });
    auto a = server.NewPlayer(), b = server.NewPlayer();
    const StartedMatch m = QueueAndStart(*a, *b, Classic);
    ASSERT_TRUE(m.mover);
    EXPECT_EQ(m.turn["EachRoundTime"], 2) << "whole seconds, rounded up";
    // Nobody has played, so this 1004 comes from the turn running out alone. The letter stays NUL
    // and the score 0, because a passed turn neither sets a letter nor gives points.
    for (Player* p : {m.mover, m.other}) {
        const auto turn = p->Next(1004);
        ASSERT_TRUE(turn);
        EXPECT_EQ((*turn)["Content"]["CurrentTurn"], m.other->id);
        EXPECT_EQ((*turn)["Content"]["firstChar"], std::string(1, '\0'));
        EXPECT_EQ(ScoreOf((*turn)["Content"], m.mover->id), 0);
    }
    // The passed turn really is the other side's now.
    EXPECT_EQ(m.mover->Word(m.gameId, "سلام").code, static_cast<int>(ApiResponseCode::AccessDenied));
    // The word just refused to the mover is accepted here, so the refusal was about the turn and
    // did not mark the word as played.
    EXPECT_TRUE(m.other->Word(m.gameId, "سلام").success);
}

TEST(Duel, ARefusedWordKeepsTheTurn) {
    GameServer server;
    auto a = server.NewPlayer(), b = server.NewPlayer();
    const StartedMatch m = QueueAndStart(*a, *b, Classic);
    ASSERT_TRUE(m.mover);
    Player& x = *m.mover;
    Player& y = *m.other;
    Play(m, x, y, "سلام");  // y must now start with م; سلام is played
    struct Case {
        const char* word;
        const char* reason;
    };
    const Case cases[] = {
        {"مداد", "NotInList"}, {"دست", "WrongLetter"}, {"کتاب", "WrongLetter"}, {"مژه", "ExcludedLetter"},
        {"ب", "TooShort"},     {"   ", "TooShort"},    {"م\u3000", "TooShort"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const auto answer = y.Word(m.gameId, c.word);
        EXPECT_EQ(answer.code, 1);
        EXPECT_FALSE(answer.success);
        EXPECT_EQ(answer.result, c.reason) << answer.text;
    }
    EXPECT_TRUE(x.Silent(200ms)) << "nothing was played and the turn did not change";
    Play(m, y, x, "مرد");
    // A word played by the other side cannot be played again, whatever letter it needs.
    Play(m, x, y, "دست");
    Play(m, y, x, "تخت");
    EXPECT_EQ(x.Word(m.gameId, "تخت").result, "AlreadyPlayed");
}

TEST(Duel, LeavingOrDroppingGivesTheOtherTheWin) {
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "left");
        // A dropped player's seat waits a moment for it (SeatTest); this one does not come back.
        GameServer server([](GameSettings& s) { s.seatGraceMs = 200; });
        auto a = server.NewPlayer(), b = server.NewPlayer();
        const StartedMatch m = QueueAndStart(*a, *b, DeathMatch);
        ASSERT_TRUE(m.mover);
        if (drop)
            m.mover->stream->Close();
        else
            EXPECT_TRUE(m.mover->Call("game", "leaveGame", {{"netId", m.mover->id}}).success);
        const auto end = m.other->Next(1002);
        ASSERT_TRUE(end);
        EXPECT_EQ((*end)["Content"], m.other->id);
        EXPECT_EQ(m.other->WinsAndLosses(), (std::pair<int64_t, int64_t>{1, 0}));
        EXPECT_EQ(m.mover->WinsAndLosses(), (std::pair<int64_t, int64_t>{0, 1}));
        // Free again: the winner can queue at once.
        EXPECT_TRUE(m.other->Queue(Classic).success);
    }
}

TEST(Duel, AResultIsRecordedOnlyBetweenTwoLinkedAccounts) {
    for (const bool unlinkedLeaves : {true, false}) {
        SCOPED_TRACE(unlinkedLeaves ? "the unlinked side leaves" : "the linked side leaves");
        GameServer server;
        auto a = server.NewPlayer();
        // a's second connection, from a's address, with no account linked: its first stream (and link) is
        // closed and a fresh one takes its place. The server hears of the close on its own thread, so the
        // link is gone only once it has dropped that stream (a new stream's id says nothing about it).
        auto second = std::make_unique<Player>(server, a->address, "second");
        second->stream->Close();
        ASSERT_TRUE(WaitFor([&] { return server.hosted.Realtime().ConnectionCount() == 1; }));
        ASSERT_EQ(server.hosted.Realtime().NetId(second->account), "");
        second->stream = std::make_unique<StreamProbe>(server.hosted.host->RtcPort(), a->address);
        second->id = second->stream->ReadId();
        const StartedMatch m = QueueAndStart(*a, *second, DeathMatch);
        ASSERT_TRUE(m.mover);
        Player& leaver = unlinkedLeaves ? *second : *a;
        ASSERT_TRUE(leaver.Call("game", "leaveGame", {{"netId", leaver.id}}).success);
        ASSERT_TRUE(a->Next(1002) && second->Next(1002));
        EXPECT_EQ(a->WinsAndLosses(), (std::pair<int64_t, int64_t>{0, 0}));
        EXPECT_EQ(second->WinsAndLosses(), (std::pair<int64_t, int64_t>{0, 0}));
    }
}

// Only a reports ready. When the 1.5 s wait is over, a wins without a word being played, and the
// match still counts as a loss for b.
TEST(Duel, ANotReadyPlayerLosesAfterTheReadyWait) {
    GameServer server([](GameSettings& s) { s.readyWaitMs = 1500; });
    auto a = server.NewPlayer(), b = server.NewPlayer();
    ASSERT_TRUE(a->Queue(DeathMatch).success);
    ASSERT_TRUE(b->Queue(DeathMatch).success);
    const auto channel = a->Next(1000);
    ASSERT_TRUE(channel && b->Next(1000));
    EXPECT_TRUE(a->Ready((*channel)["Content"]).success);
    const auto end = a->Next(1002);
    ASSERT_TRUE(end);
    EXPECT_EQ((*end)["Content"], a->id);
    EXPECT_EQ(b->WinsAndLosses(), (std::pair<int64_t, int64_t>{0, 1}));
}

TEST(Duel, TheQueueWaitEndsWith3000) {
    GameServer server([](GameSettings& s) { s.queueWaitMs = 1000; });
    auto a = server.NewPlayer(), b = server.NewPlayer();
    ASSERT_TRUE(a->Queue(Classic).success);
    const auto alone = a->Next(3000);
    ASSERT_TRUE(alone);
    // The packet has a null Content because there is no match to name.
    EXPECT_TRUE((*alone)["Content"].is_null());
    EXPECT_FALSE(a->Call("matchMaking", "removeFromQueue", {{"netId", a->id}}).success) << "no longer queued";
    // Leaving the queue by hand means no 3000 later.
    ASSERT_TRUE(b->Queue(DeathMatch).success);
    EXPECT_TRUE(b->Call("matchMaking", "removeFromQueue", {{"netId", b->id}}).success);
    // Silence is watched for 1500 ms, longer than the 1000 ms queue wait, so a 3000 from a timer
    // that was still running would be seen.
    EXPECT_TRUE(b->Silent(1500ms));
}

TEST(Duel, QueuesPairFirstComeFirstServedWithinOneTypeAndNeverOneAccountTwice) {
    GameServer server;
    auto a = server.NewPlayer(), b = server.NewPlayer(), c = server.NewPlayer();
    ASSERT_TRUE(a->Queue(Classic).success);
    ASSERT_TRUE(b->Queue(DeathMatch).success) << "the other queue";
    // The refusal leaves a's place in the classic queue as it was; c is paired with it further
    // down.
    EXPECT_FALSE(a->Queue(DeathMatch).success) << "one queue at a time";
    EXPECT_TRUE(a->Queue(Classic).success) << "queueing again for the same one changes nothing";

    // A second connection of a's account, from a's address, is never paired with a.
    StreamProbe again(server.hosted.host->RtcPort(), a->address);
    const std::string againId = again.ReadId();
    // A bare stream belongs to no account. Writing a's account under myId ties this connection to
    // it, and that has to happen before it queues for the pairing to recognise both as one
    // account.
    ASSERT_EQ(Http("POST", server.hosted.Url("/client/addDataOnMemory"),
                   json{{"Id", againId}, {"Key", "myId"}, {"Value", a->account}}.dump(), a->address)
                  .Code(),
              1);
    // The second connection is accepted into the queue but must be passed over when a partner for
    // a is sought.
    EXPECT_TRUE(a->Call("matchMaking", "addToQueue", {{"netId", againId}, {"type", Classic}}).success);
    EXPECT_TRUE(a->Silent(300ms));

    // By now the classic queue holds a and then a's second connection. c shares an account with
    // neither, so it gets the one that has waited longest, which is a.
    ASSERT_TRUE(c->Queue(Classic).success);
    const auto toA = a->Next(1000);
    const auto toC = c->Next(1000);
    ASSERT_TRUE(toA && toC) << "c pairs with the first in the queue";
    EXPECT_EQ((*toA)["Content"], (*toC)["Content"]);
    // b waits in the other queue and must hear nothing of this pairing.
    EXPECT_TRUE(b->Silent(0ms));
}

// The first game packet on `stream` (the queue's answer: 1000 paired, 3000 nobody came).
std::optional<json> FirstGamePacket(StreamProbe& stream) {
    for (;;) {
        auto packet = stream.ReadPacket(5000ms);
        if (!packet || (*packet)["Issue"].get<int>() >= 1000) return packet;
    }
}

// Stores the rating the queue orders the account by, before its first queueing reads it.
// Writes a rating straight into the server's database: its SQLite file, or on the PostgreSQL pass its schema.
void RateAs(GameServer& server, int64_t account, int type, int rating) {
    const std::string postgres = BrenvoTest::TestDatabaseSetting(server.hosted.dataDir);
    Storage::RunSql(
        postgres.empty() ? server.hosted.dataDir + "/brenvo.db" : postgres,
        "INSERT INTO ratings (user_id, match_type, rating, deviation, volatility, games, updated_at) "
        "VALUES (" +
            std::to_string(account) + ", " + std::to_string(type) + ", " + std::to_string(rating * 1000) +
            ", 350000, 60000, 0, 0)");
}

TEST(Duel, TwoWhoWaitFarApartArePairedOnceTheirWindowsMeet) {
    struct Case {
        const char* what;
        int pointsPerSecond;
        bool sameAccount;  // the second player is another connection of the first one's account
        bool paired;       // otherwise both hear that nobody came, after the queue wait
    };
    // Ratings 1500 and 1900, a window of 100 points at first: nobody is near when either queues.
    const Case cases[] = {
        {"the windows widen to each other", 1000, false, true},
        {"windows that never widen", 0, false, false},
        {"never one account against itself", 1000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameServer server([&](GameSettings& s) {
            s.queueWaitMs = 1500;
            s.ratingWindowPoints = 100;
            s.ratingWindowPointsPerSecond = c.pointsPerSecond;
        });
        auto a = server.NewPlayer(), b = server.NewPlayer();
        RateAs(server, a->account, Classic, 1500);
        RateAs(server, b->account, Classic, 1900);
        ASSERT_TRUE(a->Queue(Classic).success);
        // Linked after a queued: an account linked anew leaves the connection it had.
        std::unique_ptr<StreamProbe> again;
        std::string secondId = b->id;
        StreamProbe* secondStream = b->stream.get();
        if (c.sameAccount) {
            again = std::make_unique<StreamProbe>(server.hosted.host->RtcPort(), a->address);
            secondId = again->ReadId();
            ASSERT_EQ(Http("POST", server.hosted.Url("/client/addDataOnMemory"),
                           json{{"Id", secondId}, {"Key", "myId"}, {"Value", a->account}}.dump(), a->address)
                          .Code(),
                      1);
            secondStream = again.get();
        }
        Player& caller = c.sameAccount ? *a : *b;  // calls come from the connection's address
        ASSERT_TRUE(
            caller.Call("matchMaking", "addToQueue", {{"netId", secondId}, {"type", Classic}}).success);
        const auto first = FirstGamePacket(*a->stream);
        const auto second = FirstGamePacket(*secondStream);
        ASSERT_TRUE(first && second);
        EXPECT_EQ((*first)["Issue"], c.paired ? 1000 : 3000);
        EXPECT_EQ((*second)["Issue"], c.paired ? 1000 : 3000);
        if (c.paired) {
            EXPECT_EQ((*first)["Content"], (*second)["Content"]) << "one match";
        } else {
            EXPECT_TRUE((*first)["Content"].is_null());
        }
    }
}

}  // namespace
}  // namespace BrenvoServer::Testing
