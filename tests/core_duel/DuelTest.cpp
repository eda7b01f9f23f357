// The offline duel against the computer on the real duel screen: turns, the computer's moves, the
// expiries of the three modes, the letter choices and the end of a duel.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "DuelFixture.h"
#include "engine/Platform.h"
#include "engine/Strings.h"
#include "engine/Ui.h"
#include "engine/UiDriver.h"
#include "scenedata/SceneDataHolder.h"
#include "wordrules/WordText.h"
#include "wordstore/OfflineDatabaseCreator.h"

namespace DuelTest {
namespace {

using Engine::UiDriver;

// Plays whole offline duels on the real screen: the tests send words or press buttons as the
// player, advance the virtual clock and check the computer's answer. A test loads a level from an
// intent, usually fixes the word order so that the computer's choice is known, and sends the first
// word. From there the last letter, the turn and the timer pass between both sides until a target,
// an expiry or leaving ends the duel. Duel and board are looked up anew through the fixture,
// because every start replaces them.
class DuelFlowTest : public DuelFixture {
protected:
    bool SendEnabled() const { return Board().SendBtn->interactable; }
    // Waits for the computer's next card.
    bool AwaitOtherCard(size_t count, double seconds = 7.5) {
        // `count` is the total on the computer's side, not the number of new cards. The default
        // wait is a little longer than the 7 s the computer may think; false means that the time
        // ran out.
        return runtime->RunUntil([&] { return Board().CardCount(TurnSelection::Other) >= count; }, seconds);
    }
    // Plays the player's side with the hint search until the duel ends.
    void PlayOut(double maxSeconds) {
        // The condition does the player's moves as a side effect each time it is evaluated, and
        // reports true once the duel has ended. The caller checks isEnded itself, because reaching
        // maxSeconds is not reported.
        runtime->RunUntil(
            [&] {
                if (Duel().isEnded) return true;
                // onceSend holds back a second word while the first is being handled, and letter
                // choices are left to their timer.
                if (Duel().GameStarted() && Duel().turn == TurnSelection::Mine && !Duel().onceSend &&
                    !Duel().ChoosingLetter()) {
                    // With no hint left nothing is sent, so the turn runs out, which is how a
                    // survival duel comes to its end.
                    const std::u16string w = Duel().FindHintWord(std::u16string(1, Duel()._firstChar));
                    if (!w.empty()) Send(w);
                }
                return false;
            },
            maxSeconds);
    }
};

// With a limit of 4, three letters are too few and five are enough. A limit of -1 means no minimum
// for the level, yet one letter still leaves the button off and two turn it on.
TEST_F(DuelFlowTest, SendButtonFollowsTheMinimumLength) {
    struct Case {
        float limit;
        std::u16string word;
        bool enabled;
    };
    const Case cases[] = {
        {4, u"سیب", false}, {4, u"باران", true}, {4, u"", false}, {-1, u"ب", false}, {-1, u"بز", true},
    };
    for (const Case& c : cases) {
        StartDuel(LevelIntent(offlineGameMode::NoLimit, {{"wordCount", c.limit}}));
        Keyboard().CurrentWord(c.word);
        runtime->Frame(0);
        EXPECT_EQ(SendEnabled(), c.enabled) << "limit " << c.limit << ", " << c.word.size() << " letters";
    }
    // Depends on the last case above, which left the button on with a two-letter word and no
    // minimum.
    Keyboard().CurrentWord(u"ب");
    runtime->Frame(0);
    EXPECT_TRUE(SendEnabled()) << "with no minimum the button is not switched off again by length";
}

// After سیب the chain letter is ب. بادام comes first in the list but has 5 letters against 3, so
// the computer takes بز and scores 2. Checks at 4.9 s and 7.1 s enclose its thinking time of 5 to
// 7 s.
TEST_F(DuelFlowTest, AcceptedWordScoresAndTheComputerAnswersAfterThinking) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit));
    SetOrder({u"بادام", u"بز", u"سیب", u"زمین", u"باران"});
    audio->Clear();
    ASSERT_TRUE(Send(u"سیب"));
    EXPECT_EQ(Cards(TurnSelection::Mine), (std::vector<std::u16string>{u"سیب"}));
    EXPECT_EQ(Duel().mePoint, 3);
    EXPECT_EQ(Board().Score(TurnSelection::Mine), 3);
    EXPECT_EQ(Played("SendWord"), 1u);
    EXPECT_EQ(Duel().turn, TurnSelection::Other);
    EXPECT_TRUE(PanelFlag("GamePanel", "Turn"));
    EXPECT_FALSE(SendEnabled());
    EXPECT_EQ(Duel()._firstChar, u'ب');

    runtime->RunFor(4.9);
    EXPECT_EQ(Board().CardCount(TurnSelection::Other), 0u) << "the computer thinks at least 5 s";
    EXPECT_EQ(Duel().usedWords.size(), 2u) << "its word is recorded at once";
    ASSERT_TRUE(AwaitOtherCard(1, 2.2)) << "and at most 7 s";
    EXPECT_EQ(Cards(TurnSelection::Other), (std::vector<std::u16string>{u"بز"}))
        << "the first word in the duel's order that is no longer than the player's";
    EXPECT_EQ(Duel().OtherPoint, 2);
    EXPECT_EQ(Keyboard().CurrentWord(), u"ز") << "the player's entry starts with the required letter";
    EXPECT_EQ(Duel().turn, TurnSelection::Mine);
    EXPECT_FALSE(PanelFlag("GamePanel", "Turn"));
    EXPECT_FALSE(Duel().onceSend);
    EXPECT_EQ(Board().WordTimer->value(), 15.0f);
}

