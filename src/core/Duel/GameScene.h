#pragma once
// The duel screen "GameScene": its layout is assets/scenes/GameScene.json; this set-up attaches the
// board, the keyboard, the banner, the hint button and, for the offline variant, the duel against the
// computer, and wires their fields by object name. The online variant's controller is supplied by the
// online duel through SetOnlineGameSetup.

#include <functional>

namespace Engine {
class Scene;
}

namespace Brenvo::Duel {

// Registers the scene and its card templates' set-ups with the engine. Safe to call more than once.
void RegisterGameScene();

// Attaches the online duel's controller when the scene parameter "mode" is "online".
void SetOnlineGameSetup(std::function<void(Engine::Scene&)> setup);

}  // namespace Brenvo::Duel
