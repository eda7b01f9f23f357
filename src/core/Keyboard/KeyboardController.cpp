/*
 * Keeps the word being typed and decides which keys respond. Every change to the word ends in
 * Show, which stores it and redraws the entry line, so text and start-letter colour stay in step.
 * Key state has two independent sides: ShowLayer changes which keys are visible, and the enabling
 * methods change which can be pressed, on both layers at once.
 */
#include "core/Keyboard/KeyboardController.h"

#include <algorithm>

#include "core/Keyboard/LetterTyper.h"
#include "engine/Strings.h"
#include "engine/Ui.h"

namespace Brenvo::Controllers {

KeyboardController* KeyboardController::Instance = nullptr;

namespace {

// A missing list holds nothing, so callers can pass "no exclusions" without a check of their own.
bool Holds(const std::optional<std::vector<char16_t>>& letters, char16_t c) {
    return letters && std::find(letters->begin(), letters->end(), c) != letters->end();
}

}  // namespace

void KeyboardController::Awake() { Instance = this; }

void KeyboardController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void KeyboardController::CurrentWord(std::u16string value) {
    // A single letter written by the duel is the turn's start letter: the word's first letter, already
    // typed for the player.
    prefilled_ = value.size() == 1;
    Show(std::move(value));
}

void KeyboardController::Show(std::u16string value) {
    _currentWord = std::move(value);
    // Once the line is empty the start letter is gone, so a letter typed next is drawn as an
    // ordinary one.
    if (_currentWord.empty()) prefilled_ = false;
    if (!TextHolder) return;
    TextHolder->text = Engine::Utf16ToUtf8(_currentWord);
    // The pre-filled letter is drawn in its own colour, so the player sees it is part of the word.
    TextHolder->leadLetters = prefilled_ ? 1 : 0;
    TextHolder->leadColor = StartLetterColor;
}

// Goes through Show, not CurrentWord, so a first letter typed by the player is not marked as
// pre-filled.
void KeyboardController::AddCharacter(char16_t letter) { Show(_currentWord + letter); }

void KeyboardController::RemoveFromWord() {
    if (_currentWord.empty()) {
        Show(u"");
        return;
    }
    // Drops one UTF-16 unit, so a four-letter word becomes three letters; removing the last one,
    // pre-filled or not, also clears the mark.
    Show(_currentWord.substr(0, _currentWord.size() - 1));
}

LetterTyper* KeyboardController::SpaceKey() const {
    for (LetterTyper* key : letters)
        if (key && key->isSpace) return key;
    return nullptr;
}

void KeyboardController::ShowLayer(int layer) {
    layer_ = layer;
    // Space and backspace belong to no layer and stay visible on both.
    for (LetterTyper* key : letters)
        if (key && !key->isSpace && !key->isBackspace) key->gameObject()->SetActive(key->layer == layer);
    // The label names what the key opens: the hamza forms, or back to the letters.
    if (LayerLabel) LayerLabel->text = layer == 0 ? "ء أ ؤ" : "ا ب پ";
}

void KeyboardController::EnableKeyboard(bool isMine,
                                        const std::optional<std::vector<char16_t>>& excludeChars) {
    // The loop below visits the space key as well, so when it has a button its exclusion is
    // decided there.
    if (LetterTyper* space = SpaceKey()) space->SetInteractable(isMine);
    for (LetterTyper* key : letters) {
        if (!key || !key->btn) continue;  // a broken key keeps its state
        key->SetInteractable(isMine && !Holds(excludeChars, key->LetterSign));
    }
}

void KeyboardController::ChangeKeyboard(bool status,
                                        const std::optional<std::vector<char16_t>>& excludedChars) {
    for (LetterTyper* key : letters) {
        if (!key) continue;
        key->SetInteractable(status);
        key->forLetter = true;
        // Comes after the general status, so an excluded key ends up off even when status is true.
        if (Holds(excludedChars, key->LetterSign)) key->SetInteractable(false);
    }
}

void KeyboardController::ApplyExcludedChars(const std::optional<std::vector<char16_t>>& excludedChars) {
    // Turns keys off without turning others on, so it can follow another enabling call and keep
    // its result.
    for (LetterTyper* key : letters)
        if (key && Holds(excludedChars, key->LetterSign)) key->SetInteractable(false);
}

// Works the other way round from the methods above: the letters passed in are the ones left
// pressable, and other letter keys go off.
void KeyboardController::EnableKeyboardButtons(const std::vector<char16_t>& excludeChars) {
    LetterTyper* space = SpaceKey();
    if (space) space->SetInteractable(false);
    const std::optional<std::vector<char16_t>> chosen = excludeChars;
    for (LetterTyper* key : letters) {
        if (!key) continue;
        key->SetInteractable(false);
        key->SetInteractable(Holds(chosen, key->LetterSign));
    }
    if (space && Holds(chosen, u' ')) space->SetInteractable(false);
}

// Changes pressability alone; the typed word, the visible layer and each key's forLetter mark stay
// as they were.
void KeyboardController::DisableKeyboard() {
    for (LetterTyper* key : letters)
        if (key) key->SetInteractable(false);
}

}  // namespace Brenvo::Controllers
