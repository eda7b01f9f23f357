#pragma once
// The store's sticker shelf: owned packs first, then the others from the cheapest up; a pack is bought
// once and its pictures become emotes in every online duel.

#include <memory>
#include <vector>

#include "engine/Object.h"
#include "engine/Task.h"
#include "rewards/Store/StoreCatalogue.h"
#include "rewards/Store/StorePurchase.h"

namespace Engine {
class Template;
}

namespace Brenvo::Controllers {

class StickerManager;

class StickerController : public Engine::Component {
public:
    using StickerInfo = Models::StickerInfo;

    static inline StickerController* instance = nullptr;
    static constexpr const char* PurchaseReason = "خرید پک استیکر";

    std::vector<StickerInfo> Stickers;  // editor order
    std::vector<StickerInfo> _tmp;      // by ascending price, equal prices in editor order
    const Engine::Template* cardTemplate = nullptr;
    Engine::Object* holder = nullptr;

    StickerController();
    ~StickerController() override;
    void Start() override;
    void OnDestroy() override;

    Engine::Task<void> GeneratePacks();
    Engine::Task<PurchaseResult> BuyStickerPack(StickerInfo info);
    void OnBought();

    const std::vector<StickerManager*>& Cards() const { return cards_; }

private:
    Engine::Task<PurchaseResult> Buy(StickerInfo info);
    StickerManager* NewCard(const StickerInfo& info);
    std::vector<StickerManager*> cards_;
    int build_ = 0;
};

// The view of the player's own stickers.
class StickerFetcher : public Engine::Component {
public:
    Engine::Object* holder = nullptr;
    Models::StickerData stickers;
    Models::AllStickerData allStickerData;
    Engine::Object* noStickerText = nullptr;

    // Read again each time the view is shown.
    void OnEnable() override;
    Engine::Task<void> GeneratePacks();

private:
    int build_ = 0;
};

}  // namespace Brenvo::Controllers
