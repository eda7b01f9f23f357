// A dropped stream mid-duel: the seat waits for the same account on a new stream, the match goes on
// meanwhile, and a player who comes back resumes the duel where it stands; one who does not loses.

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "server/game/GameHall.h"

namespace BrenvoServer::Testing {
namespace {

using nlohmann::json;

// The player's stream drops (FIN); the opponent hears that its seat is held.
void Drop(Player& p, Player& opponent) {
    p.stream->Close();
    // Waiting for 1006 also fixes the order of the test: once it has arrived, the server has
    // noticed the closed stream, so a caller can go on to NewStream and Rejoin without racing the
    // close.
    const auto away = opponent.Next(1006);
    ASSERT_TRUE(away) << p.userName << "'s seat is not held";
    // p.id still names the closed stream here. NewStream gives the player another id, so Drop has
    // to run before it.
    EXPECT_EQ((*away)["Content"]["Id"], p.id);
    // The time left is a whole number and must stay above zero even for a short grace: 300 ms must
    // not be announced as 300 / 1000 = 0 seconds.
    EXPECT_GT((*away)["Content"]["SecondsLeft"].get<int>(), 0);
}

// The call names only the new connection's id and carries the account's token. Neither the match
// nor the old id is sent, so the held seat has to be found through the account. Call it after
// NewStream, when p.id is the new one.
CallAnswer Rejoin(Player& p) {
    return CallMain(p.server.hosted.Url(""), "game", "rejoinGame", {{"netId", p.id}}, p.address, p.token);
}

// Plays `word` and takes the word and the next turn off both streams.
void Play(const std::string& gameId, Player& mover, Player& other, const std::string& word) {
    SCOPED_TRACE(word);
    ASSERT_TRUE(mover.Word(gameId, word).success);
    // Both players are drained of one word and one turn message, so that no leftover 1003 or 1004
    // is taken for a later one by the next Play or Next.
    for (Player* p : {&mover, &other}) {
        const auto played = p->Next(1003);
        ASSERT_TRUE(played);
        EXPECT_EQ((*played)["Content"]["senderId"], mover.id);
        ASSERT_TRUE(p->Next(1004));
    }
}

struct ResumeCase {
    // Becomes the last part of the generated test name, so it may hold only letters, digits and
    // underscores and must differ from case to case.
    const char* name;
    bool moverDrops;  // the player whose turn it is drops, or the one waiting
};

class Resume : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(Resume, TheDuelGoesOnWhereItStood) {
    GameServer server;
    auto a = server.NewPlayer(), b = server.NewPlayer();
    const StartedMatch m = QueueAndStart(*a, *b, Classic);
    ASSERT_TRUE(m.mover);
    Player& x = *m.mover;
    Player& y = *m.other;
    Play(m.gameId, x, y, "سلام");  // y's turn now, on م
    // x has just played, so y is the one to move: with moverDrops set the dropper is y, otherwise
    // it is x, who is waiting.
    Player& dropper = GetParam().moverDrops ? y : x;
    Player& stayer = GetParam().moverDrops ? x : y;
    // Kept before NewStream replaces the id, because the opponent's 1007 must name the old one.
    const std::string oldId = dropper.id;

    // An ASSERT inside a helper leaves only that helper. The wrapper ends the test too, which
    // would otherwise go on with a stream that is not set up.
    ASSERT_NO_FATAL_FAILURE(Drop(dropper, stayer));
    ASSERT_NO_FATAL_FAILURE(NewStream(dropper, "127.0.0.90"));  // another address is fine
    const auto answer = Rejoin(dropper);
    ASSERT_TRUE(answer.success) << answer.text;

