#pragma once
// The duel screen's hint button: spends one hint (counted in the meta store as "help") to have the
// hint search write a word for the current turn into the entry line, ready to be sent. The duel
// switches the button with the turn; the count label refreshes every 2 seconds.

#include <functional>
#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/Task.h"

namespace Engine {
class Button;
class Text;
}  // namespace Engine

namespace Brenvo::Controllers {

class HelpController : public Engine::Component {
public:
    static HelpController* Instance;

    // The online duel's side of the hint: its played-word count, its start letter (0 = none) and its
    // search. Installed by the online duel; the offline duel is read directly.
    struct OnlineDuel {
        std::function<int()> usedWordCount;
        std::function<char16_t()> firstChar;
        std::function<Engine::Task<std::u16string>(std::u16string startChar)> findWord;
    };
    static inline OnlineDuel Online;

    // Where hints are counted and spent (the meta store's "help" count): installed by the game around
    // the duel. Without it the player holds no hints.
    struct HintStock {
        std::function<Engine::Task<int>()> count;
        std::function<void()> spend;
    };
    static inline HintStock Stock;

    static constexpr const char* NoHintsText = "شما راهنما کافی ندارید";

    int currentHelp = 0;
    int leftCount = 0;
    Engine::Text* priceText = nullptr;
    Engine::Text* leftHelpCountText = nullptr;
    Engine::Button* helpBarBtn = nullptr;  // enabled only on the player's turn
    Engine::Object* helpObject = nullptr;  // the hint panel
    bool hasClicked = false;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void UseHelpWord();
    Engine::Task<void> UseHelpWordAsync();
    Engine::Task<void> fetchHelp();
    static Engine::Task<int> GetCurrentHelp();
    static void SubtractHelp();
    void DisableHelpBtn(bool state);
    int refreshPrice();

private:
    bool IsOnline() const;
    int UsedWordCount() const;
    void ShowPanelByUsedWords();
};

}  // namespace Brenvo::Controllers
