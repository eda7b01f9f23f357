#pragma once
// The store's scene "StoreScene" (hints and hearts, avatars, sticker packs, the player's own stickers),
// the menu's slot machine, and the advertisement system that the menu, the store and the duel share.

namespace Engine {
class Object;
class Scene;
}  // namespace Engine

namespace Brenvo::App {

// Registers "StoreScene" and its card templates. Safe to call more than once.
void RegisterStoreScene();

// Adds the advertisement system to a scene's object and installs what it needs from the layers above
// it (the realtime connection's reconnect and leave) and the "more hearts" button's rewarded video.
void AddAdsSystem(Engine::Object& host);

// Wires the menu's slot machine panel ("Canvas/SlotMachinePanel") and its menu button.
void SetUpSlotMachine(Engine::Scene& scene);

}  // namespace Brenvo::App
