/*
 * Connects a cloned store panel to its logic: the registered set-up adds the store component, then
 * finds the texts and buttons by object name.
 */
#include "campaign/Campaign/HeartStorePanel.h"

#include "campaign/HeartStoreSystem.h"
#include "engine/Template.h"
#include "engine/Ui.h"

namespace Brenvo::Campaign {

namespace {

// Null both when no object has the name and when it lacks the component, so a missing text leaves
// its field null and a missing button is skipped.
template <typename T>
T* Part(Engine::Object& panel, const char* name) {
    Engine::Object* o = panel.FindDeep(name);
    return o ? o->GetComponent<T>() : nullptr;
}

void OnClick(Engine::Object& panel, const char* name, std::function<void()> action) {
    if (auto* button = Part<Engine::Button>(panel, name)) button->onClick.AddListener(std::move(action));
}

}  // namespace

void AttachHeartStorePanel(Engine::Object& panel) {
    auto* store = panel.AddComponent<Controllers::HeartStoreSystem>();
    store->StoreHeartCount = Part<Engine::Text>(panel, "QuantityText");
    store->StoreHeartPrice = Part<Engine::Text>(panel, "PriceText");
    store->heartCountLabel = Part<Engine::Text>(panel, "HeartCountLabel");
    store->CoinText = Part<Engine::Text>(panel, "CoinText");
    // The actions hold a plain pointer to the store, so they must not outlive it; both belong to
    // this panel.
    OnClick(panel, "PlusBtn", [store] { store->AddHeart(); });
    OnClick(panel, "MinusBtn", [store] { store->SubtractHeart(); });
    OnClick(panel, "BuyBtn", [store] { store->BuyHeart(); });
}

void RegisterHeartStorePanel() {
    Engine::Template::RegisterSetup(HeartStorePanelTemplate,
                                    [](Engine::Object& o) { AttachHeartStorePanel(o); });
}

}  // namespace Brenvo::Campaign
