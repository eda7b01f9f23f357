// What an offline duel costs and records, with hearts and progress kept by our web service: the duel
// screen as the game composes it.

#include <gtest/gtest.h>

#include "ApiFixture.h"
#include "DuelFixture.h"
#include "app/GameScene.h"
#include "campaign/HeartSystem.h"
#include "campaign/OfflineController.h"
#include "core/Duel/AIFlowController.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "engine/UiDriver.h"
#include "settings/EncyptionPrefs.h"
#include "ui/NotifCard.h"

namespace DuelTest {
namespace {

using Brenvo::Controllers::HeartSystem;

// Plays offline duels on the registered game scene and checks what they leave behind at the web
// service: hearts, coins, passed levels and opened chapters. A test starts a duel from a level
// intent, ends it by a word, an expired turn or leaving, and then lets both game time and requests
// run on before it reads the player's stored values. Game time and requests advance separately, so
// both have to be driven. The player's stored values carry over from one duel to the next within a
// test.
class DuelServiceTest : public DuelFixtureOn<ApiTest::ApiFixture> {
protected:
    // The game scene is registered before any test loads it, and the player exists before the
    // instance data is created for it. The empty list under "HeartInfo" lets the refill queue be
    // counted from zero.
    DuelServiceTest() {
        Brenvo::App::RegisterGameScene();
        NewPlayer("duel_hearts");
        Await(Brenvo::Controllers::OfflineController::CreateInstanceDataAsync());
        Brenvo::Library::EncyptionPrefs::SetEncryptedData("HeartInfo", std::string("[]"));
    }
    int Hearts() { return std::stoi(Meta("HeartCount")); }
    // Lets the heart requests and the refill queued a second after a loss finish.
    void SettleHearts() {
        // The first Settle completes requests already sent, the 1.2 s reach past the one-second
        // delay, and the second Settle completes what that delay set off.
        Settle();
        runtime->RunFor(1.2);
        Settle();
    }
    void Leave() {
        Press("Canvas/MainPanel/Banner/CloseBtn");
        Press("YesBtn");
    }
};

// Five hearts become four, with one refill queued. The duel has already ended when the player
// leaves again, and the 20 s are longer than a normal turn of 15 s, so a late expiry would show up
// as a further heart lost.
TEST_F(DuelServiceTest, LeavingCostsOneHeartOnce) {
    ASSERT_EQ(Hearts(), 5);
    StartDuel(LevelIntent(offlineGameMode::NoLimit));
    ASSERT_NE(HeartSystem::Instance, nullptr) << "the duel screen keeps hearts";
    Leave();
    SettleHearts();
    EXPECT_EQ(Hearts(), 4);
    EXPECT_EQ(HeartSystem::ReadQueue().size(), 1u) << "one refill queued";
    Leave();
    SettleHearts();
    runtime->RunFor(20);
    SettleHearts();
    EXPECT_EQ(Hearts(), 4) << "no second heart, neither from leaving again nor from a loss sequence";
}

TEST_F(DuelServiceTest, ALossCostsOneHeartAndASurvivalEndNone) {
    struct Case {
        offlineGameMode mode;
        int hearts;
    };
    // NoLimit: the computer reaches the target (free play still pays); Survival: the player's turn
    // runs out, which costs nothing.
    for (const Case& c : {Case{offlineGameMode::NoLimit, 4}, Case{offlineGameMode::Survival, 5}}) {
        // Brings the player back to 5 hearts: nothing to add in the first case, one heart after
        // the loss in the first case.
        Await(HeartSystem::AddHeart(5 - Hearts(), false));
        // In NoLimit سیب gives 3 of the 4 points, and بادام takes the computer to 5. The hard
        // level is needed, since an easy one refuses an answer longer than the player's word. In
        // Survival nothing is sent, so the 9 s turn runs out well within the 20 s allowed.
        StartDuel(LevelIntent(
            c.mode, {{"maxPoint", 4}, {"isHard", true}, {"canSkip", false}, {"eachStageTimer", 9.0f}}));
        SetOrder({u"بادام", u"سیب"});
        if (c.mode == offlineGameMode::NoLimit) {
            ASSERT_TRUE(Send(u"سیب"));
        }
        ASSERT_TRUE(runtime->RunUntil([&] { return Duel().isEnded; }, 20));
        SettleHearts();
        // A second round of waiting gives a late extra deduction the chance to appear.
        runtime->RunFor(2);
        SettleHearts();
        EXPECT_EQ(Hearts(), c.hearts) << static_cast<int>(c.mode);
        // A heart taken is told; none taken, nothing is.
        bool told = false;
        // Hidden cards count too, so the notice is found after it has faded. The second case
        // expects no such card, so those of the first must be gone once its duel is loaded.
        for (Engine::Object* card : runtime->FindAllByName("NotifCard"))
            if (auto* notif = card->GetComponent<Brenvo::Controllers::NotifCard>())
                told = told || (notif->notifText && notif->notifText->text == HeartSystem::HeartTakenNotice);
        EXPECT_EQ(told, c.hearts < 5) << static_cast<int>(c.mode);
    }
}

TEST_F(DuelServiceTest, ACampaignWinRecordsProgressAndAFreeWinNothing) {
    // The meta store's controller lives for the run, as the start-up loader makes it.
    Engine::Object* host = runtime->CreateObject("[OfflineController]");
    // StartDuel loads a scene, and the controller has to outlive that to record the result.
    runtime->DontDestroyOnLoad(host);
    host->AddComponent<Brenvo::Controllers::OfflineController>();
    runtime->Frame(0);
    const int coins = ServiceCoins();

    // A chapter's last level: the next chapter opens when the level starts.
    StartDuel(LevelIntent(offlineGameMode::NoLimit, {{"maxPoint", 3},
                                                     {"LevelName", std::string("ch1-lvl5")},
                                                     {"LevelNextName", std::string("ch2-lvl1")},
                                                     {"ChapterNextName", std::string("chapter-2")},
                                                     {"currentChapterName", std::string("chapter-1")},
                                                     {"currentChapter", std::string("avatarFox")}}));
    // Settling before the first word separates what the start of the level stores from what the
    // win stores.
    Settle();
    EXPECT_NE(Meta("incomingChapters").find("\"chapter-2\""), std::string::npos);
    // Three letters meet the target of 3, so this one word wins the duel.
    ASSERT_TRUE(Send(u"سیب"));
    runtime->RunFor(1.2);
    Settle();
    EXPECT_NE(Meta("PassedLevels").find("\"ch1-lvl5\""), std::string::npos);
    EXPECT_NE(Meta("incomingLevels").find("\"ch2-lvl1\""), std::string::npos);
    EXPECT_NE(Meta("PassedChapters").find("\"chapter-1\""), std::string::npos);
    EXPECT_NE(Meta("BoughtAvatars").find("\"avatarFox\""), std::string::npos);
    EXPECT_EQ(ServiceCoins(), coins + 200) << "a first win pays";
    runtime->RunFor(0.5);
    EXPECT_TRUE(Engine::UiDriver::IsShown("Canvas/WinLosePanel/WinBox/Card/CoinsText")) << "and says so";
    EXPECT_EQ(runtime->Find("Canvas")
                  ->Find("WinLosePanel/WinBox/Card/CoinsText")
                  ->GetComponent<Engine::Text>()
                  ->text,
              "+200 سکه");
    EXPECT_EQ(runtime->Find("Canvas")
                  ->Find("WinLosePanel/WinBox/Card/ScoreText")
                  ->GetComponent<Engine::Text>()
                  ->text,
              "امتیاز شما 3   حریف 0");
    // The next level of the campaign (the first of chapter 2) is one press away.
    ASSERT_TRUE(Engine::UiDriver::IsShown("Canvas/WinLosePanel/WinBox/Card/NextLevelBtn"));
    // The serial tells the new duel from the one just won. The instance is tested first because it
    // may be null while the scenes change.
    const uint64_t won = Duel().serial();
    Press("Canvas/WinLosePanel/WinBox/Card/NextLevelBtn");
    ASSERT_TRUE(runtime->RunUntil([&] { return AIFlowController::instance && Duel().serial() != won; }, 5));
    EXPECT_EQ(Duel().LevelName, "ch2-lvl1");
    EXPECT_TRUE(Duel().canSkip);

    const std::string passed = Meta("PassedLevels");
    // With canSkip false the same winning word counts as free play, so progress is compared with
    // the snapshot and the coins stay at the one reward of 200.
    StartDuel(LevelIntent(offlineGameMode::NoLimit,
                          {{"maxPoint", 3}, {"LevelName", std::string("free-1")}, {"canSkip", false}}));
    ASSERT_TRUE(Send(u"سیب"));
    runtime->RunFor(1.2);
    Settle();
    EXPECT_EQ(Meta("PassedLevels"), passed) << "free play records nothing";
    EXPECT_EQ(ServiceCoins(), coins + 200);
    runtime->RunFor(0.5);
    EXPECT_FALSE(Engine::UiDriver::IsShown("Canvas/WinLosePanel/WinBox/Card/CoinsText"));
    EXPECT_FALSE(Engine::UiDriver::IsShown("Canvas/WinLosePanel/WinBox/Card/NextLevelBtn"))
        << "not in free play";
}

// The player reaches maxPoint with the first word, but a survival duel goes on until a turn
// expires. No word here starts with ب, so the computer's 8 s pass, its fault is counted and the
// win pays 200 like any other.
TEST_F(DuelServiceTest, AWonSurvivalLevelCountsLikeAnyWonLevel) {
    Engine::Object* host = runtime->CreateObject("[OfflineController]");
    runtime->DontDestroyOnLoad(host);
    host->AddComponent<Brenvo::Controllers::OfflineController>();
    runtime->Frame(0);
    const int coins = ServiceCoins();
    StartDuel(LevelIntent(offlineGameMode::Survival, {{"maxPoint", 3},
                                                      {"eachStageTimer", 8.0f},
                                                      {"LevelName", std::string("ch1-lvl3")},
                                                      {"LevelNextName", std::string("ch1-lvl4")}}));
    // The computer has no word after "سیب", so its turn runs out.
    SetOrder({u"سیب", u"سرباز"});
    ASSERT_TRUE(Send(u"سیب"));
    ASSERT_TRUE(runtime->RunUntil([&] { return Duel().isEnded; }, 20));
    EXPECT_EQ(Duel().otherFault, 1);
    runtime->RunFor(1.2);
    Settle();
    EXPECT_NE(Meta("PassedLevels").find("\"ch1-lvl3\""), std::string::npos);
    EXPECT_NE(Meta("incomingLevels").find("\"ch1-lvl4\""), std::string::npos);
    EXPECT_EQ(ServiceCoins(), coins + 200);
    EXPECT_TRUE(Engine::UiDriver::IsShown("Canvas/WinLosePanel/WinBox/Card/NextLevelBtn"));
}

}  // namespace
}  // namespace DuelTest
