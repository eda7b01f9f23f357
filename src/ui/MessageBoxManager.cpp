/*
 * Fills a two-sided chat bubble and serves the sound and particle events of animations. The two
 * components share no state; each call acts at once on the objects it is given or sits on.
 */
#include "ui/MessageBoxManager.h"

#include "engine/Audio.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/Ui.h"

namespace Brenvo::Controllers {

// Writes the text into every label, whichever side it belongs to, and then shows just one bubble,
// so the hidden side holds the same message. Null entries are skipped.
void MessageBoxManager::SetMessage(const std::string& MessageText, bool isMine) {
    for (Engine::Text* t : MessageBoxText)
        if (t) t->text = MessageText;
    for (Engine::Object* bubble : MessageBoxes) {
        if (!bubble) continue;
        // Enables the fitter after the text is set, so that the bubble can take the size of the
        // new message.
        if (auto* fitter = bubble->GetComponent<Engine::ContentSizeFitter>()) fitter->enabled = true;
    }
    if (MessageBoxes[1]) MessageBoxes[1]->SetActive(isMine);
    if (MessageBoxes[0]) MessageBoxes[0]->SetActive(!isMine);
}

void AniamtionEventController::PlaySound(const std::string& clip) {
    auto* source = gameObject()->GetComponent<Engine::AudioSource>();
    if (!source) source = gameObject()->AddComponent<Engine::AudioSource>();
    source->clip = clip;
    source->Play();
    Engine::Log::Info("Audio Run .... " + clip);
}

// The effect is created under this component's own object.
void AniamtionEventController::PlayParticle(const Engine::Template& particle) {
    Engine::Runtime::Current().Instantiate(particle, gameObject());
}

}  // namespace Brenvo::Controllers
