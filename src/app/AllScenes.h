#pragma once
// One place that registers the set-up of every scene the client can load, so the executable and the
// end-to-end runs see the same game.

namespace Brenvo::App {

// Registers the shell's scenes ("Loading", "MainScene", "OfflineScene"), the duel ("GameScene") and the
// online screens ("OnlineScene" and the duel's online variant).
// Safe to call more than once.
void RegisterAllScenes();

}  // namespace Brenvo::App
