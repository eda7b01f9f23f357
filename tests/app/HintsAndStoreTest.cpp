// Hints in the duel, the report of rejected words, and the hint store panel.

#include "../server_web/TestServer.h"
#include "ClientWorld.h"
#include "campaign/Campaign/HeartStorePanel.h"
#include "core/Duel/AIFlowController.h"
#include "core/Hints/HelpController.h"
#include "core/Hints/NewWordController.h"
#include "core/Keyboard/KeyboardController.h"
#include "engine/Prefs.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "engine/UiDriver.h"
#include "server/storage/Storage.h"
#include "ui/MessageBoxesController.h"

namespace AppTest {
namespace {

using Brenvo::Controllers::AIFlowController;
using Brenvo::Controllers::HelpController;
using Brenvo::Controllers::KeyboardController;
using Brenvo::Controllers::NewWordController;

constexpr const char* kHintButton = "Canvas/MainPanel/EntryBar/HelpPanel/HelpBtn";
constexpr const char* kHintPanel = "Canvas/MainPanel/EntryBar/HelpPanel";

// Plays hints against the real service: each test signs up its own player with InMainMenu, changes
// "help" there if needed, then calls StartFirstLevel and PlayOneRound before it touches the hint
// button, because the hint panel stays hidden until a word is on the board.
class Hints : public ClientWorld {
protected:
    // The first level, started from the campaign screen, past its tutorial box.
    AIFlowController* StartFirstLevel() {
        // OpenFirstLevel only presses the level, so the scene still has to load. The checks here
        // are EXPECT because gtest's ASSERT cannot return from a function that yields a value.
        OpenFirstLevel();
        EXPECT_TRUE(WaitForScene("GameScene"));
        // The condition itself does the pressing: it is tried again until the tutorial box has its
        // button, and the first press that lands ends the wait.
        EXPECT_TRUE(RunUntil([&] { return Engine::UiDriver::TryPress("YesBtn"); }));
        EXPECT_TRUE(
            RunUntil([] { return AIFlowController::instance && AIFlowController::instance->GameStarted(); }));
        return AIFlowController::instance;
    }
    // One word of the player, then the opponent's answer: the player's turn again, a word on the board.
    void PlayOneRound(AIFlowController* duel) {
        // The word goes straight into the entry instead of being tapped, and about three frames
        // (0.1 s at 1/30 s each) pass before the send press.
        KeyboardController::Instance->CurrentWord(duel->FindHintWord(u""));
        RunFor(0.1);
        Press("Canvas/MainPanel/EntryBar/SendBtn");
        // The turn was already Mine before the press, so the turn alone could not show that the
        // round is over; onceSend must be clear as well.
        ASSERT_TRUE(RunUntil(
            [&] { return duel->turn == Brenvo::Enums::TurnSelection::Mine && !duel->onceSend; }, 10));
        RunFor(2.1);  // the hint panel's refresh
        Settle();
    }
};

TEST_F(Hints, WithoutHintsTheBoxShowsAndNothingIsSpent) {
    InMainMenu("no_hints");
    SetMeta("help", "0");
    AIFlowController* duel = StartFirstLevel();
    EXPECT_FALSE(Shown(kHintPanel)) << "no word played yet";
    PlayOneRound(duel);
    ASSERT_TRUE(Shown(kHintPanel));
    // Kept for the last check: neither press may change the entry, whatever it holds at this
    // point.
    const std::u16string before = KeyboardController::Instance->CurrentWord();
    Press(kHintButton);
    Settle();
    EXPECT_EQ(BoxText(), HelpController::NoHintsText);
    Press("YesBtn");
    Press(kHintButton);  // the button stays spent for this duel
    Settle();
    EXPECT_EQ(BoxText(), "");
    EXPECT_EQ(Meta("help"), "0");
    EXPECT_EQ(KeyboardController::Instance->CurrentWord(), before);
}

TEST_F(Hints, AHintWritesAPlayableWordAndTwoQuickTapsSpendOne) {
    InMainMenu("hint_user");
    AIFlowController* duel = StartFirstLevel();
    PlayOneRound(duel);
    EXPECT_EQ(TextOf("Canvas/MainPanel/EntryBar/HelpPanel/HelpCount"), "3");
    // No frame is run and nothing is settled between the two presses, so the second comes while
    // the first may still be under way. Only one may be charged: 3 becomes 2, not 1.
    Press(kHintButton);
    Press(kHintButton);
    Settle();
    RunFor(0.1);
    Settle();
    EXPECT_EQ(Meta("help"), "2");
    const std::u16string word = KeyboardController::Instance->CurrentWord();
    ASSERT_FALSE(word.empty());
    EXPECT_EQ(word.front(), duel->_firstChar);
    EXPECT_TRUE(duel->CheckWord(word, true)) << "a hint is a word the player may send now";
    EXPECT_FALSE(duel->usedWords.Contains(word));
    // The service already holds 2, but the label follows only at the panel's next refresh.
    RunFor(2.1);
    EXPECT_EQ(TextOf("Canvas/MainPanel/EntryBar/HelpPanel/HelpCount"), "2");
}

// Looks at both ends of a report: the words waiting in the client's prefs and the counts in the
// server's database.
class WordReports : public ClientWorld {
protected:
    std::string Stored() { return Engine::Prefs::GetString(NewWordController::StoreKey); }
    int64_t Reports(const std::string& word) {
        // A second Storage over the running server's folder, opened for this one call, so each
        // count is read fresh.
        BrenvoServer::Storage::Storage storage(serverData.path(),
                                               BrenvoTest::TestDatabaseSetting(serverData.path()));
        return storage.words.MissingWordReports(word);
    }
    bool Report(std::vector<std::u16string> words) {
        return Await(NewWordController::AddNotExistWordAsync(std::move(words)));
    }
};

// One duplicate refuses the whole call: the new word is neither stored nor sent, and the waiting
// one is not sent either.
TEST_F(WordReports, AWordAlreadyWaitingStopsTheWholeReport) {
    InMainMenu("reporter_one");
    Engine::Prefs::SetString(NewWordController::StoreKey, R"(["ببب"])");
    EXPECT_FALSE(Report({u"ددد", u"ببب"}));
    EXPECT_EQ(Stored(), R"(["ببب"])");
    EXPECT_EQ(Reports("ددد"), 0);
    EXPECT_EQ(Reports("ببب"), 0);
}

TEST_F(WordReports, AFailedReportKeepsTheWordsForTheNextOne) {
    InMainMenu("reporter_two");
    EXPECT_EQ(Stored(), "[]");
    // The service cannot be reached.
    PointClientAt("http://127.0.0.1:" + std::to_string(UnusedPort()));
    EXPECT_FALSE(Report({u"ککک"}));
    EXPECT_EQ(Stored(), R"(["ککک"])");

    ReconnectClientToServer();
    // The successful report also carries the word left from the failed one, so three words arrive,
    // once each, and the list empties.
    EXPECT_TRUE(Report({u"للل", u"ممم"}));
    EXPECT_EQ(Stored(), "[]");
    for (const char* w : {"ککک", "للل", "ممم"}) EXPECT_EQ(Reports(w), 1) << w;
}

TEST_F(WordReports, TheStorePanelSellsHintsForCoins) {
    InMainMenu("hint_buyer");
    Engine::Object* panel = Rt().Instantiate(
        *Engine::Template::Shared(Brenvo::Campaign::HeartStorePanelTemplate), Rt().Find("Canvas"));
    const std::string p = "Canvas/HeartStorePanel/";
    RunFor(0.1);
    Settle();
    EXPECT_EQ(TextOf(p + "CoinText"), std::to_string(StartingCoins));
    EXPECT_EQ(TextOf(p + "HeartCountLabel"), "5");
    // The lone number beside the heart says what it counts.
    EXPECT_TRUE(Shown(p + "HeartCaption"));
    EXPECT_EQ(TextOf(p + "HeartCaption"), "قلب داری");
    // The quantity stops at 1 however often minus is pressed, and at 100 for plus, where 120
    // presses would otherwise give 121.
    for (int i = 0; i < 3; ++i) Press(p + "MinusBtn");
    RunFor(0.1);
    EXPECT_EQ(TextOf(p + "QuantityText"), "1");
    EXPECT_EQ(TextOf(p + "PriceText"), "450 سکه");
    for (int i = 0; i < 120; ++i) Press(p + "PlusBtn");
    RunFor(0.1);
    EXPECT_EQ(TextOf(p + "QuantityText"), "100");

    // Two hints cost 900 of the 750 coins: refused.
    for (int i = 0; i < 98; ++i) Press(p + "MinusBtn");
    // 100 less 98 presses leaves 2. The refusal is a notification, and the payment question is
    // never asked.
    Press(p + "BuyBtn");
    Settle();
    EXPECT_EQ(Notification(), "سکه شما کافی نمی‌باشد");
    EXPECT_EQ(BoxText(), "");

    Press(p + "MinusBtn");
    Press(p + "BuyBtn");
    Settle();
    EXPECT_EQ(BoxText(), "مطمئنی 450 سکه پرداخت بشه؟  ");
    Press("YesBtn");
    Settle();
    // Settle moves no game time, so frames are run in between, and the second Settle finishes
    // requests those frames start.
    RunFor(0.1);
    Settle();
    EXPECT_EQ(Notification(), "1 راهنما به شما اضافه شد");
    // The 3 hints of a new account plus the one bought; the coins go from 750 to 300.
    EXPECT_EQ(Meta("help"), "4");
    EXPECT_EQ(ServiceCoins(), StartingCoins - 450);
    EXPECT_EQ(TextOf(p + "CoinText"), std::to_string(StartingCoins - 450));
    (void)panel;
}

}  // namespace
}  // namespace AppTest