// The chain runs سؤال, لؤلؤ, وضوء, ورزش. A final ؤ asks for و, and a final ء is skipped in favour
// of the letter before it, again و. The player's two words of four letters make 8 points.
TEST_F(DuelFlowTest, HamzaWordsArePlayedByBothSidesAndTheChainGoesOn) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit, {{"isHard", true}}));
    SetOrder({u"سؤال", u"لؤلؤ", u"لب", u"وضوء", u"ورزش", u"جزء"});
    EXPECT_EQ(Duel().FindHintWord(u"ل"), u"لؤلؤ") << "a hint may be a hamza word";
    ASSERT_TRUE(Send(u"سؤال"));
    EXPECT_EQ(Duel()._firstChar, u'ل');
    ASSERT_TRUE(AwaitOtherCard(1));
    EXPECT_EQ(Cards(TurnSelection::Other), (std::vector<std::u16string>{u"لؤلؤ"}));
    EXPECT_EQ(Duel()._firstChar, u'و') << "ؤ hands on و";
    EXPECT_EQ(Keyboard().CurrentWord(), u"و") << "the player's entry starts with a key of the first layer";
    ASSERT_TRUE(Send(u"وضوء"));
    EXPECT_EQ(Duel()._firstChar, u'و') << "a final ء hands on the letter before it";
    ASSERT_TRUE(AwaitOtherCard(2));
    EXPECT_EQ(Cards(TurnSelection::Other).back(), u"ورزش");
    EXPECT_EQ(Duel().mePoint, 8);
}

TEST_F(DuelFlowTest, RejectedWordFlashesResetsTheEntryAndIsKeptOnce) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit));
    // The vibration count is global, so the test compares with its value before the word is sent.
    const int vibrations = Engine::Platform::VibrationCount();
    Send(u"موز");
    EXPECT_EQ(Engine::Platform::VibrationCount(), vibrations + 1);
    EXPECT_EQ(Duel().timerFill->color, AIFlowController::RejectColor);
    runtime->RunFor(0.6);
    EXPECT_EQ(Duel().timerFill->color, AIFlowController::NormalColor);
    EXPECT_EQ(Keyboard().CurrentWord(), u"") << "the first word has no start letter";
    // Sending the same refused word again must not add a second entry to _newWordTemps.
    Send(u"موز");
    EXPECT_EQ(Duel()._newWordTemps, (std::vector<std::u16string>{u"موز"}));
    EXPECT_EQ(Duel().turn, TurnSelection::Mine);
    EXPECT_TRUE(Duel().usedWords.empty());

    // سیب leads to بز, which makes ز the required letter. زرد then starts correctly but is not in
    // this list, so it is refused and the entry goes back to ز instead of becoming empty.
    SetOrder({u"سیب", u"بز", u"زمین"});
    ASSERT_TRUE(Send(u"سیب"));
    ASSERT_TRUE(AwaitOtherCard(1));
    Send(u"زرد");
    runtime->RunFor(0.6);
    EXPECT_EQ(Keyboard().CurrentWord(), u"ز") << "reset to the required start letter";
    EXPECT_EQ(Duel()._newWordTemps, (std::vector<std::u16string>{u"موز", u"زرد"}));
}

// With turns of 15 s, the display reads 14 after 1.05 s and 5 after 10.05 s, where the warning
// colour is already on. The win comes during the warning, so the colour has to go back as well as
// the clock stop.
TEST_F(DuelFlowTest, TheTimerShowsItsSecondsWarnsAtTheEndAndStopsWithTheDuel) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit, {{"maxPoint", 3}}));
    auto* seconds = runtime->Find("Canvas")->Find("MainPanel/TimerSeconds")->GetComponent<Engine::Text>();
    auto* fill =
        runtime->Find("Canvas")->Find("MainPanel/WordTimer/Fill Area/Fill")->GetComponent<Engine::Image>();
    // Taken before the warning starts, as the reference for the colour after the duel.
    const Engine::Color normal = fill->color;
    runtime->RunFor(1.05);
    EXPECT_EQ(seconds->text, "14");
    EXPECT_NE(seconds->color, GameFlowController::WarningColor);
    runtime->RunFor(9.0);
    EXPECT_EQ(seconds->text, "5");
    EXPECT_EQ(seconds->color, GameFlowController::WarningColor);
    EXPECT_EQ(fill->color, GameFlowController::WarningColor);

    ASSERT_TRUE(Send(u"سیب"));  // 3 points: the target
    runtime->RunFor(1.5);
    ASSERT_TRUE(PanelFlag("WinLosePanel", "Win"));
    EXPECT_FALSE(runtime->Find("Canvas")->Find("MainPanel/GamePanel")->ActiveInHierarchy())
        << "no turn badge behind the result";
    // Read after the end sequence has finished; the 5 s that follow would show any further tick.
    const std::string shown = seconds->text;
    runtime->RunFor(5);
    EXPECT_EQ(seconds->text, shown) << "the timer stopped";
    EXPECT_NE(seconds->color, GameFlowController::WarningColor);
    EXPECT_EQ(fill->color, normal);
}

