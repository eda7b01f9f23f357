/*
 * Forwards feedback calls to the message box, sound and panel controllers, reading each one's
 * static pointer at the moment of the call and doing nothing when it is null. The notification
 * calls share one piece of state, the card the box controller prepared last: some prepare a new
 * card first, others write on the current one. A held notification is passed around as a weak
 * pointer to its card, so its holder can change or hide it without owning it.
 */
#include "ui/Feedback.h"

#include "engine/Object.h"
#include "engine/Ui.h"
#include "ui/AnimatorController.h"
#include "ui/GameSoundController.h"
#include "ui/MessageBoxesController.h"
#include "ui/NotifCard.h"

namespace Brenvo::Feedback {

using Controllers::AnimatorController;
using Controllers::GameSoundController;
using Controllers::MessageBoxesController;

// Preparing first gives this notice a card of its own; without that step it would overwrite the
// text of one still showing.
void Notify(const std::string& text, float seconds, Enums::NotifColor color) {
    if (auto* boxes = MessageBoxesController::Instance) {
        boxes->PreloadNotif();
        boxes->SendNotif(text, seconds, color);
    }
}

void PrepareNotif() {
    if (auto* boxes = MessageBoxesController::Instance) boxes->PreloadNotif();
}

void NotifyOnPreparedCard(const std::string& text, float seconds, Enums::NotifColor color) {
    if (auto* boxes = MessageBoxesController::Instance) boxes->SendNotif(text, seconds, color);
}

// The card is hidden, not destroyed, and stays the prepared one, so NotifyOnPreparedCard can show
// it again.
void HidePreparedCard() {
    auto* boxes = MessageBoxesController::Instance;
    if (!boxes) return;
    if (auto card = boxes->PreloadInstance.lock(); card && !card->IsDestroyed()) card->SetActive(false);
}

// Returns an empty pointer when nothing is left showing; ChangeHeldText and TakeDown accept that
// and do nothing.
std::weak_ptr<Engine::Object> NotifyHeld(const std::string& text, Enums::NotifColor color) {
    // The card's own timer is only a backstop; its holder hides it.
    constexpr float Backstop = 24 * 3600;
    auto* boxes = MessageBoxesController::Instance;
    if (!boxes) return {};
    boxes->PreloadNotif();
    Controllers::NotifCard* card = boxes->SendNotif(text, Backstop, color);
    // A held card is nobody else's: the next notice sent without preparing a card gets a fresh one.
    boxes->PreloadNotif();
    // SendNotif gives null when there is no live card, and hides the card at once when the
    // controller is inactive; neither leaves anything to hold.
    if (!card || !card->gameObject() || !card->gameObject()->activeSelf()) return {};
    return card->gameObject()->shared_from_this();
}

// Only the text changes; the colour and the running timer stay as NotifyHeld set them.
void ChangeHeldText(const std::weak_ptr<Engine::Object>& card, const std::string& text) {
    const auto shown = card.lock();
    if (!shown || shown->IsDestroyed()) return;
    if (auto* notif = shown->GetComponent<Controllers::NotifCard>(); notif && notif->notifText)
        notif->notifText->text = text;
}

// The caller's pointer is cleared even if the card is already gone, so a second call has no
// effect.
void TakeDown(std::weak_ptr<Engine::Object>& card) {
    if (const auto shown = card.lock(); shown && !shown->IsDestroyed()) shown->SetActive(false);
    card.reset();
}

void CloseBox() {
    if (auto* boxes = MessageBoxesController::Instance) boxes->SetMessageFalse();
}

void SingleBox(const std::string& text, std::function<void()> onButton, int fontSize) {
    if (auto* boxes = MessageBoxesController::Instance)
        boxes->SetMessageBoxSingle(text, fontSize, std::move(onButton));
}

// An empty `onNo` leaves the box open when No is tapped, because that button does not hide the box
// itself.
void YesNoBox(const std::string& text, std::function<void()> onYes, std::function<void()> onNo) {
    if (auto* boxes = MessageBoxesController::Instance)
        boxes->SetMessageBox(text, std::move(onYes), std::move(onNo));
}

void MoodBox(const std::string& text, int fontSize, std::function<void()> onButton) {
    if (auto* boxes = MessageBoxesController::Instance)
        boxes->SetMessageBoxCustom(text, fontSize, MessageBoxesController::BoxMode::happy,
                                   std::move(onButton));
}

void PlaySound(Models::GameSounds sound) {
    if (auto* sounds = GameSoundController::instance) sounds->PlaySpecificSound(sound);
}

void PlayButtonSound() {
    if (auto* sounds = GameSoundController::instance) sounds->PlayBtnSound();
}

void StopSound() {
    if (auto* sounds = GameSoundController::instance) sounds->StopSound();
}

// Only a missing controller is passed over silently; a PanelCommandError from SetBool still
// reaches the caller.
void Panel(const std::string& command) {
    if (auto* animators = AnimatorController::Instance) animators->SetBool(command);
}

}  // namespace Brenvo::Feedback
