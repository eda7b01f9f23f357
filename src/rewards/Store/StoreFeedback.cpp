#include "rewards/Store/StoreFeedback.h"

#include "campaign/HeartStoreSystem.h"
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

bool ShowRefusal(PurchaseResult result) {
    switch (result) {
        case PurchaseResult::NotEnoughCoins:
            SingleBox("سکه های شما کافی نمی باشد");
            return true;
        case PurchaseResult::Refused:
        case PurchaseResult::Unavailable:
            Notify("خرید انجام نشد، دوباره امتحان کنید", 3, Enums::NotifColor::Error);
            return true;
        case PurchaseResult::AlreadyOwned:
        case PurchaseResult::Bought:
        case PurchaseResult::Paid:
            return false;
    }
    return false;
}

void RebuildLater(Engine::Component& shelf, std::weak_ptr<int> alive,
                  std::function<Engine::Task<void>()> build) {
    shelf.Invoke(2.0f, [alive, build = std::move(build)] {
        Engine::Spawn(
            [](std::weak_ptr<int> alive, std::function<Engine::Task<void>()> build) -> Engine::Task<void> {
                if (auto* store = Controllers::HeartStoreSystem::instance) co_await store->RefreshCoin();
                if (!alive.expired()) co_await build();
            }(alive, build),
            "RebuildShelf");
    });
}

}  // namespace Brenvo::Rewards