// The two refusals carry different reasons. موز may start the duel but is not in the list, while
// نان comes when ز is required. نان is not among the words ordered here either, so the letter
// reason takes precedence.
TEST_F(DuelFlowTest, ARefusedWordSaysWhyForAMoment) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit));
    Engine::Object* line = runtime->Find("Canvas")->Find("MainPanel/RefusalText");
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->ActiveInHierarchy());
    Send(u"موز");
    EXPECT_TRUE(line->ActiveInHierarchy());
    EXPECT_EQ(line->GetComponent<Engine::Text>()->text, "این کلمه در فهرست بازی نیست");
    SetOrder({u"سیب", u"بز", u"زمین"});
    ASSERT_TRUE(Send(u"سیب"));
    ASSERT_TRUE(AwaitOtherCard(1));
    Send(u"نان");
    EXPECT_EQ(line->GetComponent<Engine::Text>()->text, "کلمه باید با «ز» شروع شود");
    runtime->RunFor(GameFlowController::RefusalSeconds + 0.1);
    EXPECT_FALSE(line->ActiveInHierarchy()) << "the line goes after a moment";
}

// AddPlayerWord is called directly because the send button is disabled at this point; the duel
// itself must turn the second word away. The count of one used word is read before the computer
// has recorded its own.
TEST_F(DuelFlowTest, ASecondSendWhileTheComputerThinksDoesNothing) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit));
    ASSERT_TRUE(Send(u"سیب"));
    Keyboard().CurrentWord(u"باران");
    Duel().AddPlayerWord();
    EXPECT_EQ(Cards(TurnSelection::Mine).size(), 1u);
    EXPECT_EQ(Duel().usedWords.size(), 1u);
}

// The space counts as a fourth character on the card and in the points, but the word is recorded
// in usedWords without it.
TEST_F(DuelFlowTest, AWordWithATrailingSpaceScoresItsSpace) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit));
    ASSERT_TRUE(Send(u"سیب "));
    EXPECT_EQ(Cards(TurnSelection::Mine), (std::vector<std::u16string>{u"سیب "}));
    EXPECT_EQ(CardPoints(TurnSelection::Mine), (std::vector<std::string>{"+4"}));
    EXPECT_EQ(Duel().mePoint, 4);
    EXPECT_EQ(Duel().usedWords.back(), u"سیب");
}

// Both runs use the same order and the same first word of 3 letters. The hard level takes the
// first match, بادام; the easy one passes over the two words of 5 letters and plays بز.
TEST_F(DuelFlowTest, EasyLevelsCapTheComputersWordLength) {
    for (bool hard : {false, true}) {
        StartDuel(LevelIntent(offlineGameMode::NoLimit, {{"isHard", hard}}));
        SetOrder({u"بادام", u"بستنی", u"بز", u"سیب"});
        ASSERT_TRUE(Send(u"سیب"));
        ASSERT_TRUE(AwaitOtherCard(1));
        EXPECT_EQ(Cards(TurnSelection::Other)[0], hard ? u"بادام" : u"بز") << (hard ? "hard" : "easy");
    }
}

// Pins the edge of the cap: بابا with 4 letters is passed over although it comes first, and باد
// with exactly 3 is allowed.
TEST_F(DuelFlowTest, TheEasyCapIsThePreviousWordsLengthExactly) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit, {{"isHard", false}}));
    SetOrder({u"بابا", u"باد", u"بز", u"سیب"});  // after سیب (3 letters): one letter longer comes first
    ASSERT_TRUE(Send(u"سیب"));
    ASSERT_TRUE(AwaitOtherCard(1));
    EXPECT_EQ(Cards(TurnSelection::Other)[0], u"باد") << "as long as the word before, never longer";
}

// Survival is used because points do not end it, so the duel lasts until one side has no word and
// its time expires. That gives a long run of cards on both sides to check.
TEST_F(DuelFlowTest, TheComputerNeverRepeatsAWordOrPlaysAnExcludedLetter) {
    // The letters are passed as a vector of char16_t because std::any gives a value back only as
    // the exact type that was stored.
    StartDuel(LevelIntent(offlineGameMode::Survival,
                          {{"ExcludedChars", std::vector<char16_t>{u'ر'}}, {"isHard", true}}));
    PlayOut(600);
    ASSERT_TRUE(Duel().isEnded);
    std::set<std::u16string> seen;
    size_t cards = 0;
    for (TurnSelection side : {TurnSelection::Mine, TurnSelection::Other})
        for (const std::u16string& w : Cards(side)) {
            ++cards;
            EXPECT_TRUE(seen.insert(w).second) << Engine::Utf16ToUtf8(w);
            EXPECT_EQ(w.find(u'ر'), std::u16string::npos) << Engine::Utf16ToUtf8(w);
        }
    EXPECT_GT(Board().CardCount(TurnSelection::Other), 1u);
    // In this mode an expired turn adds no card, so cards and recorded words must match in number.
    EXPECT_EQ(cards, Duel().usedWords.size());
}

