/*
 * Polls the back key each frame and runs the action listed for the active scene.
 */
#include "app/BackBtnController.h"

#include "engine/Platform.h"
#include "engine/Runtime.h"

namespace Brenvo::Controllers {

void BackBtnController::Update() {
    if (!CanRunByEscape || !Engine::Input::GetBackKey()) return;
    const std::string& scene = Engine::Runtime::Current().ActiveSceneName();
    for (const auto& info : BackInfo) {
        if (info.SceneName == scene) {
            info.OnBackEvent.Invoke();
            // Only the first matching entry runs; a later one for the same scene is ignored.
            return;
        }
    }
}

}  // namespace Brenvo::Controllers
