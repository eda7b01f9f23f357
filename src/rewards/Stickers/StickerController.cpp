/*
 * Builds the store's sticker shelf, sells packs, and fills a second view with the pictures of
 * owned packs. StickerController keeps Stickers as the price reference and _tmp as its
 * price-sorted copy for display, so Start must run before packs are generated. A click leads to
 * BuyStickerPack, and a successful purchase rebuilds the shelf. StickerFetcher reads the same
 * owned list each time it is enabled, but draws the single stickers instead of cards. Both number
 * their builds so that an outdated one stops after waiting.
 */
#include "rewards/Stickers/StickerController.h"

#include <algorithm>
#include <stdexcept>

#include "campaign/HeartStoreSystem.h"
#include "campaign/OfflineController.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "rewards/Stickers/StickerManager.h"
#include "rewards/Store/StoreFeedback.h"
#include "ui/Feedback.h"

namespace Brenvo::Controllers {

namespace {

void DestroyChildren(Engine::Object& parent) {
    // The copied list of shared pointers keeps the loop valid while the parent's own child list
    // changes.
    const std::vector<std::shared_ptr<Engine::Object>> old = parent.children();
    for (const auto& child : old) Engine::Runtime::Current().Destroy(child.get());
}

bool Holds(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

StickerController::StickerController() = default;

StickerController::~StickerController() {
    if (instance == this) instance = nullptr;
}

void StickerController::Start() {
    instance = this;
    _tmp = Stickers;
    // A stable sort keeps packs of equal price in their original order: prices 200, 100, 100
    // become the two 100s as listed, then 200.
    std::stable_sort(_tmp.begin(), _tmp.end(),
                     [](const StickerInfo& a, const StickerInfo& b) { return a.price < b.price; });
    Engine::Spawn(*this, GeneratePacks(), "StickerController.GeneratePacks");
}

void StickerController::OnDestroy() {
    if (instance == this) instance = nullptr;
}

StickerManager* StickerController::NewCard(const StickerInfo& info) {
    Engine::Object* card = Engine::Runtime::Current().Instantiate(*cardTemplate, holder);
    card->SetName(info.name);
    // Sets the scale to 1 explicitly, whatever scale the card has after being placed under the
    // holder.
    card->rect()->localScale = {1, 1, 1};
    StickerManager* manager = card->GetComponent<StickerManager>();
    if (!manager) manager = StickerManager::AttachTo(*card);
    // The token guards against a card's event arriving after the controller is gone.
    manager->onBought.AddListener([this, alive = lifeToken()] {
        if (!alive.expired()) OnBought();
    });
    cards_.push_back(manager);
    return manager;
}

// Owned packs are placed first in the order of the owned list, the rest by rising price. The
// holder is emptied before the first wait, so the shelf stays bare until the owned list arrives.
Engine::Task<void> StickerController::GeneratePacks() {
    const int build = ++build_;
    auto stale = [&] { return build != build_; };
    DestroyChildren(*holder);
    cards_.clear();

    // Packs already paid for are recorded before the owned list is read; the other order could
    // show them as still for sale.
    co_await StorePurchase::RecordPaid();
    if (stale()) co_return;
    const OfflineController::List owned = co_await OfflineController::GetBoughtStickers();
    // The last check needed: nothing below suspends, so the cards of one build are added without
    // another build cutting in.
    if (stale()) co_return;
    // Makes one click handler per pack. Each handler holds its own copy of the pack's data, so it
    // does not refer to the loop variable or to _tmp later.
    auto buy = [this, alive = lifeToken()](const StickerInfo& info) {
        return [this, alive, info] {
            if (!alive.expired())
                Engine::Spawn(
                    [](StickerController* self, StickerInfo i) -> Engine::Task<void> {
                        co_await self->BuyStickerPack(std::move(i));
                    }(this, info),
                    "BuyStickerPack");
        };
    };
    for (const std::string& name : owned) {
        auto it =
            std::find_if(_tmp.begin(), _tmp.end(), [&](const StickerInfo& s) { return s.name == name; });
        // A name that the store does not list stops the build with an exception, before any
        // unowned pack is placed.
        if (it == _tmp.end())
            throw std::runtime_error("the owned sticker pack " + name + " is not in the store");
        NewCard(*it)->FetchCard(*it, buy(*it), true, false);
    }
    for (const StickerInfo& info : _tmp)
        if (!Holds(owned, info.name)) NewCard(info)->FetchCard(info, buy(info), false, true);
}

Engine::Task<PurchaseResult> StickerController::BuyStickerPack(StickerInfo info) {
    return Engine::Owned(*this, Buy(std::move(info)), PurchaseResult::Refused, "BuyStickerPack");
}

Engine::Task<PurchaseResult> StickerController::Buy(StickerInfo info) {
    auto listed = std::find_if(Stickers.begin(), Stickers.end(),
                               [&](const StickerInfo& s) { return s.name == info.name; });
    // Compares with Stickers, not with the data the card carried: a card asking 50 for a pack
    // listed at 80 is refused and no order is created.
    if (listed == Stickers.end() || listed->price != info.price) {
        Engine::Log::Warning("[StickerController.BuyStickerPack] " + info.name + " is not sold at " +
                             std::to_string(info.price));
        co_return PurchaseResult::Refused;
    }
    PurchaseOrder order{"stickers", info.name, listed->price, PurchaseReason, true};
    // The purchase is not the shelf's: it ends even if the shelf goes meanwhile.
    const PurchaseResult result =
        co_await Engine::Unowned(StorePurchase::Buy(std::move(order)), PurchaseResult::Unavailable);
    // ShowRefusal runs for every result and settles whether it was a refusal. Of the others,
    // AlreadyOwned gets no message and no rebuild.
    if (!Rewards::ShowRefusal(result) && result != PurchaseResult::AlreadyOwned) {
        Feedback::MoodBox("خرید شما با موفقیت انجام شد", 50, [this, alive = lifeToken()] {
            // The rebuild waits for the message box's callback, and is skipped if the controller
            // has gone by then.
            if (!alive.expired()) Engine::Spawn(*this, GeneratePacks(), "StickerController.GeneratePacks");
        });
    }
    // Runs for refused orders too, once the price check has passed, so the coin display is
    // refreshed whatever the outcome.
    if (HeartStoreSystem::instance) HeartStoreSystem::instance->refreshCoin();
    co_return result;
}

void StickerController::OnBought() {
    Rewards::RebuildLater(*this, [this] { return GeneratePacks(); });
}

// --- StickerFetcher

void StickerFetcher::OnEnable() { Engine::Spawn(*this, GeneratePacks(), "StickerFetcher.GeneratePacks"); }

// Shows the stickers of owned packs, pack by pack in the order of the owned list. It reads that
// list without recording paid items first.
Engine::Task<void> StickerFetcher::GeneratePacks() {
    const int build = ++build_;
    DestroyChildren(*holder);
    const OfflineController::List owned = co_await OfflineController::GetBoughtStickers();
    // Enabling the view twice in a row starts two builds; the first finds build_ raised and leaves
    // the drawing to the second, which avoids doubled pictures.
    if (build != build_) co_return;
    if (noStickerText) noStickerText->SetActive(owned.empty());
    for (const std::string& name : owned) {
        for (const Models::Stickerinfo& pack : stickers.allStickers) {
            // An owned name that matches no pack just adds nothing here, whereas the store shelf
            // throws for it.
            if (pack.name != name) continue;
            for (const std::string& item : pack.items)
                if (Holds(allStickerData.allSprite, item)) AddStickerPicture(*holder, item);
        }
    }
}

}  // namespace Brenvo::Controllers