// LoadOnly is used because StartDuel would run past the waiting time that is checked here. The
// value 28 differs from the usual 15, so a default left on the display would be noticed.
TEST_F(DuelFlowTest, BeforeTheFirstTurnTheTimerShowsTheLevelsTurnLength) {
    LoadOnly(LevelIntent(offlineGameMode::NoLimit, {{"eachStageTimer", 28.0f}}));
    auto* seconds = runtime->Find("Canvas")->Find("MainPanel/TimerSeconds")->GetComponent<Engine::Text>();
    runtime->RunFor(0.5);
    ASSERT_FALSE(Duel().GameStarted());
    EXPECT_EQ(seconds->text, "28");
    ASSERT_TRUE(runtime->RunUntil([&] { return Duel().GameStarted(); }, 10));
    EXPECT_EQ(seconds->text, "28");
}

// The 6 s turn is still running at 4.5 s and has expired by 6.5 s. The duel counts as ended at
// once, while the panel and the sound follow within the next 1.1 s.
TEST_F(DuelFlowTest, SurvivalExpiryOfThePlayersTurnLoses) {
    StartDuel(LevelIntent(offlineGameMode::Survival, {{"eachStageTimer", 6.0f}}));
    audio->Clear();
    runtime->RunFor(4.5);
    EXPECT_FALSE(Duel().isEnded);
    runtime->RunFor(2.0);
    EXPECT_EQ(Duel().meFault, 1);
    EXPECT_TRUE(Duel().isEnded);
    // The end sequence of any lost duel, without the heart.
    runtime->RunFor(1.1);
    EXPECT_TRUE(PanelFlag("WinLosePanel", "Lose"));
    EXPECT_EQ(Played("lose"), 1u);
    runtime->RunFor(3.0);
    EXPECT_EQ(Played("lose"), 1u);
    EXPECT_EQ(Duel().meFault, 1) << "later expiries are ignored";
}

TEST_F(DuelFlowTest, ASurvivalTurnThatRunsOutStopsTheClockAtZeroAndSaysWhy) {
    // The turn that runs out ends the duel; its clock must not refill while the result comes up, and
    // the result panel says whose time ran out.
    struct Case {
        bool playerSends;  // the player plays a word the computer cannot answer
        const char* box;
        const char* reason;
    };
    const Case cases[] = {
        {false, "LoseBox", AIFlowController::MyTimeUpReason},
        {true, "WinBox", AIFlowController::OpponentTimeUpReason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        StartDuel(LevelIntent(offlineGameMode::Survival, {{"eachStageTimer", 7.0f}, {"maxPoint", 3}}));
        SetOrder({u"سیب", u"سرباز"});
        auto* seconds = runtime->Find("Canvas")->Find("MainPanel/TimerSeconds")->GetComponent<Engine::Text>();
        // سیب hands on ب, which no word in this list starts with, so the computer's clock runs
        // out. Without the word it is the player's own clock.
        if (c.playerSends) {
            ASSERT_TRUE(Send(u"سیب"));
        }
        // Updates the label to the turn that is about to run before its first value is taken;
        // otherwise the step to the new turn could look like the clock going up.
        runtime->Frame(0);
        int last = std::stoi(seconds->text);
        bool panel = false;
        // At most 360 frames of 1/30 s, or 12 s, which leaves room for the 7 s turn and the delay
        // before the panel.
        for (int frame = 0; frame < 30 * 12 && !panel; ++frame) {
            runtime->Frame(1.0f / 30);
            const int now = std::stoi(seconds->text);
            EXPECT_LE(now, last) << "the clock went up at frame " << frame;
            last = now;
            panel = PanelFlag("WinLosePanel", c.playerSends ? "Win" : "Lose");
        }
        ASSERT_TRUE(panel);
        // Keeps running behind the open panel, so a late refill of the clock would still be
        // caught.
        runtime->RunFor(2.0);
        EXPECT_EQ(seconds->text, "0");
        const std::string reason = std::string("Canvas/WinLosePanel/") + c.box + "/Card/ReasonText";
        EXPECT_TRUE(UiDriver::IsShown(reason));
        // The first 7 characters, "Canvas/", are cut off because this search starts at the Canvas
        // object itself.
        EXPECT_EQ(runtime->Find("Canvas")->Find(reason.substr(7))->GetComponent<Engine::Text>()->text,
                  c.reason);
    }
}

// سیب alone reaches the 3 points of maxPoint, but the duel goes on until the computer's 8 s are
// over. The computer's failure to find a word is logged at once and counted as a fault only at the
// expiry.
TEST_F(DuelFlowTest, SurvivalComputerWithoutAWordLosesAtItsExpiry) {
    StartDuel(LevelIntent(offlineGameMode::Survival, {{"eachStageTimer", 8.0f}, {"maxPoint", 3}}));
    SetOrder({u"سیب", u"سرباز"});
    ASSERT_TRUE(Send(u"سیب"));
    runtime->Frame(0);
    EXPECT_TRUE(log.Contains("cant find word"));
    EXPECT_FALSE(Duel().isEnded) << "points never end a survival duel";
    runtime->RunFor(8.5);
    EXPECT_EQ(Duel().otherFault, 1);
    EXPECT_TRUE(Duel().isEnded);
    runtime->RunFor(0.6);  // the end sequence of any won duel
    EXPECT_TRUE(PanelFlag("WinLosePanel", "Win"));
    EXPECT_FALSE(PanelFlag("WinLosePanel", "Lose"));
}

// An expired turn in this mode costs no points and leaves an empty card with +0. No letter is
// required afterwards, and the easy level's length cap does not apply after the empty card either,
// so بادام with 5 letters may be played.
TEST_F(DuelFlowTest, NoLimitExpiryGivesAnEmptyCardAndPassesTheTurn) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit, {{"eachStageTimer", 8.0f}}));
    SetOrder({u"بادام", u"سیب"});
    runtime->RunFor(8.2);
    EXPECT_EQ(Cards(TurnSelection::Mine), (std::vector<std::u16string>{u""}));
    EXPECT_EQ(CardPoints(TurnSelection::Mine), (std::vector<std::string>{"+0"}));
    EXPECT_EQ(Board().Score(TurnSelection::Mine), 0);
    EXPECT_EQ(Duel().turn, TurnSelection::Other);
    EXPECT_TRUE(PanelFlag("GamePanel", "Turn"));
    ASSERT_TRUE(AwaitOtherCard(1, 7.5)) << "the computer plays next, any first letter";
    EXPECT_EQ(Cards(TurnSelection::Other), (std::vector<std::u16string>{u"بادام"}));
    EXPECT_FALSE(Duel().isEnded);
}

