/*
 * Keeps the word being typed and decides which keys react. Every change to the word goes through
 * Show, which stores it and then copies it to the entry line, so the two stay equal. The switching
 * methods walk the same list of keys and compare the excluded or chosen letters with each key's
 * LetterSign.
 */
#include "core/Keyboard/KeyboardController.h"

#include <algorithm>

#include "core/Keyboard/LetterTyper.h"
#include "engine/Strings.h"
#include "engine/Ui.h"

namespace Brenvo::Controllers {

KeyboardController* KeyboardController::Instance = nullptr;

namespace {

// No list and an empty list both hold nothing, so neither matches a key.
bool Holds(const std::optional<std::vector<char16_t>>& letters, char16_t c) {
    return letters && std::find(letters->begin(), letters->end(), c) != letters->end();
}

}  // namespace

void KeyboardController::Awake() { Instance = this; }

void KeyboardController::OnDestroy() {
    // Another keyboard may have registered itself since; its pointer must survive this one's end.
    if (Instance == this) Instance = nullptr;
}

void KeyboardController::CurrentWord(std::u16string value) {
    // A single letter written by the duel is the turn's start letter, not yet typed by the player.
    prefilled_ = value.size() == 1;
    Show(std::move(value));
}

void KeyboardController::Show(std::u16string value) {
    _currentWord = std::move(value);
    if (TextHolder) TextHolder->text = Engine::Utf16ToUtf8(_currentWord);
}

void KeyboardController::AddCharacter(char16_t letter) {
    // With a preset "b", typing b, a, d gives "bad"; the flag falls with the first key, so a
    // second b is appended.
    const bool startLetterAgain = prefilled_ && _currentWord.size() == 1 && _currentWord[0] == letter;
    prefilled_ = false;
    // A player who types the whole word, start letter included (as on a physical keyboard), gets it
    // once: no word begins with its letter twice.
    if (startLetterAgain) return;
    Show(_currentWord + letter);
}

void KeyboardController::RemoveFromWord() {
    prefilled_ = false;
    if (_currentWord.empty()) {
        Show(u"");
        return;
    }
    Show(_currentWord.substr(0, _currentWord.size() - 1));
}

LetterTyper* KeyboardController::SpaceKey() const {
    for (LetterTyper* key : letters)
        if (key && key->isSpace) return key;
    return nullptr;
}

void KeyboardController::EnableKeyboard(bool isMine,
                                        const std::optional<std::vector<char16_t>>& excludeChars) {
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
        // Status comes first and exclusion last, so an excluded letter stays off even when status
        // is true.
        key->SetInteractable(status);
        key->forLetter = true;
        if (Holds(excludedChars, key->LetterSign)) key->SetInteractable(false);
    }
}

// Only switches keys off; the rest keep their state, so this can follow another switch.
void KeyboardController::ApplyExcludedChars(const std::optional<std::vector<char16_t>>& excludedChars) {
    for (LetterTyper* key : letters)
        if (key && Holds(excludedChars, key->LetterSign)) key->SetInteractable(false);
}

void KeyboardController::EnableKeyboardButtons(const std::vector<char16_t>& excludeChars) {
    LetterTyper* space = SpaceKey();
    if (space) space->SetInteractable(false);
    const std::optional<std::vector<char16_t>> chosen = excludeChars;
    for (LetterTyper* key : letters) {
        if (!key) continue;
        key->SetInteractable(false);
        key->SetInteractable(Holds(chosen, key->LetterSign));
    }
    // The loop visits the space key too and turns it on when a space is among the chosen letters;
    // this puts it off again.
    if (space && Holds(chosen, u' ')) space->SetInteractable(false);
}

void KeyboardController::DisableKeyboard() {
    for (LetterTyper* key : letters)
        if (key) key->SetInteractable(false);
}

}  // namespace Brenvo::Controllers
