#pragma once
// One key of the word keyboard: types its letter, deletes (backspace), or, in letter-choice mode,
// chooses the opponent's next start letter.

#include "engine/Object.h"

namespace Engine {
class Button;
}

namespace Brenvo::Controllers {

class LetterTyper : public Engine::Component {
public:
    char16_t LetterSign = u' ';
    bool hasRisk = false;           // the key has a second form of its letter
    char16_t NewLetterSign = u' ';  // the second form, typed offline when hasRisk
    Engine::Button* btn = nullptr;  // the key's button; its interactable flag is the key's state
    bool isBackspace = false;
    bool forLetter = true;  // false: letter-choice mode
    bool isSpace = false;
    int layer = 0;  // 0: the letters; 1: the hamza forms, behind the keyboard's layer key

    // Attaches the key's one action to its button (the button on the key's object when none is set).
    void Awake() override;

    void TypeAction();
    void DeleteAction();
    // The letter this key enters now: the second form offline when it has one.
    char16_t EffectiveLetter() const;
    void SetInteractable(bool enabled);
    bool Interactable() const;
};

}  // namespace Brenvo::Controllers