// Checks that the computer's expired turn gives the right to send back to the player, who had
// already sent a word before it.
TEST_F(DuelFlowTest, NoLimitPlayerCanSendAgainAfterTheComputerFoundNothing) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit, {{"eachStageTimer", 8.0f}}));
    SetOrder({u"سیب", u"سرباز", u"زمین", u"نان"});
    ASSERT_TRUE(Send(u"سیب"));
    runtime->RunFor(8.5);  // nothing starts with ب: the computer's turn runs out
    EXPECT_EQ(CardPoints(TurnSelection::Other), (std::vector<std::string>{"+0"}));
    ASSERT_EQ(Duel().turn, TurnSelection::Mine);
    // Sets the required letter by hand so that سرباز fits; what counts here is whether sending
    // works again.
    Duel()._firstChar = u'س';
    EXPECT_TRUE(Send(u"سرباز"));
    EXPECT_EQ(Cards(TurnSelection::Mine).back(), u"سرباز");
}

// The phases follow one another: 5 s for the player to choose a letter, a turn of 15 s for the
// computer, then 2 s until the computer has chosen for the player. The chosen ر replaces the ب
// that سیب would hand on, so رود is the first match.
TEST_F(DuelFlowTest, LimitNextLetterThePlayerChoosesTheComputersLetter) {
    StartDuel(LevelIntent(offlineGameMode::LimitNextLetter));
    SetOrder({u"رود", u"روز", u"بادام", u"بز", u"سیب"});
    ASSERT_TRUE(Send(u"سیب"));
    runtime->Frame(0);
    EXPECT_TRUE(Duel().ChoosingLetter());
    EXPECT_EQ(Board().KeyboardRuleText->text, AIFlowController::ChooseLetterRule);
    EXPECT_EQ(Board().EachStageTime, 5.0f);
    PressKey(u"ر");
    EXPECT_EQ(Duel()._firstChar, u'ر');
    runtime->RunFor(5.1);
    EXPECT_FALSE(Duel().ChoosingLetter());
    EXPECT_EQ(Board().EachStageTime, 15.0f);
    EXPECT_EQ(Board().KeyboardRuleText->text, "کلمه ای بگو");
    ASSERT_TRUE(AwaitOtherCard(1));
    EXPECT_EQ(Cards(TurnSelection::Other), (std::vector<std::u16string>{u"رود"}));
    EXPECT_EQ(Duel().turn, TurnSelection::Other) << "the computer chooses the player's letter 2 s later";
    runtime->RunFor(2.1);
    EXPECT_EQ(Duel().turn, TurnSelection::Mine);
    // The computer's letter is not fixed, so the test asks only that it belongs to the duel's
    // alphabet and starts the player's entry.
    EXPECT_NE(Duel().alphabetChars.find(Duel()._firstChar), std::u16string::npos);
    EXPECT_EQ(Keyboard().CurrentWord(), std::u16string(1, Duel()._firstChar));
}

