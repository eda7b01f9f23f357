#include "rewards/Store/StoreFeedback.h"

#include "ui/AnimatorController.h"
#include "ui/GameSoundController.h"
#include "ui/MessageBoxesController.h"

namespace Brenvo::Rewards {

using Controllers::MessageBoxesController;

void PrepareNotif() {
    if (auto* boxes = MessageBoxesController::Instance) boxes->PreloadNotif();
}

void Notify(const std::string& text, float seconds, Enums::NotifColor color) {
    if (auto* boxes = MessageBoxesController::Instance) {
        boxes->PreloadNotif();
        boxes->SendNotif(text, seconds, color);
    }
}

void YesNoBox(const std::string& text, std::function<void()> onYes) {
    if (auto* boxes = MessageBoxesController::Instance)
        boxes->SetMessageBox(text, std::move(onYes), CloseBox);
}

void SingleBox(const std::string& text) {
    if (auto* boxes = MessageBoxesController::Instance) boxes->SetMessageBoxSingle(text, CloseBox);
}

void MoodBox(const std::string& text, int fontSize, std::function<void()> onButton) {
    if (auto* boxes = MessageBoxesController::Instance)
        boxes->SetMessageBoxCustom(text, fontSize, MessageBoxesController::BoxMode::happy,
                                   std::move(onButton));
}

void CloseBox() {
    if (auto* boxes = MessageBoxesController::Instance) boxes->SetMessageFalse();
}

void PlaySound(Models::GameSounds sound) {
    if (auto* sounds = Controllers::GameSoundController::instance) sounds->PlaySpecificSound(sound);
}

void PanelCommand(const std::string& command) {
    if (auto* animators = Controllers::AnimatorController::Instance) animators->SetBool(command);
}

std::string PriceText(int price) { return std::to_string(price) + " سکه "; }

}  // namespace Brenvo::Rewards