    // A returning player first gets 1008, a snapshot of the whole duel, and then the running turn
    // as an ordinary 1004.
    const auto state = dropper.Next(1008);
    ASSERT_TRUE(state);
    const json& s = (*state)["Content"];
    EXPECT_EQ(s["matchId"], m.gameId);
    EXPECT_EQ(s["type"], Classic);
    EXPECT_EQ(s["target"], 10);
    EXPECT_EQ(s["CurrentTurn"], y.id);
    // The next word must start with the last letter of the one before: سلام ends in م.
    EXPECT_EQ(s["firstChar"], "م");
    ASSERT_EQ(s["words"].size(), 1u);
    EXPECT_EQ(s["words"][0]["word"], "سلام");
    EXPECT_EQ(s["words"][0]["senderId"], x.id);
    EXPECT_EQ(s["words"][0]["point"], 4);
    EXPECT_GT(s["msLeft"].get<int>(), 0);
    // The -1 stays if no entry carries x's id, so a player missing from the snapshot fails the
    // check below just as a wrong score does. The expected 4 is the point value of its single
    // word.
    int xScore = -1;
    for (const auto& p : s["players"])
        if (p["Id"] == x.id) xScore = p["Point"].get<int>();
    EXPECT_EQ(xScore, 4);
    const auto turn = dropper.Next(1004);
    ASSERT_TRUE(turn);
    EXPECT_EQ((*turn)["Content"]["CurrentTurn"], y.id);

    // The stayer knows the dropper by its old id, so the message pairs that with the new one.
    // Play's senderId checks below already expect the new id.
    const auto back = stayer.Next(1007);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["Content"]["Id"], oldId);
    EXPECT_EQ((*back)["Content"]["NewId"], dropper.id);