// The turn flag must stay false through the choice, since the player is the one acting, and become
// true once the choice has ended. Text, weight and badge have to return to their normal state with
// it.
TEST_F(DuelFlowTest, DuringALetterChoiceThePlayersBadgeSaysSo) {
    StartDuel(LevelIntent(offlineGameMode::LimitNextLetter));
    SetOrder({u"رود", u"روز", u"بادام", u"بز", u"سیب"});
    ASSERT_TRUE(Send(u"سیب"));
    runtime->Frame(0);
    ASSERT_TRUE(Duel().ChoosingLetter());
    const Engine::Text& rule = *Board().KeyboardRuleText;
    EXPECT_EQ(Board().MineTurnText->text, GameFlowController::LetterChoiceBadge);
    EXPECT_FALSE(PanelFlag("GamePanel", "Turn")) << "the player's badge is the one shown";
    EXPECT_TRUE(rule.bold);
    EXPECT_EQ(rule.color, GameFlowController::LetterChoiceRuleColor);
    runtime->RunFor(5.1);
    EXPECT_FALSE(Duel().ChoosingLetter());
    EXPECT_EQ(Board().MineTurnText->text, GameFlowController::MineTurnBadge);
    EXPECT_FALSE(rule.bold) << "the rule line looks as before";
    EXPECT_TRUE(PanelFlag("GamePanel", "Turn")) << "then the opponent's turn";
}

// No word starts with a space, so the computer finds nothing and its 15 s pass. The turn then goes
// to a new letter choice for the player, without the empty card that NoLimit would add.
TEST_F(DuelFlowTest, LimitNextLetterChoosingTheSpaceLeavesTheComputerWithout) {
    StartDuel(LevelIntent(offlineGameMode::LimitNextLetter));
    ASSERT_TRUE(Send(u"سیب"));
    runtime->Frame(0);
    Press("Canvas/MainPanel/Keyboard/SpaceKey");
    EXPECT_EQ(Duel()._firstChar, u' ');
    runtime->RunFor(5.1);
    EXPECT_TRUE(log.Contains("cant find word"));
    runtime->RunFor(15.0);
    EXPECT_TRUE(Duel().ChoosingLetter()) << "the computer's turn expired into a new letter choice";
    EXPECT_EQ(Board().CardCount(TurnSelection::Other), 0u) << "no card on an expiry in this mode";
}

// باران is worth exactly the target of 5. The target is noticed in the next frame, and the panel
// follows half a second later.
TEST_F(DuelFlowTest, ReachingTheTargetWinsOnce) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit, {{"maxPoint", 5}, {"canSkip", false}}));
    audio->Clear();
    ASSERT_TRUE(Send(u"باران"));
    runtime->Frame(0);
    EXPECT_TRUE(Duel().isEnded);
    EXPECT_FALSE(PanelFlag("WinLosePanel", "Win")) << "the panel comes half a second later";
    runtime->RunFor(0.6);
    EXPECT_TRUE(PanelFlag("WinLosePanel", "Win"));
    EXPECT_EQ(Played("yes"), 1u);
    // Longer than a whole turn, so neither the timer nor the computer's pending move may restart
    // anything after the end.
    runtime->RunFor(20);
    EXPECT_EQ(Played("yes"), 1u);
    EXPECT_EQ(Played("online"), 1u);
    EXPECT_EQ(Played("lose"), 0u);
    EXPECT_EQ(Board().CardCount(TurnSelection::Other), 0u) << "no move after the end";
    EXPECT_FALSE(UiDriver::IsShown("Canvas/WinLosePanel/WinBox/Card/RematchBtn"))
        << "free play has no rematch";
}

// سیب leaves the player at 3 of 4 points, and بادام takes the computer to 5. isHard is required,
// because the easy cap of 3 letters would rule that answer out.
TEST_F(DuelFlowTest, TheComputerReachingTheTargetLosesOnce) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit, {{"maxPoint", 4}, {"isHard", true}}));
    SetOrder({u"بادام", u"سیب"});
    audio->Clear();
    ASSERT_TRUE(Send(u"سیب"));
    ASSERT_TRUE(AwaitOtherCard(1));
    runtime->Frame(0);
    EXPECT_TRUE(Duel().isEnded);
    runtime->RunFor(1.1);
    EXPECT_TRUE(PanelFlag("WinLosePanel", "Lose"));
    EXPECT_FALSE(PanelFlag("WinLosePanel", "Win"));
    // Covers further turn lengths, in which the loss sequence must not run again and no win may
    // follow.
    runtime->RunFor(30);
    EXPECT_EQ(Played("lose"), 1u);
    EXPECT_EQ(Played("yes"), 0u);
    EXPECT_TRUE(UiDriver::IsShown("Canvas/WinLosePanel/LoseBox/Card/RematchBtn"));
}

