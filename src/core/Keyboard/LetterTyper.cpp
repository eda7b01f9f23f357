/*
 * Turns a press of one key into an edit of the word or a choice of start letter. Awake binds the
 * button to one action, and both actions reach the shared keyboard through its Instance, skipping
 * it when none is registered.
 */
#include "core/Keyboard/LetterTyper.h"

#include "core/Duel/AIFlowController.h"
#include "core/Duel/SceneParams.h"
#include "core/Keyboard/KeyboardController.h"
#include "engine/Ui.h"
#include "ui/GameSoundController.h"

namespace Brenvo::Controllers {

namespace {

void Click() {
    if (GameSoundController::instance)
        GameSoundController::instance->PlaySpecificSound(Models::GameSounds::KeyboardBtnClick);
}

}  // namespace

void LetterTyper::Awake() {
    if (!btn) btn = gameObject()->GetComponent<Engine::Button>();
    if (!btn) return;
    // The role is read once here, so isBackspace must be set before Awake.
    if (isBackspace)
        btn->onClick.AddListener([this] { DeleteAction(); });
    else
        btn->onClick.AddListener([this] { TypeAction(); });
}

char16_t LetterTyper::EffectiveLetter() const {
    if (hasRisk && !Duel::IsOnlineScreen()) return NewLetterSign;
    return LetterSign;
}

void LetterTyper::TypeAction() {
    const char16_t letter = EffectiveLetter();
    if (forLetter) {
        if (KeyboardController::Instance) KeyboardController::Instance->AddCharacter(letter);
    } else {
        // forLetter stays false, so the key goes on choosing until ChangeKeyboard resets it.
        if (AIFlowController::instance) AIFlowController::instance->_firstChar = letter;
        if (KeyboardController::Instance) KeyboardController::Instance->EnableKeyboardButtons({letter});
    }
    Click();
}

void LetterTyper::DeleteAction() {
    // Deletion is silent and without effect during letter choice.
    if (!forLetter) return;
    if (KeyboardController::Instance) KeyboardController::Instance->RemoveFromWord();
    Click();
}

void LetterTyper::SetInteractable(bool enabled) {
    if (btn) btn->interactable = enabled;
}

bool LetterTyper::Interactable() const { return btn && btn->interactable; }

}  // namespace Brenvo::Controllers
