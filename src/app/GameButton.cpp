/*
 * Keeps a button's picture, its pressed flag and its click actions in step. Awake must run first:
 * it looks up the button and image, and a missing one makes the calls that need it do nothing.
 * Clicks reach onClickInEditor through one forwarding listener.
 */
#include "app/GameButton.h"

#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "ui/Feedback.h"

namespace Brenvo::Controllers {

void GameButton::Awake() {
    btn = gameObject()->GetComponent<Engine::Button>();
    BtnImage = gameObject()->GetComponent<Engine::Image>();
    WireEditorActions();
}

void GameButton::WireEditorActions() {
    if (btn) btn->onClick.AddListener([this] { onClickInEditor.Invoke(); });
}

void GameButton::ShowPicture(const std::string& sprite) {
    if (BtnImage) BtnImage->sprite = sprite;
}

void GameButton::SelectBtn() {
    ShowPicture(SelectedImage);
    isPressed = true;
    event1.Invoke();
}

// The index is ignored; this overload lets SelectBtn be bound where a listener passes a number.
void GameButton::SelectBtn(int) { SelectBtn(); }

void GameButton::UnselectBtn() {
    ShowPicture(UnSelectImage);
    isPressed = false;
}

// Clearing the listeners also drops the forwarding one, hence the rewiring. Unlike UnselectBtn,
// this raises event1 when switching off too.
void GameButton::ToggleButton() {
    if (btn) {
        btn->onClick.RemoveAllListeners();
        WireEditorActions();
    }
    isPressed = !isPressed;
    ShowPicture(isPressed ? SelectedImage : UnSelectImage);
    event1.Invoke();
}

void GameButton::InactiveButton() {
    if (btn) btn->interactable = false;
}

void GameButton::ActiveButton() {
    if (btn) btn->interactable = true;
}

void GameButton::ShowPanel(Engine::Object* go) {
    if (go) go->SetActive(true);
}

void GameButton::HidePanel(Engine::Object* go) {
    if (go) go->SetActive(false);
}

void GameButton::LoadScene(const std::string& SceneName) { Engine::Runtime::Current().LoadScene(SceneName); }

void GameButton::BackBtn() {
    // Confirming does nothing more than closing the box: leaving is the back key's job.
    Feedback::YesNoBox("آیا مطمئن هستی که خارج بشی؟", {}, [] { Feedback::CloseBox(); });
}

}  // namespace Brenvo::Controllers