// Declining closes the box and leaves the duel running. Accepting ends it at once: the panel is
// checked without moving the clock, unlike after a loss on points.
TEST_F(DuelFlowTest, LeavingAsksThenEndsTheDuelOnce) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit));
    audio->Clear();
    Press("Canvas/MainPanel/Banner/CloseBtn");
    EXPECT_EQ(UiDriver::TextOf("Canvas/MessageBoxYesNo/Panel/Text").empty(), false);
    Press("NoBtn");
    EXPECT_FALSE(UiDriver::IsShown("MessageBoxYesNo"));
    EXPECT_FALSE(Duel().isEnded);

    Press("Canvas/MainPanel/Banner/CloseBtn");
    Press("YesBtn");
    EXPECT_TRUE(Duel().isEnded);
    EXPECT_TRUE(PanelFlag("WinLosePanel", "Lose"));
    EXPECT_EQ(Played("lose"), 1u);

    // The close button still works behind the result, so a second confirmed leave must find the
    // duel already ended and play no further sound.
    Press("Canvas/MainPanel/Banner/CloseBtn");
    Press("YesBtn");
    runtime->RunFor(20);
    EXPECT_EQ(Played("lose"), 1u) << "neither a second leave nor the loss sequence follows";
}

TEST_F(DuelFlowTest, TheLeaveQuestionIsShownInPersian) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit));
    Press("Canvas/MainPanel/Banner/CloseBtn");
    Engine::Object* box = runtime->Find("MessageBoxYesNo");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->FindDeep("Text")->GetComponent<Engine::Text>()->text, "مطمئن هستی که بری؟");
}

TEST_F(DuelFlowTest, AMissingRequiredParameterStopsTheDuel) {
    for (const char* key :
         {"maxPoint", "eachStageTimer", "wordCount", "offlineGameMode", "canSkip", "isHard", "botName"}) {
        // Starts from a complete intent and leaves out one key per round, so each failure can be
        // traced to that key alone.
        DataHolder::Intent full = LevelIntent(offlineGameMode::NoLimit);
        DataHolder::Intent intent;
        for (const auto& [k, v] : full.Values())
            if (k != key) intent.AddData(k, v);
        // Clearing the log makes sure that the message found below was written in this round.
        log.Clear();
        LoadOnly(intent);
        // The covers normally lift after 3.5 s, so 5 s is long enough for a duel that would
        // wrongly start.
        runtime->RunFor(5);
        EXPECT_TRUE(Duel().SetupFailed()) << key;
        EXPECT_FALSE(Duel().GameStarted()) << key;
        EXPECT_TRUE(log.Contains(std::string("\"") + key + "\"")) << key;
    }
}

// The file is deleted and the cache is dropped as well; with the cache still filled, the list
// could be served from memory.
TEST_F(DuelFlowTest, WithoutAWordListTheDuelDoesNotStart) {
    std::filesystem::remove(Brenvo::OfflineDatabase::OfflineDatabaseCreator::DatabaseFilePath());
    Brenvo::OfflineDatabase::OfflineDatabaseCreator::ResetCacheForTests();
    LoadOnly(LevelIntent(offlineGameMode::NoLimit));
    runtime->RunFor(5);
    EXPECT_TRUE(Duel().SetupFailed());
    EXPECT_TRUE(log.Contains("[AIFlowController] the duel cannot start"));
}

TEST_F(DuelFlowTest, OptionalLevelNamesAndTheOpponentsPicture) {
    // The false in botInfo marks a female opponent, which selects avatar1 when the level names no
    // avatar.
    DataHolder::Intent intent = LevelIntent(
        offlineGameMode::NoLimit,
        {{"LevelNextName", std::string("ch1-lvl2")}, {"botName", Brenvo::Models::botInfo{"سارا", false}}});
    StartDuel(intent);
    EXPECT_EQ(Duel().LevelName, "ch1-lvl1");
    EXPECT_EQ(Duel().LevelNextName, "ch1-lvl2");
    EXPECT_EQ(UiDriver::TextOf("Canvas/MainPanel/Banner/OtherSide/OtherName"), "سارا");
    EXPECT_EQ(Board().OtherProfile->sprite, "avatar1") << "a female opponent without a level avatar";
    EXPECT_EQ(UiDriver::TextOf("Canvas/MainPanel/Banner/MineSide/MineName"), "player");
    EXPECT_EQ(Board().MineProfile->sprite, "avatar0");

    // LevelNextName is still in this intent and only LevelName is left out, yet both must come out
    // empty.
    DataHolder::Intent noLevel;
    for (const auto& [k, v] : intent.Values())
        if (k != "LevelName") noLevel.AddData(k, v);
    StartDuel(noLevel);
    EXPECT_EQ(Duel().LevelName, "");
    EXPECT_EQ(Duel().LevelNextName, "") << "read under the same guard as the level's own name";
}

// The covers lift as usual at 2.5 s and the box appears, but the first turn waits for its button
// however long that takes. The start then follows one second after the press, between the checks
// at 0.9 s and 1.1 s.
TEST_F(DuelFlowTest, TheTutorialBoxHoldsTheStart) {
    LoadOnly(LevelIntent(offlineGameMode::NoLimit,
                         {{"needTut", true}, {"tutText", std::string("اولین کلمه را بگو")}}));
    runtime->RunFor(2.6);
    EXPECT_TRUE(PanelFlag("MainPanel", "GameStart"));
    ASSERT_TRUE(UiDriver::IsShown("MessageBoxCustom"));
    EXPECT_EQ(UiDriver::TextOf("Canvas/MessageBoxCustom/Panel/Text"), "اولین کلمه را بگو");
    runtime->RunFor(10);
    EXPECT_FALSE(Duel().GameStarted());
    Press("YesBtn");
    EXPECT_FALSE(UiDriver::IsShown("MessageBoxCustom"));
    runtime->RunFor(0.9);
    EXPECT_FALSE(Duel().GameStarted());
    runtime->RunFor(0.2);
    EXPECT_TRUE(Duel().GameStarted());
}

