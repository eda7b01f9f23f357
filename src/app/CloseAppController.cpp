/*
 * Shows the quit dialog when the back key goes down in the main menu, hides it on return, and
 * closes the realtime connection before it quits the application.
 */
#include "app/CloseAppController.h"

#include "app/PeerServices.h"
#include "engine/Platform.h"
#include "engine/Runtime.h"

namespace Brenvo::Controllers {

void CloseAppController::Update() {
    if (Engine::Runtime::Current().ActiveSceneName() == "MainScene" && Engine::Input::GetBackKeyDown())
        backBtn();
}

void CloseAppController::backBtn() {
    if (closePanel) closePanel->SetActive(true);
}

void CloseAppController::returnBack() {
    if (closePanel) closePanel->SetActive(false);
}

void CloseAppController::CloseApp() {
    Peers::CloseRealtimeConnection();
    Engine::Platform::Quit();
}

}  // namespace Brenvo::Controllers
