#pragma once
// The set-ups of the shell's scenes: "Loading", "MainScene" and "OfflineScene". Each builds its layout
// from assets/scenes/NAME.json, adds the feedback services and attaches and wires the components.

namespace Brenvo::App {

// Registers the three scenes and the campaign card templates. Safe to call more than once.
void RegisterShellScenes();

// The services that live for the whole run (configuration, progress, coins, the back key), made once
// on persistent objects; every shell scene calls it, so a run may begin in any of them.
void EnsureRunServices();

}  // namespace Brenvo::App