// The checks enclose two moments: the wait overlay goes between 2.45 s and 2.55 s, and the first
// turn starts between 3.45 s and 3.55 s. Before that the duel exists but does not count as
// started.
TEST_F(DuelFlowTest, StartSequenceLiftsTheCoversAndSwitchesTheEmoteOff) {
    LoadOnly(LevelIntent(offlineGameMode::NoLimit));
    EXPECT_TRUE(PanelFlag("StartingGame", "Loadingoff"));
    EXPECT_FALSE(UiDriver::IsShown("Canvas/StartingGame/Cover"));
    EXPECT_TRUE(UiDriver::IsShown("Canvas/MainPanel/WaitOverlay"));
    EXPECT_FALSE(Duel().EmoteBtn->enabled);
    runtime->RunFor(2.45);
    EXPECT_FALSE(PanelFlag("MainPanel", "GameStart"));
    runtime->RunFor(0.1);
    EXPECT_FALSE(UiDriver::IsShown("Canvas/MainPanel/WaitOverlay"));
    runtime->RunFor(0.9);
    EXPECT_FALSE(Duel().GameStarted());
    runtime->RunFor(0.1);
    EXPECT_TRUE(Duel().GameStarted());
    EXPECT_EQ(Board().KeyboardRuleText->text, "کلمه ای بگو");
}

TEST_F(DuelFlowTest, RematchReplaysTheLevelWithANewShuffle) {
    // Adds 10 x 10 = 100 words of three letters to the list. With so many words two shuffles are
    // practically certain to differ, which a short list could not promise.
    InstallWords([] {
        std::vector<std::u16string> many = SmallWordList();
        for (char16_t a : std::u16string(u"ابتسشکلمنه"))
            for (char16_t b : std::u16string(u"ابتسشکلمنه")) many.push_back(std::u16string{u'ب', a, b});
        return many;
    }());
    StartDuel(LevelIntent(offlineGameMode::NoLimit, {{"maxPoint", 3}}));
    // A copy is needed, because the rematch replaces the duel that owns the list.
    const std::vector<std::u16string> first = Duel().selectedWords.Words();
    ASSERT_TRUE(Send(u"سیب"));
    runtime->RunFor(1);
    ASSERT_TRUE(PanelFlag("WinLosePanel", "Win"));
    const uint64_t before = AIFlowController::instance->serial();
    Press("Canvas/WinLosePanel/WinBox/Card/RematchBtn");
    // A changed serial proves that a new duel has taken over; a non-null instance alone could
    // still be the old one.
    ASSERT_TRUE(runtime->RunUntil(
        [&] { return AIFlowController::instance && AIFlowController::instance->serial() != before; }, 1));
    ASSERT_TRUE(runtime->RunUntil([&] { return Duel().GameStarted(); }, 5));
    EXPECT_EQ(Duel().maxPoint, 3);
    EXPECT_TRUE(Duel().usedWords.empty());
    EXPECT_NE(Duel().selectedWords.Words(), first) << "a new shuffle";
}

// canSkip decides the way back: a campaign level returns to OfflineScene and a free duel to
// MainScene. For the campaign the chapter travels along in SceneDataHolder, together with the flag
// that lets the next scene open it.
TEST_F(DuelFlowTest, HomeReturnsToTheChapterOrTheMenu) {
    struct Case {
        bool canSkip;
        std::string scene;
    };
    for (const Case& c : {Case{true, "OfflineScene"}, Case{false, "MainScene"}}) {
        Brenvo::Models::LevelRule chapter;
        chapter.name = "chapter-1";
        StartDuel(LevelIntent(offlineGameMode::NoLimit,
                              {{"maxPoint", 3}, {"canSkip", c.canSkip}, {"allChapterInfo", chapter}}));
        ASSERT_TRUE(Send(u"سیب"));
        runtime->RunFor(1);
        Press("Canvas/WinLosePanel/WinBox/Card/HomeBtn");
        runtime->RunFor(0.2);
        EXPECT_EQ(runtime->ActiveSceneName(), c.scene);
        if (c.canSkip) {
            // std::any_cast to a value throws when the entry is empty or holds another type, so
            // the stored type is checked along with the value.
            EXPECT_EQ(std::any_cast<bool>(DataHolder::SceneDataHolder::GetValue("canOpenChapter")), true);
            EXPECT_EQ(std::any_cast<Brenvo::Models::LevelRule>(
                          DataHolder::SceneDataHolder::GetValue("allChapterInfo"))
                          .name,
                      "chapter-1");
        }
    }
}

}  // namespace
}  // namespace DuelTest
