#include "app/GameScene.h"

#include "campaign/HeartSystem.h"
#include "campaign/OfflineController.h"
#include "core/Duel/DuelOutcome.h"
#include "core/Duel/DuelScreen.h"
#include "core/Hints/HelpController.h"
#include "engine/Runtime.h"
#include "engine/Task.h"

namespace Brenvo::App {

using Controllers::HeartSystem;
using Controllers::OfflineController;

namespace {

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
        OfflineController::AddNewPassLevel(won.level);
        if (!won.nextLevel.empty()) OfflineController::AddIncomingLevel(won.nextLevel);
        if (!won.nextChapter.empty()) {
            OfflineController::AddNewPassChapter(won.chapterName);
            OfflineController::AddNewIncomingChapter(won.nextChapter);
            OfflineController::AddNewAvatar(won.chapterIcon);
        }
    };
    handlers.resultShown = [] {
        if (OfflineController::Instance) OfflineController::Instance->CacheMetaData();
    };

    Controllers::HelpController::Stock = {
        [] { return OfflineController::GetHelps(); },
        [] { Engine::Spawn(OfflineController::SubtractHelpMeta(), "HelpController.SubtractHelp"); },
    };
}

void SetUpGameScene(Engine::Scene& scene) {
    Duel::SetUpDuelScreen(scene, [](Engine::Object& systems) {
        // A lost or left duel costs a heart, and the refill timers keep running during the duel.
        systems.AddComponent<HeartSystem>();
    });
}

}  // namespace

void RegisterGameScene() {
    InstallOutcomeHandlers();
    Duel::RegisterDuelCards();
    Engine::Runtime::RegisterScene("GameScene", SetUpGameScene);
}

}  // namespace Brenvo::App