    // Play goes on from the new stream; the old id is gone and nothing was played twice.
    Play(m.gameId, y, x, "مرد");
    Play(m.gameId, x, y, "دست");
    // The chain is سلام, مرد, دست, so y now needs a word on ت. سلام starts with س and is refused
    // for its letter, although it has also been played before.
    EXPECT_EQ(y.Word(m.gameId, "سلام").result, "WrongLetter");
    // Still one match: the rejoin took up the old duel and did not start a second one beside it.
    EXPECT_EQ(server.hosted.host->Hall()->MatchCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Seat, Resume,
                         ::testing::Values(ResumeCase{"DuringTheOpponentsTurn", false},
                                           ResumeCase{"DuringItsOwnTurn", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Seat, BackAfterTheGraceTheAbsentPlayerHasLost) {
    GameServer server([](GameSettings& s) { s.seatGraceMs = 300; });
    auto a = server.NewPlayer(), b = server.NewPlayer();
    const StartedMatch m = QueueAndStart(*a, *b, Classic);
    ASSERT_TRUE(m.mover);
    Player& x = *m.mover;
    Player& y = *m.other;
    ASSERT_NO_FATAL_FAILURE(Drop(x, y));
    // Waiting for the end of the match is what lets the 300 ms pass, so the rejoin below is sure
    // to come too late. The content of 1002 is the winner's id.
    const auto end = y.Next(1002);
    ASSERT_TRUE(end);
    EXPECT_EQ((*end)["Content"], y.id);

    ASSERT_NO_FATAL_FAILURE(NewStream(x, x.address));
    const auto answer = Rejoin(x);
    // Coming late is not an error: the call succeeds with "Ended", and the missed 1002 is
    // delivered on the new stream.
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(answer.result, "Ended");
    const auto told = x.Next(1002);
    ASSERT_TRUE(told);
    EXPECT_NE((*told)["Content"], x.id);  // it lost
    EXPECT_EQ(x.WinsAndLosses(), (std::pair<int64_t, int64_t>{0, 1}));
    EXPECT_FALSE(Rejoin(x).success);  // told once
}

TEST(Seat, TheTurnClockKeepsRunningWhileTheSeatWaits) {
    struct Case {
        const char* name;
        int type;
    };
    for (const Case c :
         {Case{"Classic: the turn passes", Classic}, Case{"death match: it loses", DeathMatch}}) {
        SCOPED_TRACE(c.name);
        // Only the turn clocks are shortened. The seat grace keeps its default, which has to
        // outlast 400 ms, or the match could end through the grace and not through the clock.
        GameServer server([](GameSettings& s) {
            s.classicTurnMs = 400;
            s.deathMatchTurnMs = 400;
        });
        auto a = server.NewPlayer(), b = server.NewPlayer();
        const StartedMatch m = QueueAndStart(*a, *b, c.type);
        ASSERT_TRUE(m.mover);
        Player& x = *m.mover;
        Player& y = *m.other;
        ASSERT_NO_FATAL_FAILURE(Drop(x, y));  // x's turn runs out while it is away
        if (c.type == DeathMatch) {
            const auto end = y.Next(1002);
            ASSERT_TRUE(end);
            EXPECT_EQ((*end)["Content"], y.id);
            continue;
        }
        // In Classic the match survives the missed turn. y's own turn is 400 ms as well, so its
        // word has to follow without delay.
        const auto turn = y.Next(1004);
        ASSERT_TRUE(turn);
        EXPECT_EQ((*turn)["Content"]["CurrentTurn"], y.id);
        // A word sent while the opponent is away is judged.
        const auto word = y.Word(m.gameId, "سلام");
        EXPECT_TRUE(word.success) << word.text;
        const auto played = y.Next(1003);
        ASSERT_TRUE(played);
        EXPECT_EQ((*played)["Content"]["word"], "سلام");
    }
}

TEST(Seat, WithoutAGraceAClosedStreamLosesAtOnce) {
    GameServer server([](GameSettings& s) { s.seatGraceMs = 0; });
    auto a = server.NewPlayer(), b = server.NewPlayer();
    const StartedMatch m = QueueAndStart(*a, *b, Classic);
    ASSERT_TRUE(m.mover);
    // Closed directly and not through Drop, which would wait for a 1006: without a grace the
    // opponent gets 1002 at once.
    m.mover->stream->Close();
    const auto end = m.other->Next(1002);
    ASSERT_TRUE(end);
    EXPECT_EQ((*end)["Content"], m.other->id);
}

TEST(Seat, APlayerWhoLeftOnPurposeIsNotHeld) {
    GameServer server;
    auto a = server.NewPlayer(), b = server.NewPlayer();
    const StartedMatch m = QueueAndStart(*a, *b, Classic);
    ASSERT_TRUE(m.mover);
    Player& x = *m.mover;
    ASSERT_TRUE(x.Call("game", "leaveGame", {{"netId", x.id}}).success);
    // The end is awaited before the stream closes, so the close finds no running match whose seat
    // could be held.
    ASSERT_TRUE(m.other->Next(1002));
    x.stream->Close();
    ASSERT_NO_FATAL_FAILURE(NewStream(x, x.address));
    EXPECT_FALSE(Rejoin(x).success);
}

TEST(Seat, QueueingAfreshGivesTheHeldSeatUp) {
    GameServer server;
    auto a = server.NewPlayer(), b = server.NewPlayer();
    const StartedMatch m = QueueAndStart(*a, *b, Classic);
    ASSERT_TRUE(m.mover);
    Player& x = *m.mover;
    Player& y = *m.other;
    ASSERT_NO_FATAL_FAILURE(Drop(x, y));
    ASSERT_NO_FATAL_FAILURE(NewStream(x, x.address));
    EXPECT_TRUE(x.Queue(Classic).success);  // not refused for the seat it held
    // Queueing again counts as giving up: y wins at once and need not wait for the grace to run
    // out.
    const auto end = y.Next(1002);
    ASSERT_TRUE(end);
    EXPECT_EQ((*end)["Content"], y.id);
    // The old match is gone, and x, alone in the queue, has not started another.
    EXPECT_EQ(server.hosted.host->Hall()->MatchCount(), 0u);
}

TEST(Seat, BothDropAndBothComeBack) {
    GameServer server;
    auto a = server.NewPlayer(), b = server.NewPlayer();
    const StartedMatch m = QueueAndStart(*a, *b, Classic);
    ASSERT_TRUE(m.mover);
    Player& x = *m.mover;
    Player& y = *m.other;
    Play(m.gameId, x, y, "سلام");
    ASSERT_NO_FATAL_FAILURE(Drop(x, y));
    // No Drop here: x's stream is already closed, so nobody is there to hear the 1006 about y.
    y.stream->Close();
    ASSERT_NO_FATAL_FAILURE(NewStream(x, "127.0.0.91"));
    // y's close may still be on its way: x's rejoin waits for nothing, and y's seat is held either way.
    ASSERT_TRUE(Rejoin(x).success);
    ASSERT_TRUE(x.Next(1008));
    ASSERT_NO_FATAL_FAILURE(NewStream(y, "127.0.0.92"));
    ASSERT_TRUE(Rejoin(y).success);
    const auto state = y.Next(1008);
    ASSERT_TRUE(state);
    // x played the only word, so the turn is still y's after both were away, and y goes on with a
    // word on م.
    EXPECT_EQ((*state)["Content"]["CurrentTurn"], y.id);
    ASSERT_TRUE(y.Next(1004));
    ASSERT_TRUE(x.Next(1007));
    Play(m.gameId, y, x, "مرد");
}

TEST(Seat, ANewStreamTakesOverFromOneNotYetFoundDead) {
    GameServer server;
    auto a = server.NewPlayer(), b = server.NewPlayer();
    const StartedMatch m = QueueAndStart(*a, *b, Classic);
    ASSERT_TRUE(m.mover);
    Player& x = *m.mover;
    Player& y = *m.other;
    // Moving the stream out keeps its socket open while x gets another, so the server sees no
    // close before the rejoin.
    auto oldStream = std::move(x.stream);  // silent from here on, still open
    const std::string oldId = x.id, oldAddress = x.address;
    ASSERT_NO_FATAL_FAILURE(NewStream(x, "127.0.0.93"));
    ASSERT_TRUE(Rejoin(x).success);
    ASSERT_TRUE(x.Next(1008));
    ASSERT_TRUE(y.Next(1007));
    // The old stream's late close ends nothing, and its late call is not taken.
    EXPECT_FALSE(
        CallMain(server.hosted.Url(""), "game", "leaveGame", {{"netId", oldId}}, oldAddress).success);
    oldStream->Close();
    // Silence shows that the late close told y neither of a held seat nor of a lost match. The
    // word played next shows that the duel is still running.
    EXPECT_TRUE(y.Silent(300ms));
    Play(m.gameId, x, y, "سلام");
}

TEST(Seat, ARematchRequestNamingTheOldIdReachesTheResumedPlayer) {
    GameServer server;
    auto a = server.NewPlayer(), b = server.NewPlayer();
    const StartedMatch m = QueueAndStart(*a, *b, Classic);
    ASSERT_TRUE(m.mover);
    Player& x = *m.mover;
    Player& y = *m.other;
    const std::string oldId = x.id;
    ASSERT_NO_FATAL_FAILURE(Drop(x, y));
    ASSERT_NO_FATAL_FAILURE(NewStream(x, x.address));
    ASSERT_TRUE(Rejoin(x).success);
    // The match has to be over before a rematch can be asked for, so the resumed player leaves it
    // under its new id.
    ASSERT_TRUE(x.Call("game", "leaveGame", {{"netId", x.id}}).success);
    ASSERT_TRUE(y.Next(1002));
    // y still names the opponent by the id it had when the match began, and the server has to lead
    // that id to the new connection.
    const auto request = y.Call("matchMaking", "requestToJoinMatch",
                                {{"senderId", y.id}, {"opponentId", oldId}, {"type", Classic}});
    EXPECT_TRUE(request.success) << request.text;
    const auto got = x.Next(4000);
    ASSERT_TRUE(got);
    // This message carries the sender's id at its top level, not under "Content" as the match
    // messages do.
    EXPECT_EQ((*got)["Id"], y.id);
}

}  // namespace
}  // namespace BrenvoServer::Testing
