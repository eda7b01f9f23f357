#pragma once
// The duel screen's word keyboard: builds the current word letter by letter, shows it on the entry
// line, and is switched key by key by the duel flows (whose turn it is, excluded letters, letter
// choice).

#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"

namespace Engine {
class Button;
class Text;
}  // namespace Engine

namespace Brenvo::Controllers {

class LetterTyper;

class KeyboardController : public Engine::Component {
public:
    static KeyboardController* Instance;
    // The pre-filled start letter on the entry line.
    static constexpr Engine::Color StartLetterColor{0.31f, 0.42f, 0.93f, 1};

    Engine::Button* SenBtn = nullptr;
    std::vector<LetterTyper*> letters;   // every key, space and backspace included
    Engine::Text* TextHolder = nullptr;  // the entry line; always shows CurrentWord
    Engine::Button* LayerBtn = nullptr;  // switches between the letters and the hamza forms
    Engine::Text* LayerLabel = nullptr;  // the layer key's label: the layer it opens

    void Awake() override;
    void OnDestroy() override;

    const std::u16string& CurrentWord() const { return _currentWord; }
    void CurrentWord(std::u16string value);

    // Keys append, also after the pre-filled start letter: "ببر" after a word ending in "ب" is typed
    // as "بر".
    void AddCharacter(char16_t letter);
    void RemoveFromWord();

    // Turn switch of the online duel: keys on for the player's turn except the excluded letters.
    void EnableKeyboard(bool isMine, const std::optional<std::vector<char16_t>>& excludeChars);
    // Turn switch of the offline duel: every key typing again, on or off, excluded letters off.
    void ChangeKeyboard(bool status, const std::optional<std::vector<char16_t>>& excludedChars);
    void ApplyExcludedChars(const std::optional<std::vector<char16_t>>& excludedChars);
    // Shows chosen letters: only their keys stay on (never the space key).
    void EnableKeyboardButtons(const std::vector<char16_t>& excludeChars);
    void DisableKeyboard();

    LetterTyper* SpaceKey() const;

    // The keys of one layer are shown, the others' hidden; a hidden key keeps its enabled flag, so
    // the turn switches and excluded letters hold on both layers.
    void ShowLayer(int layer);
    void SwitchLayer() { ShowLayer(layer_ == 0 ? 1 : 0); }
    int Layer() const { return layer_; }

private:
    void Show(std::u16string value);

    std::u16string _currentWord;
    bool prefilled_ = false;  // the entry begins with the start letter the duel wrote
    int layer_ = 0;
};

}  // namespace Brenvo::Controllers
