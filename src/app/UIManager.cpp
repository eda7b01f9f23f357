/*
 * Switches a panel on or off after a click sound; an exception from the sound is logged as a
 * warning, so the panel still changes.
 */
#include "app/UIManager.h"

#include "engine/Log.h"
#include "ui/Feedback.h"

namespace Brenvo::Controllers {

namespace {

void Click() {
    try {
        Feedback::PlaySound(Models::GameSounds::click);
    } catch (const std::exception& e) {
        Engine::Log::Warning(std::string("[UIManager] ") + e.what());
    }
}

}  // namespace

void UIManager::OpenPanel(Engine::Object* go) {
    Click();
    // A null panel gives the click sound but changes nothing.
    if (go) go->SetActive(true);
}

void UIManager::ClosePanel(Engine::Object* go) {
    Click();
    if (go) go->SetActive(false);
}

}  // namespace Brenvo::Controllers
