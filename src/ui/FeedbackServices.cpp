/*
 * Builds the object that carries a scene's sound, animator and message box services, and returns
 * it to the caller. Each service is added as a component and then given what it works with.
 */
#include "ui/FeedbackServices.h"

#include "engine/Audio.h"
#include "engine/Runtime.h"
#include "ui/AnimatorController.h"
#include "ui/GameSoundController.h"
#include "ui/MessageBoxesController.h"

namespace Brenvo::Controllers {

Engine::Object* AddFeedbackServices() {
    Engine::Runtime& rt = Engine::Runtime::Current();
    Engine::Object* host = rt.CreateObject("[Feedback]");
    Engine::Object* music = host->AddChild("Music").get();
    Engine::Object* efx = host->AddChild("Efx").get();
    // Music and effects get separate sources, so that playing an effect does not replace the clip
    // of the running track.
    music->AddComponent<Engine::AudioSource>();
    efx->AddComponent<Engine::AudioSource>();

    auto* sound = host->AddComponent<GameSoundController>();
    // PlaySpecificSound ignores a name missing from this list, so without it no sound would play.
    sound->Sounds = GameSoundController::AllClipNames();
    sound->musicObj = music;
    sound->efxObj = efx;
    host->AddComponent<AnimatorController>();
    auto* boxes = host->AddComponent<MessageBoxesController>();
    boxes->UseDefaultTemplates();
    return host;
}

}  // namespace Brenvo::Controllers
