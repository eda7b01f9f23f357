#pragma once
// A menu button with a selected and an unselected picture, an editor action list and a few helpers the
// screens bind to it.
//
// `onClickInEditor` stands for the button's editor-set click actions: they survive ToggleButton, which
// removes only the listeners added to the button at run time.

#include <string>

#include "engine/Event.h"
#include "engine/Object.h"

namespace Engine {
class Button;
class Image;
}  // namespace Engine

namespace Brenvo::Controllers {

class GameButton : public Engine::Component {
public:
    std::string UnSelectImage;
    std::string SelectedImage;
    bool isPressed = false;
    Engine::Event<> event1;
    Engine::Event<> onClickInEditor;
    Engine::Image* BtnImage = nullptr;
    Engine::Button* btn = nullptr;

    void Awake() override;

    void SelectBtn();
    void SelectBtn(int index);
    void UnselectBtn();
    void ToggleButton();
    void InactiveButton();
    void ActiveButton();
    void ShowPanel(Engine::Object* go);
    void HidePanel(Engine::Object* go);
    void LoadScene(const std::string& SceneName);
    void BackBtn();

private:
    void WireEditorActions();
    void ShowPicture(const std::string& sprite);
};

}  // namespace Brenvo::Controllers
