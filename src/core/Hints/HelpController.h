#pragma once
// The duel screen's hint button. The duel switches the button with the turn; the hint flow itself
// (counting, spending and writing the found word into the entry line) builds on this class.

#include "engine/Object.h"

namespace Engine {
class Button;
class Text;
}

namespace Brenvo::Controllers {

class HelpController : public Engine::Component {
public:
    static HelpController* Instance;

    int currentHelp = 0;
    int leftCount = 0;
    Engine::Text* priceText = nullptr;
    Engine::Text* leftHelpCountText = nullptr;
    Engine::Button* helpBarBtn = nullptr;   // enabled only on the player's turn
    Engine::Object* helpObject = nullptr;  // the hint panel
    bool hasClicked = false;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void UseHelpWord();
    void DisableHelpBtn(bool state);
};

}  // namespace Brenvo::Controllers
