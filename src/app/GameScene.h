#pragma once
// The duel screen "GameScene" as the game composes it: the duel (src/core) with the hearts whose
// refill timers keep running during it, and the handlers through which a duel's outcome takes a
// heart, records campaign progress and spends hints.

namespace Brenvo::App {

// Registers the scene, its card templates and the duel's outcome handlers. Safe to call more than once.
void RegisterGameScene();

}  // namespace Brenvo::App
