#include "online/OnlineFeedback.h"

#include "scenedata/SceneDataHolder.h"
#include "ui/AnimatorController.h"
#include "ui/GameSoundController.h"
#include "ui/MessageBoxesController.h"

namespace Brenvo::Online {

using Controllers::MessageBoxesController;

void Notify(const std::string& text, float seconds, Enums::NotifColor color) {
    auto* boxes = MessageBoxesController::Instance;
    if (!boxes) return;
    boxes->PreloadNotif();
    boxes->SendNotif(text, seconds, color);
}

void YesNoBox(const std::string& text, std::function<void()> onYes, std::function<void()> onNo) {
    if (auto* boxes = MessageBoxesController::Instance)
        boxes->SetMessageBox(text, std::move(onYes), std::move(onNo));
}

void CloseBox() {
    if (auto* boxes = MessageBoxesController::Instance) boxes->SetMessageFalse();
}

void Play(Models::GameSounds sound) {
    if (auto* sounds = Controllers::GameSoundController::instance) sounds->PlaySpecificSound(sound);
}

void Panel(const std::string& command) {
    if (auto* animator = Controllers::AnimatorController::Instance) animator->SetBool(command);
}

void LoadOnlineDuel(const std::string& channel) {
    DataHolder::Intent intent;
    intent.AddData("mode", std::string("online"));
    intent.AddData("channel_name", channel);
    DataHolder::SceneDataHolder::LoadSceneAsyncWithIntent("GameScene", intent);
}

}  // namespace Brenvo::Online
