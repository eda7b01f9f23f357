#pragma once
// Adds the three feedback services to a scene: an object "[Feedback]" carrying MessageBoxesController
// (with the shared box and card templates), AnimatorController and GameSoundController (with its music
// and effects sources and the game's clip list). Every scene's set-up calls this once.

namespace Engine {
class Object;
}

namespace Brenvo::Controllers {

Engine::Object* AddFeedbackServices();

}  // namespace Brenvo::Controllers
