// From a new device to a won level, through the screens, against the hosted server.

#include <algorithm>

#include "ClientWorld.h"
#include "app/Headless/DuelAutoPlayer.h"
#include "campaign/Campaign/CampaignData.h"
#include "campaign/Campaign/LevelBuilder.h"
#include "campaign/Campaign/LevelIntent.h"
#include "campaign/Campaign/chapterLevelCard.h"
#include "core/Board/GameFlowController.h"
#include "core/Duel/AIFlowController.h"
#include "engine/Ui.h"
#include "engine/UiDriver.h"
#include "scenedata/SceneDataHolder.h"
#include "settings/EncyptionPrefs.h"

namespace AppTest {
namespace {

using Brenvo::App::DuelAutoPlayer;
using Brenvo::Controllers::AIFlowController;
using Brenvo::Controllers::chapterLevelCard;
using Brenvo::Enums::OfflineStateMode;

class CampaignRun : public ClientWorld {
protected:
    // The auto-player lives on its own persistent object, so it goes with the player into every duel.
    DuelAutoPlayer* AddAutoPlayer() {
        Engine::Object* host = Rt().CreateObject("[AutoPlayer]");
        Rt().DontDestroyOnLoad(host);
        return host->AddComponent<DuelAutoPlayer>();
    }
    chapterLevelCard* Card(const std::string& id) {
        Engine::Object* o = Rt().Find(id);
        return o ? o->GetComponent<chapterLevelCard>() : nullptr;
    }
    bool CardShown(const std::string& id) { return Card(id) != nullptr; }
    // Plays the duel to its end; true when the player won.
    bool PlayToTheEnd() {
        EXPECT_TRUE(WaitForScene("GameScene"));
        EXPECT_TRUE(
            RunUntil([] { return AIFlowController::instance && AIFlowController::instance->isEnded; }, 900));
        AIFlowController* duel = AIFlowController::instance;
        const bool won = duel && duel->mePoint >= duel->maxPoint;

        // The end sequence, the progress writes and the panel.
        RunUntil([&] { return Shown(won ? "Canvas/WinLosePanel/WinBox" : "Canvas/WinLosePanel/LoseBox"); },
                 5);
        Settle();
        return won;
    }
    static bool Holds(const std::string& jsonList, const std::string& id) {
        return jsonList.find("\"" + id + "\"") != std::string::npos;
    }
    static size_t Count(const std::string& jsonList, const std::string& id) {
        size_t n = 0;
        for (size_t at = jsonList.find("\"" + id + "\""); at != std::string::npos;
             at = jsonList.find("\"" + id + "\"", at + 1))
            ++n;
        return n;
    }
};

TEST_F(CampaignRun, FromANewDeviceToAWonLevel) {
    Device phone;
    Start(phone);
    SignUpThroughScreens("player_one", "password-123");
    Stop();

    // The next start goes straight to the menu.
    Start(phone);
    ASSERT_TRUE(WaitForScene("MainScene"));
    EXPECT_TRUE(
        RunUntil([&] { return TextOf("Canvas/TopBar/CoinBox/CoinText") == std::to_string(StartingCoins); }));
    EXPECT_TRUE(RunUntil([&] { return TextOf("Canvas/TopBar/HeartBox/HeartText") == "5"; }));
    EXPECT_EQ(Meta("HeartCount"), "5");
    EXPECT_EQ(Meta("help"), "3");
    EXPECT_EQ(ServiceCoins(), StartingCoins);
    EXPECT_EQ(Meta("incomingLevels"), R"(["ch1-lvl1"])");

    // The campaign: the first chapter opens, its first level is playable and the second locked.
    Press("OfflineBtn");
    ASSERT_TRUE(WaitForScene("OfflineScene"));
    ASSERT_TRUE(RunUntil([&] { return CardShown("chapter-1"); }));
    EXPECT_EQ(Card("chapter-1")->state, OfflineStateMode::CanPlay);
    EXPECT_EQ(Card("chapter-2")->state, OfflineStateMode::Locked);
    Press("chapter-1");
    ASSERT_TRUE(RunUntil([&] { return CardShown("ch1-lvl1"); }));
    EXPECT_EQ(Card("ch1-lvl1")->state, OfflineStateMode::CanPlay);
    EXPECT_EQ(Card("ch1-lvl2")->state, OfflineStateMode::Locked);
    EXPECT_FALSE(Card("ch1-lvl2")->cardCLick->interactable);

    DuelAutoPlayer* player = AddAutoPlayer();
    Press("ch1-lvl1");
    ASSERT_TRUE(PlayToTheEnd());
    EXPECT_GT(player->wordsSent, 0);
    EXPECT_TRUE(Holds(Meta("PassedLevels"), "ch1-lvl1"));
    EXPECT_TRUE(Holds(Meta("incomingLevels"), "ch1-lvl2"));
    EXPECT_EQ(ServiceCoins(), StartingCoins + 200);

    // Winning it again pays nothing and records nothing twice.
    Press("Canvas/WinLosePanel/WinBox/Card/RematchBtn");
    ASSERT_TRUE(RunUntil([&] { return AIFlowController::instance && !AIFlowController::instance->isEnded; }));
    ASSERT_TRUE(PlayToTheEnd());
    EXPECT_EQ(ServiceCoins(), StartingCoins + 200);
    EXPECT_EQ(Count(Meta("PassedLevels"), "ch1-lvl1"), 1u);

    // Home opens the same chapter's levels, now with the next level playable.
    Press("Canvas/WinLosePanel/WinBox/Card/HomeBtn");
    ASSERT_TRUE(WaitForScene("OfflineScene"));
    ASSERT_TRUE(RunUntil([&] { return CardShown("ch1-lvl2"); }));
    EXPECT_EQ(Card("ch1-lvl1")->state, OfflineStateMode::Passed);
    EXPECT_EQ(Card("ch1-lvl2")->state, OfflineStateMode::CanPlay);
    EXPECT_TRUE(Card("ch1-lvl2")->cardCLick->interactable);

    // A lost level costs a heart, which comes back ten minutes later.
    player->enabled = false;
    Press("ch1-lvl2");
    ASSERT_TRUE(WaitForScene("GameScene"));
    ASSERT_TRUE(RunUntil([&] { return Engine::UiDriver::TryPress("YesBtn"); }));  // the tutorial box
    ASSERT_FALSE(PlayToTheEnd());
    EXPECT_EQ(Meta("HeartCount"), "4");
    EXPECT_EQ(ServiceCoins(), StartingCoins + 200);
    Press("Canvas/WinLosePanel/LoseBox/Card/HomeBtn");
    ASSERT_TRUE(WaitForScene("OfflineScene"));
    RunFor(1);
    Press("Canvas/TopBar/BackBtn");  // back to the chapter list
    Press("Canvas/TopBar/BackBtn");  // back to the menu
    ASSERT_TRUE(WaitForScene("MainScene"));
    RunFor(9 * 60);
    EXPECT_EQ(Meta("HeartCount"), "4");
    for (int minute = 0; minute < 2 && Meta("HeartCount") != "5"; ++minute) RunFor(60);
    EXPECT_EQ(Meta("HeartCount"), "5");
}

// The first turn's clock: it stands while the level's tutorial box is open and starts at the level's own
// turn length (its "roundTime", 30, 25 and 28 seconds for the first three levels) once the box is closed.
TEST_F(CampaignRun, TheFirstTurnGetsTheLevelsWholeTurnLengthAfterTheTutorialBox) {
    InMainMenu("clock_user");
    const Brenvo::Campaign::CampaignData& campaign = Brenvo::Campaign::CampaignData::Shipped();
    for (const std::string id : {"ch1-lvl1", "ch1-lvl2", "ch1-lvl3"}) {
        SCOPED_TRACE(id);
        const Brenvo::Models::LevelRule* chapter = campaign.ChapterOfLevel(id);
        const Brenvo::Models::Level* level = campaign.FindLevel(id);
        ASSERT_TRUE(chapter && level);
        DataHolder::SceneDataHolder::LoadSceneAsyncWithIntent(
            "GameScene", Brenvo::Campaign::LevelIntent(campaign.chapters, *chapter, *level));
        ASSERT_TRUE(RunUntil([&] { return AIFlowController::instance && Shown("YesBtn"); }));
        AIFlowController* duel = AIFlowController::instance;
        auto* board = Rt().Find("Canvas/MainPanel")->GetComponent<Brenvo::Controllers::GameFlowController>();
        const float length = level->roundTime;
        ASSERT_EQ(duel->eachStageTimer, length);

        RunFor(12);  // the player reads the box
        EXPECT_FALSE(duel->GameStarted());
        EXPECT_EQ(board->SecondsLeft(), length);
        Press("YesBtn");
        ASSERT_TRUE(RunUntil([&] { return duel->GameStarted(); }, 5));
        EXPECT_EQ(board->SecondsLeft(), length);
        EXPECT_EQ(board->WordTimer->maxValue, length);
        RunFor(1.05);
        EXPECT_EQ(board->SecondsLeft(), length - 1);
    }
}

}  // namespace
}  // namespace AppTest
