/*
 * Forwards the shell's feedback calls to the message boxes, the sound controller and the panel
 * animators. Each call looks its service up afresh, so no pointer is kept across a scene change.
 * Calls that would show something log a warning when their service is missing; sounds, closing and
 * hiding pass silently.
 */
#include "app/ShellFeedback.h"

#include "engine/Log.h"
#include "ui/AnimatorController.h"
#include "ui/GameSoundController.h"
#include "ui/MessageBoxesController.h"
#include "ui/NotifCard.h"

namespace Brenvo::Shell {

namespace {

using Controllers::MessageBoxesController;

// Returns null after logging, so callers test the result before use; `what` only completes the log
// text.
MessageBoxesController* Boxes(const char* what) {
    if (!MessageBoxesController::Instance)
        Engine::Log::Warning(std::string("[Shell] no message boxes for ") + what);
    return MessageBoxesController::Instance;
}

}  // namespace

void Notify(const std::string& text, float seconds, Enums::NotifColor color) {
    if (auto* boxes = Boxes("a notification")) {
        // Prepares a new card first; without this the text would go to the card prepared last, as
        // in NotifyOnPreparedCard.
        boxes->PreloadNotif();
        boxes->SendNotif(text, seconds, color);
    }
}

void NotifyOnPreparedCard(const std::string& text, float seconds, Enums::NotifColor color) {
    if (auto* boxes = Boxes("a notification")) boxes->SendNotif(text, seconds, color);
}

void HidePreparedCard() {
    auto* boxes = MessageBoxesController::Instance;
    if (!boxes) return;
    // The card is held weakly and may be gone; one that can still be locked may already be marked
    // destroyed, so both are checked.
    if (auto card = boxes->PreloadInstance.lock(); card && !card->IsDestroyed()) card->SetActive(false);
}

void SingleBox(const std::string& text, std::function<void()> onButton, int fontSize) {
    if (auto* boxes = Boxes("a box")) boxes->SetMessageBoxSingle(text, fontSize, std::move(onButton));
}

void YesNoBox(const std::string& text, std::function<void()> onYes, std::function<void()> onNo) {
    if (auto* boxes = Boxes("a box")) boxes->SetMessageBox(text, std::move(onYes), std::move(onNo));
}

void CloseBox() {
    if (auto* boxes = MessageBoxesController::Instance) boxes->SetMessageFalse();
}

void PlaySound(Models::GameSounds sound) {
    if (auto* sounds = Controllers::GameSoundController::instance) sounds->PlaySpecificSound(sound);
}

void PlayButtonSound() {
    if (auto* sounds = Controllers::GameSoundController::instance) sounds->PlayBtnSound();
}

// Hands the whole command string on; the animator controller takes it apart.
void Panel(const std::string& command) {
    auto* animators = Controllers::AnimatorController::Instance;
    if (!animators) {
        Engine::Log::Warning("[Shell] no panel service for " + command);
        return;
    }
    animators->SetBool(command);
}

}  // namespace Brenvo::Shell
