/*
 * Builds the avatar shelf, changes the account's avatar and sells new ones. GenerateAvatars clears
 * the holder, reads the owned names and makes a card for each avatar, tying clicks on owned cards
 * to RefreshAvatarsStatus and purchases to BuyAvatar. Cards are matched to the catalogue and to
 * the owned list by name, so names must be unique. cards_ holds plain pointers into the current
 * build and is emptied whenever the holder is. Since builds wait on requests, build_ tells an
 * outdated one to stop.
 */
#include "rewards/AvatarShop/AvatarController.h"

#include <algorithm>
#include <stdexcept>

#include "api/ApiRequests/UserApiRequests.h"
#include "campaign/OfflineController.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "profile/AvatarManager.h"
#include "rewards/AvatarShop/AvatarCardHandler.h"
#include "rewards/Store/StoreFeedback.h"
#include "ui/Feedback.h"

namespace Brenvo::Controllers {

using ApiRequests::UserApiRequests;

AvatarController::AvatarController() = default;

AvatarController::~AvatarController() {
    if (instance == this) instance = nullptr;
}

void AvatarController::Start() {
    instance = this;
    Engine::Spawn(*this, GenerateAvatars(), "GenerateAvatars");
}

void AvatarController::OnDestroy() {
    if (instance == this) instance = nullptr;
}

// Relies on NewCard giving each object the avatar's catalogue name. Returns null when the current
// build has no such card.
AvatarCardHandler* AvatarController::CardNamed(const std::string& name) const {
    for (AvatarCardHandler* card : cards_)
        if (card->gameObject()->name() == name) return card;
    return nullptr;
}

// The result points into allAvatars, so it holds only while that list is unchanged; code that
// outlives the call copies the model.
const AvatarController::AvatarModel* AvatarController::Listed(const std::string& name) const {
    for (const AvatarModel& model : allAvatars)
        if (model.name == name) return &model;
    return nullptr;
}

AvatarCardHandler* AvatarController::NewCard(const std::string& name) {
    Engine::Object* card = Engine::Runtime::Current().Instantiate(*cardTemplate, avatarHolder);
    card->SetName(name);
    AvatarCardHandler* handler = card->GetComponent<AvatarCardHandler>();
    // A template that already carries the handler keeps it; otherwise one is attached and wired
    // now.
    if (!handler) handler = AvatarCardHandler::AttachTo(*card);
    handler->buyAction = [this, alive = lifeToken()](const AvatarModel& model) {
        if (!alive.expired())
            Engine::Spawn(
                [](AvatarController* self, AvatarModel m) -> Engine::Task<void> {
                    co_await self->BuyAvatar(std::move(m));
                }(this, model),
                "BuyAvatar");
    };
    cards_.push_back(handler);
    return handler;
}

// Owned avatars come first in the order of the owned list, then the others in catalogue order. The
// selected mark is added last, after the account has been read.
Engine::Task<void> AvatarController::GenerateAvatars() {
    // If build 1 is still waiting when a second call raises build_ to 2, build 1 sees 1 != 2 after
    // its wait and returns, so the two do not both add cards.
    const int build = ++build_;
    const std::weak_ptr<void> alive = lifeToken();
    auto stale = [&] { return build != build_; };
    // Works on a copy of the child list, so destroying children cannot disturb the loop.
    const std::vector<std::shared_ptr<Engine::Object>> old = avatarHolder->children();
    for (const auto& child : old) Engine::Runtime::Current().Destroy(child.get());
    cards_.clear();

    // Items paid for on an earlier try are written first, so they stand among the owned ones.
    co_await StorePurchase::RecordPaid();
    if (stale()) co_return;
    const OfflineController::List owned = co_await OfflineController::GetBoughtAvatars();
    if (stale()) co_return;
    for (const std::string& key : owned) {
        if (key.empty()) continue;
        const AvatarModel* model = Listed(key);
        // An owned name missing from the catalogue ends the whole build with an exception; cards
        // already made stay on the shelf.
        if (!model) throw std::runtime_error("the owned avatar " + key + " is not in the catalogue");
        AvatarCardHandler* card = NewCard(key);
        card->FetchCard(*model, owned);
        const AvatarModel chosen = *model;
        // Has to follow FetchCard, which fills the card but leaves an owned card's button alone.
        // The model was copied so the click does not depend on the catalogue entry staying in
        // place.
        card->MakeSelectable([this, alive, chosen] {
            if (!alive.expired()) Engine::Spawn(*this, RefreshAvatarsStatus(chosen), "RefreshAvatarsStatus");
        });
    }
    for (const AvatarModel& model : allAvatars) {
        if (std::find(owned.begin(), owned.end(), model.name) != owned.end()) continue;
        AvatarCardHandler* card = NewCard(model.name);
        card->FetchCard(model, owned);
        card->onBought.AddListener([this, alive] {
            if (!alive.expired()) OnBought();
        });
        // The order counts for a price of -1: MakeBuyable writes "choose" into the price field,
        // and ChapterIcon then replaces it with the end-of-season text.
        card->MakeBuyable();
        if (model.price == -1) card->ChapterIcon();
    }

    const std::optional<Models::User> user = co_await UserApiRequests::GetUserInfo(false);
    // Without user data the shelf stays usable, just with no card marked as selected.
    if (stale() || !user) co_return;
    if (AvatarCardHandler* selected = CardNamed(AvatarManager::KeyOf(user->Avatar))) selected->MakeSelected();
}

// Switches the account to the avatar, then resets the marks on the existing cards without
// rebuilding the shelf. If the server reports no change, the marks stay as they were.
Engine::Task<void> AvatarController::RefreshAvatarsStatus(AvatarModel model) {
    const bool changed = co_await UserApiRequests::EditAvatar(model.name);
    if (!changed) co_return;
    co_await UserApiRequests::GetUserInfo(false);
    const OfflineController::List owned = co_await OfflineController::GetBoughtAvatars();
    for (AvatarCardHandler* card : cards_) {
        const std::string& name = card->gameObject()->name();
        if (std::find(owned.begin(), owned.end(), name) != owned.end()) {
            // Clears the selected mark of the former avatar and binds the action stored at build
            // time again. The chosen card is therefore marked after the loop, or this step would
            // undo it.
            card->MakeSelectable();
        } else {
            card->MakeBuyable();
            if (card->_currentModel.price == -1) card->ChapterIcon();
        }
    }
    if (AvatarCardHandler* card = CardNamed(model.name)) card->MakeSelected();
}

Engine::Task<PurchaseResult> AvatarController::BuyAvatar(AvatarModel model) {
    return Engine::Owned(*this, Buy(std::move(model)), PurchaseResult::Refused, "BuyAvatar");
}

Engine::Task<PurchaseResult> AvatarController::Buy(AvatarModel model) {
    Feedback::PrepareNotif();
    // The card's price must be the catalogue's, and the catalogue must sell the avatar.
    const AvatarModel* listed = Listed(model.name);
    // For example, a card offering 300 when the catalogue says 500 is refused before any order is
    // made. So is a price of -1, even if both sides agree on it.
    if (!listed || listed->price != model.price || listed->price < 0) {
        Engine::Log::Warning("[AvatarController.BuyAvatar] " + model.name + " is not for sale at " +
                             std::to_string(model.price));
        co_return PurchaseResult::Refused;
    }
    // The price is copied into the order before the wait, so listed is not needed once the
    // coroutine has suspended.
    PurchaseOrder order{"BoughtAvatars", model.name, listed->price, PurchaseReason, false};
    // The purchase is not the shelf's: it ends even if the shelf goes meanwhile.
    const PurchaseResult result =
        co_await Engine::Unowned(StorePurchase::Buy(std::move(order)), PurchaseResult::Unavailable);
    if (Rewards::ShowRefusal(result)) co_return result;
    // Also reached for AlreadyOwned: buying an avatar the player has simply puts it on, and the
    // success notice below is left out.
    co_await UserApiRequests::EditAvatar(model.name);
    if (result != PurchaseResult::AlreadyOwned)
        Feedback::Notify("خرید شما با موفقیت انجام شد", 3, Enums::NotifColor::Success);
    co_return result;
}

void AvatarController::OnBought() {
    // Hands over a function rather than a running task, so the rebuild begins when RebuildLater
    // calls it.
    Rewards::RebuildLater(*this, [this] { return GenerateAvatars(); });
}

}  // namespace Brenvo::Controllers
