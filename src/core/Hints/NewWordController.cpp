#include "core/Hints/NewWordController.h"

namespace Brenvo::Controllers {

NewWordController* NewWordController::Instance = nullptr;

void NewWordController::Awake() { Instance = this; }

void NewWordController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void NewWordController::AddNotExistWord(std::vector<std::u16string>) {}

}  // namespace Brenvo::Controllers
