#pragma once
// The hint store panel of the store screen: the shared template "HeartStorePanel"
// (assets/templates/HeartStorePanel.json) with HeartStoreSystem attached to each clone and its
// buttons wired: minus and plus change the quantity, buy asks to pay for it.

namespace Engine {
class Object;
}

namespace Brenvo::Campaign {

inline constexpr const char* HeartStorePanelTemplate = "HeartStorePanel";

// Registers the template's set-up. Safe to call more than once.
void RegisterHeartStorePanel();
// Attaches the store system to a panel built from the template (what the set-up does).
void AttachHeartStorePanel(Engine::Object& panel);

}  // namespace Brenvo::Campaign
