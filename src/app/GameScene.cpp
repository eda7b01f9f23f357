/*
 * Connects the duel to the campaign: it fills the duel's outcome and hint callbacks and adds
 * hearts and ads to the duel scene. RegisterGameScene installs the callbacks first, then registers
 * the cards and the scene builder. The duel calls back when a heart is lost, a chapter is offered,
 * a level is won, a result is shown or the next level is wanted. The campaign instances are looked
 * up when a callback runs, not when it is installed, so a missing one just means nothing is done.
 */
#include "app/GameScene.h"

#include "app/StoreScene.h"
#include "campaign/Campaign/CampaignData.h"
#include "campaign/Campaign/LevelIntent.h"
#include "campaign/HeartSystem.h"
#include "campaign/OfflineController.h"
#include "core/Duel/AIFlowController.h"
#include "core/Duel/DuelOutcome.h"
#include "core/Duel/DuelScreen.h"
#include "core/Hints/HelpController.h"
#include "engine/Runtime.h"
#include "engine/Task.h"
#include "scenedata/SceneDataHolder.h"

namespace Brenvo::App {

using Controllers::AIFlowController;
using Controllers::HeartSystem;
using Controllers::OfflineController;

namespace {

// Records the win; a first win pays its coins, which the won panel then shows.
Engine::Task<void> RecordFirstWin(std::string level) {
    // Remembers which duel was won, because another may have started by the time the recording
    // finishes. If the serial was 4 and is now 5, the coins are not shown on the new duel's panel;
    // 0 stands for no duel.
    const uint64_t duel = AIFlowController::instance ? AIFlowController::instance->serial() : 0;
    const bool first = co_await OfflineController::AddNewPassLevelAsync(std::move(level));
    AIFlowController* shown = AIFlowController::instance;
    if (first && shown && shown->serial() == duel) shown->ShowCoinsEarned(OfflineController::OfflineWinCoins);
}

void InstallOutcomeHandlers() {
    Duel::DuelOutcomeHandlers& handlers = Duel::OutcomeHandlers();
    handlers.heartLost = [] {
        if (HeartSystem::Instance) HeartSystem::Instance->SubtractHeart();
    };
    handlers.chapterOffered = [](const std::string& nextChapter) {
        if (OfflineController::Instance) OfflineController::Instance->AddNewIncomingChapter(nextChapter);
    };
    handlers.levelWon = [](const Duel::LevelWon& won) {
        if (!OfflineController::Instance) return;
        // The handler does not wait for the recording, which has no owning component and so is not
        // tied to one's lifetime.
        Engine::Spawn(RecordFirstWin(won.level), "AddNewPassLevel");
        if (!won.nextLevel.empty()) OfflineController::AddIncomingLevel(won.nextLevel);
        // A next chapter means the current one is finished: it is marked as passed, the next one
        // is offered and the finished chapter's icon becomes an avatar.
        if (!won.nextChapter.empty()) {
            OfflineController::AddNewPassChapter(won.chapterName);
            OfflineController::AddNewIncomingChapter(won.nextChapter);
            OfflineController::AddNewAvatar(won.chapterIcon);
        }
    };
    handlers.resultShown = [] {
        if (OfflineController::Instance) OfflineController::Instance->CacheMetaData();
    };
    handlers.playNextLevel = [](const std::string& level) {
        const Campaign::CampaignData& campaign = Campaign::CampaignData::Shipped();
        const Models::LevelRule* chapter = campaign.ChapterOfLevel(level);
        if (!chapter) return;
        const Campaign::NextStep next = Campaign::NextAfter(campaign.chapters, *chapter, level);
        // Without a next level nothing is loaded, just as for a level or chapter that cannot be
        // found.
        if (!next.nextLevel) return;
        // Looked up again, since the next level may belong to a different chapter from the one
        // just played.
        const Models::LevelRule* nextChapter = campaign.ChapterOfLevel(*next.nextLevel);
        const Models::Level* nextLevel = campaign.FindLevel(*next.nextLevel);
        if (!nextChapter || !nextLevel) return;
        DataHolder::SceneDataHolder::LoadSceneAsyncWithIntent(
            "GameScene", Campaign::LevelIntent(campaign.chapters, *nextChapter, *nextLevel));
    };

    // The first function reports the available hints, the second spends one. Spending is
    // asynchronous, so it is spawned and the caller goes on.
    Controllers::HelpController::Stock = {
        [] { return OfflineController::GetHelps(); },
        [] { Engine::Spawn(OfflineController::SubtractHelpMeta(), "HelpController.SubtractHelp"); },
    };
}

void SetUpGameScene(Engine::Scene& scene) {
    Duel::SetUpDuelScreen(scene, [](Engine::Object& systems) {
        // A lost or left duel costs a heart, and the refill timers keep running during the duel.
        systems.AddComponent<HeartSystem>();
        // Leaving an online duel for the menu shows the interstitial (AdsSystem::ShowBanner).
        AddAdsSystem(systems);
    });
}

}  // namespace

void RegisterGameScene() {
    InstallOutcomeHandlers();
    Duel::RegisterDuelCards();
    Engine::Runtime::RegisterScene("GameScene", SetUpGameScene);
}

}  // namespace Brenvo::App
