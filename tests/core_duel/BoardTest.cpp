// The duel board on its own: the online variant of the real duel screen carries the board without the
// offline duel, so nothing else moves it.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DuelFixture.h"
#include "engine/Ui.h"
#include "engine/UiDriver.h"

namespace DuelTest {
namespace {

using Brenvo::Enums::AddPointMode;

// Exercises the board's cards, scores, winner panel and word timer by calling it directly on the
// loaded duel screen. Each test starts from a fresh online load, in which no offline duel exists
// to take turns or add words of its own. The tests then read the results back from the board's
// fields, from the scene's objects and from the keyboard's entry, which the board clears. Timer
// tests move the virtual clock themselves, so their figures depend on the exact order of RunFor
// and StartTimer calls.
class BoardTest : public DuelFixture {
protected:
    // The second assertion guards the premise of the tests: with an AIFlowController present, its
    // moves would mix with theirs. A fatal failure in SetUp keeps the test body from running.
    void SetUp() override {
        DataHolder::Intent online;
        online.AddData("mode", std::string("online"));
        LoadOnly(online);
        ASSERT_NE(GameFlowController::Instance, nullptr);
        ASSERT_EQ(AIFlowController::instance, nullptr);
    }
    // The board moves a column by changing the top padding of its grid, so this value shows how
    // far the cards have been pushed up; it can become negative.
    float Inset(TurnSelection side) const {
        Engine::Object* holder =
            side == TurnSelection::Mine ? Board().MineTextHolder : Board().OtherTextHolder;
        return holder->GetComponent<Engine::GridLayoutGroup>()->padding.top;
    }
    float TimerValue() const { return Board().WordTimer->value(); }
};

TEST_F(BoardTest, CardsMoveUpOnlyOnceTheColumnIsFull) {
    ASSERT_GT(Board().columnHeight, 0);
    // Both forms of adding a word, on both sides: the first card stays in view while room remains
    // below; after that the cards move up by just what overflows, so the newest one ends at the bottom.
    const std::function<void(TurnSelection)> forms[] = {
        [&](TurnSelection side) {
            Board().AddWord(side, u"سیب", GameFlowController::AddPointActionFn{}, true);
        },
        [&](TurnSelection side) { Board().AddWord(side, u"سیب", true, true, 4); },
    };
    // Each form gets a side of its own, so both start with an empty column and the card counts do
    // not mix.
    const TurnSelection sides[] = {TurnSelection::Mine, TurnSelection::Other};
    for (size_t f = 0; f < 2; ++f) {
        const TurnSelection side = sides[f];
        SCOPED_TRACE(f);
        Engine::Object* holder =
            side == TurnSelection::Mine ? Board().MineTextHolder : Board().OtherTextHolder;
        const auto& grid = *holder->GetComponent<Engine::GridLayoutGroup>();
        const float start = Inset(side);
        const float step = grid.cellSize.y + grid.spacing.y;
        // Solves start + n * cell + (n - 1) * spacing + bottom <= columnHeight for n. With a
        // column of 500, paddings of 10, cells of 50 and spacing of 10 this is 490 / 60, so 8
        // cards fit and take 490. A ninth would need 550, so the inset must drop by 50 to -40.
        const int fit =
            static_cast<int>((Board().columnHeight - start - grid.padding.bottom + grid.spacing.y) / step);
        ASSERT_GE(fit, 6) << "the column holds more than five cards";
        for (int cards = 1; cards <= fit + 3; ++cards) {
            forms[f](side);
            // Lower edge of the content at the current inset, bottom padding included; once the
            // column overflows it has to meet the column height.
            const float end =
                Inset(side) + cards * grid.cellSize.y + (cards - 1) * grid.spacing.y + grid.padding.bottom;
            if (cards <= fit) {
                EXPECT_EQ(Inset(side), start) << "card " << cards;
            } else {
                EXPECT_NEAR(end, Board().columnHeight, 1e-3) << "card " << cards;
            }
        }
        EXPECT_EQ(Board().CardCount(side), static_cast<size_t>(fit + 3));
    }
}

// An accepted word is worth its letters, so باران gives 5 and کتاب gives 4, while refused and
// empty turns show +0. The 12 passed in is displayed on its card but left out of the score, which
// is why the other side ends at 4 and not 16.
TEST_F(BoardTest, CardsShowTheirPointsAndScoreOnlyWhenAsked) {
    int reported = 0;
    Board().AddWord(
        TurnSelection::Mine, u"باران", [&](TurnSelection, int p) { reported += p; }, true);
    Board().AddWord(TurnSelection::Mine, u"نان", false, false);     // rejected or expired turn
    Board().AddWord(TurnSelection::Mine, u"", false, false);        // empty turn
    Board().AddWord(TurnSelection::Other, u"نمک", true, true, 12);  // online: the server's points
    Board().AddWord(TurnSelection::Other, u"کتاب", true, false);
    EXPECT_EQ(CardPoints(TurnSelection::Mine), (std::vector<std::string>{"+5", "+0", "+0"}));
    EXPECT_EQ(Cards(TurnSelection::Mine), (std::vector<std::u16string>{u"باران", u"نان", u""}));
    EXPECT_EQ(CardPoints(TurnSelection::Other), (std::vector<std::string>{"+12", "+4"}));
    EXPECT_EQ(Board().Score(TurnSelection::Mine), 5);
    EXPECT_EQ(Board().Score(TurnSelection::Other), 4) << "the shown point never reaches the score";
    EXPECT_EQ(reported, 5);
}

// Sum adds to the shown score, so 12 and 7 make 19 and 5 and -2 make 3; Force replaces it, so 12
// becomes 7. Starting each case with Force makes it independent of the one before.
TEST_F(BoardTest, AddPointSumsOrReplaces) {
    struct Case {
        int shown, add;
        AddPointMode mode;
        int expected;
    };
    const Case cases[] = {{12, 7, AddPointMode::Sum, 19},
                          {12, 7, AddPointMode::Force, 7},
                          {0, 0, AddPointMode::Sum, 0},
                          {5, -2, AddPointMode::Sum, 3}};
    for (const Case& c : cases) {
        Board().AddPoint(TurnSelection::Mine, c.shown, AddPointMode::Force);
        Board().AddPoint(TurnSelection::Mine, c.add, c.mode);
        EXPECT_EQ(Board().Score(TurnSelection::Mine), c.expected);
        EXPECT_EQ(Engine::UiDriver::TextOf("Canvas/MainPanel/Banner/MineSide/MinePointText"),
                  std::to_string(c.expected));
    }
}

// The card goes to the opponent's side, yet the half-typed word of the player is cleared as well,
// both in the keyboard's state and on the entry line.
TEST_F(BoardTest, AddingACardClearsTheEntry) {
    Keyboard().CurrentWord(u"سی");
    Board().AddWord(TurnSelection::Other, u"سیب", GameFlowController::AddPointActionFn{}, true);
    EXPECT_EQ(Keyboard().CurrentWord(), u"");
    EXPECT_EQ(EntryLine(), "");
}

// The steps build on each other: the win is set while the loss panel is still open, and the turn
// changes to the opponent and back. The "Turn" flag is true during the opponent's turn.
TEST_F(BoardTest, WinnerPanelAndTurnIndicator) {
    Board().SetWinner(false);
    EXPECT_TRUE(PanelFlag("WinLosePanel", "Lose"));
    EXPECT_TRUE(Engine::UiDriver::IsShown("Canvas/WinLosePanel/LoseBox"));
    Board().SetWinner(true);
    EXPECT_FALSE(PanelFlag("WinLosePanel", "Lose")) << "the other panel is closed first";
    EXPECT_TRUE(PanelFlag("WinLosePanel", "Win"));
    EXPECT_TRUE(Engine::UiDriver::IsShown("Canvas/WinLosePanel/WinBox"));
    EXPECT_FALSE(Engine::UiDriver::IsShown("Canvas/WinLosePanel/LoseBox"));
    Board().SendRematchNotif();
    EXPECT_TRUE(Engine::UiDriver::IsShown("Canvas/WinLosePanel/WinBox/Card/RematchSent"));

    Board().ChangeTurn(TurnSelection::Other);
    EXPECT_TRUE(PanelFlag("GamePanel", "Turn"));
    EXPECT_TRUE(Engine::UiDriver::IsShown("Canvas/MainPanel/GamePanel/OtherTurnMark"));
    Board().ChangeTurn(TurnSelection::Mine);
    EXPECT_FALSE(PanelFlag("GamePanel", "Turn"));
    EXPECT_TRUE(Engine::UiDriver::IsShown("Canvas/MainPanel/GamePanel/MineTurnMark"));
}

// Ticks fall on whole seconds after runWordTimer, and StartTimer changes the value but not that
// rhythm. The 3 set at 0.5 s becomes 2 at 1 s, 1 at 2 s and runs out at 3 s, so this turn lasts
// 2.5 s.
TEST_F(BoardTest, TimerExpiresOncePerTurnLengthAndRefills) {
    int expired = 0;
    Board().runWordTimer([&] { ++expired; }, 15);
    runtime->RunFor(0.5);
    Board().StartTimer(3);
    runtime->RunFor(0.6);
    EXPECT_EQ(TimerValue(), 2.0f) << "one tick on the timer's own rhythm";
    runtime->RunFor(1.0);
    EXPECT_EQ(expired, 0);
    runtime->RunFor(1.0);
    EXPECT_EQ(expired, 1) << "a 3 s turn runs out between 2 and 3 s after its refill";
    EXPECT_EQ(TimerValue(), 3.0f) << "and refills";
    runtime->RunFor(3.0);
    EXPECT_EQ(expired, 2);

    // Starts at 6.1 s and covers 20 s, several lengths of this turn, without one call of the
    // expiry callback.
    Board().StartTimer(5);
    runtime->RunFor(20.0);
    EXPECT_EQ(expired, 2) << "a five-second turn only refills";

    Board().StartTimer(4);
    runtime->RunFor(1.0);
    // StopTimer puts the 4 back after one tick had made it 3. Three more ticks within 3.5 s leave
    // 1, and the fourth one expires.
    Board().StopTimer();
    EXPECT_EQ(TimerValue(), 4.0f);
    runtime->RunFor(3.5);
    EXPECT_EQ(expired, 2) << "StopTimer refilled the display";
    runtime->RunFor(1.0);
    EXPECT_EQ(expired, 3) << "the task itself kept ticking";
}

TEST_F(BoardTest, ShownSecondsAreTheTurnsRealTimeLeftAndOnlyRunDown) {
    // Turns that begin at different points between two of the timer's ticks: every frame the seconds
    // beside the bar are the whole seconds left until the turn really runs out, and within a turn they
    // never go up, not even at the expiry that refills the bar.
    struct Turn {
        double phase;  // seconds after a tick at which the turn begins
        float length;
    };
    const Turn turns[] = {{0.0, 6}, {0.25, 6}, {0.5, 28}, {0.97, 6}, {0.03, 3}};
    auto* seconds = runtime->Find("Canvas")->Find("MainPanel/TimerSeconds")->GetComponent<Engine::Text>();
    // A negative value means that no expiry has happened yet; the callback overwrites it with the
    // game time.
    double expiredAt = -1;
    const double ticksFrom = runtime->time();
    Board().runWordTimer([&] { expiredAt = runtime->time(); }, 15);
    const double frame = 1.0 / 30;
    for (const Turn& t : turns) {
        SCOPED_TRACE(testing::Message() << "turn of " << t.length << " s at +" << t.phase);
        // Move to the wanted point after a tick (the ticks fall on whole seconds after the start).
        const double sinceTick = std::fmod(runtime->time() - ticksFrom, 1.0);
        // Adding 2 before the second fmod keeps its argument positive: for phase 0.25 at 0.9 s
        // after a tick, 1.35 becomes a wait of 0.35 s. The extra 1e-4 puts the start just after
        // the wanted point, so a phase of 0 does not land before its tick.
        runtime->RunFor(std::fmod(t.phase - sinceTick + 2.0, 1.0) + 1e-4, 1e-3f);
        Board().StartTimer(t.length);
        const double began = runtime->time();
        expiredAt = -1;
        std::vector<std::pair<double, int>> shown;  // (game time, seconds shown)
        // The extra 1.5 s ends the loop when no expiry comes, and the assertion below then reports
        // it.
        while (expiredAt < 0 && runtime->time() - began < t.length + 1.5) {
            runtime->Frame(static_cast<float>(frame));
            // The frame in which the turn expires is left out, since the bar has already been
            // refilled by then.
            if (expiredAt < 0) shown.emplace_back(runtime->time(), std::stoi(seconds->text));
        }
        ASSERT_GE(expiredAt, 0) << "the turn ran out";
        EXPECT_GT(expiredAt - began, t.length - 1 - 1e-3);
        EXPECT_LE(expiredAt - began, t.length + 1e-3);
        int last = static_cast<int>(t.length);
        // The true time left is known only after the expiry, so the recorded values are checked
        // afterwards. With 3.4 s left the display must read 4; the 1e-4 keeps rounding noise at a
        // whole second from asking for one more.
        for (const auto& [at, value] : shown) {
            EXPECT_EQ(value, static_cast<int>(std::ceil(expiredAt - at - 1e-4))) << "at +" << at - began;
            EXPECT_LE(value, last) << "went up at +" << at - began;
            last = value;
        }
    }
}

// The second submission finds the word in UsedWords and adds no card, but the entry is cleared all
// the same. LastChar holds the final letter, here ب.
TEST_F(BoardTest, SubmitWordAddsEachWordOnce) {
    Engine::Text* entry = Keyboard().TextHolder;
    Keyboard().CurrentWord(u"سیب");
    Board().SubmitWord(entry);
    Keyboard().CurrentWord(u"سیب");
    Board().SubmitWord(entry);
    EXPECT_EQ(Cards(TurnSelection::Mine), (std::vector<std::u16string>{u"سیب"}));
    EXPECT_EQ(Board().UsedWords, (std::vector<std::u16string>{u"سیب"}));
    EXPECT_EQ(Board().LastChar, u"ب");
    EXPECT_EQ(Keyboard().CurrentWord(), u"");
    EXPECT_EQ(entry->text, "");
}

// "Female" selects avatar1 and "Men" avatar0, each on the side named in the call.
TEST_F(BoardTest, ProfilesAndRanks) {
    Board().SetProfileAvatar("Female", TurnSelection::Other);
    EXPECT_EQ(Board().OtherProfile->sprite, "avatar1");
    Board().SetProfileAvatar("Men", TurnSelection::Mine);
    EXPECT_EQ(Board().MineProfile->sprite, "avatar0");
    Board().SetRank(TurnSelection::Other, 42);
    EXPECT_EQ(Board().OtherRank->text, "42");
}

}  // namespace
}  // namespace DuelTest
