#include "core/Hints/HelpController.h"

#include "engine/Ui.h"

namespace Brenvo::Controllers {

HelpController* HelpController::Instance = nullptr;

void HelpController::Awake() { Instance = this; }

void HelpController::Start() {
    if (helpBarBtn) {
        helpBarBtn->onClick.RemoveAllListeners();
        helpBarBtn->onClick.AddListener([this] { UseHelpWord(); });
    }
}

void HelpController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void HelpController::UseHelpWord() {}

void HelpController::DisableHelpBtn(bool state) {
    if (helpBarBtn) helpBarBtn->interactable = state;
}

}  // namespace Brenvo::Controllers
