/*
 * Fills one avatar card and switches it between its marks. AttachTo finds the card's parts,
 * FetchCard stores the model and sets picture, price and ownership, and the Make methods change
 * the state afterwards. FetchCard has to come first, because the purchase question and MakeBuyable
 * read the stored model. A click on an unowned card asks for confirmation, then runs buyAction and
 * the onBought listeners.
 */
#include "rewards/AvatarShop/AvatarCardHandler.h"

#include <algorithm>

#include "campaign/OfflineController.h"
#include "engine/Ui.h"
#include "rewards/Store/StoreFeedback.h"
#include "ui/Feedback.h"

namespace Brenvo::Controllers {

// Parts are looked up by their names in the template. The methods below test each pointer before
// use, so a card lacking a part still works with the rest.
AvatarCardHandler* AvatarCardHandler::AttachTo(Engine::Object& card) {
    auto* handler = card.AddComponent<AvatarCardHandler>();
    handler->icon = Rewards::CardPart<Engine::Image>(card, "Icon");
    handler->btn = card.GetComponent<Engine::Button>();
    handler->price = Rewards::CardPart<Engine::Text>(card, "Price");
    handler->BoughtOBJ = card.FindDeep("BoughtOBJ");
    handler->CanBuyOBJ = card.FindDeep("CanBuyOBJ");
    handler->selectedIcon = card.FindDeep("SelectedIcon");
    handler->priceIcon = Rewards::CardPart<Engine::Image>(card, "PriceIcon");
    return handler;
}

Engine::Task<void> AvatarCardHandler::FetchCard(Models::AvatarModel info) {
    // The owned list is read asynchronously and the card may be destroyed meanwhile, so the object
    // is watched weakly and no member is touched once it has expired.
    std::weak_ptr<Engine::Object> alive = gameObject()->weak_from_this();
    const OfflineController::List owned = co_await OfflineController::GetBoughtAvatars();
    if (alive.expired()) co_return;
    FetchCard(info, owned);
}

void AvatarCardHandler::FetchCard(const Models::AvatarModel& info, const std::vector<std::string>& owned) {
    _currentModel = info;
    if (icon) {
        icon->sprite = info.icon;
        icon->SetNativeSize();
    }
    if (price) price->text = Rewards::PriceText(info.price);
    const bool have = std::find(owned.begin(), owned.end(), info.name) != owned.end();
    ShowMarks(false, have, !have);
    // Old listeners are removed first, so filling the same card twice does not ask the question
    // twice. An owned card keeps its listeners here; MakeSelectable replaces them.
    if (!have && btn) {
        btn->onClick.RemoveAllListeners();
        btn->onClick.AddListener([this] { OfferPurchase(); });
    }
}

// A price of -1 ends here without a question, while a price of 0 still asks for confirmation.
void AvatarCardHandler::OfferPurchase() {
    // An avatar that is not for sale offers nothing.
    if (_currentModel.price < 0) return;
    // The answer may come after the shelf was rebuilt and this card is gone: it takes what it needs.
    Feedback::YesNoBox("می‌خوای بخری؟",
                       [model = _currentModel, buy = buyAction, bought = onBought] {
                           if (buy) buy(model);
                           bought.Invoke();
                       });
}

// The action is kept, so a later MakeSelectable() without arguments can bind it again after the
// marks change.
void AvatarCardHandler::MakeSelectable(std::function<void()> action) {
    _action = std::move(action);
    MakeSelectable();
}

void AvatarCardHandler::MakeSelectable() {
    ShowMarks(false, true, false);
    if (!btn) return;
    // Clearing drops the purchase question left from when the card was unowned. If no action was
    // stored, the button is left doing nothing.
    btn->onClick.RemoveAllListeners();
    if (_action) btn->onClick.AddListener(_action);
}

// Changes the marks alone; the button keeps the listeners it had.
void AvatarCardHandler::MakeSelected() { ShowMarks(true, false, false); }

void AvatarCardHandler::MakeBuyable() {
    ShowMarks(false, false, true);
    // Zero and negative prices both get the "choose" label here. For a price of -1 the caller
    // follows with ChapterIcon, which overwrites it, so that call must come second.
    if (price && _currentModel.price <= 0) price->text = "انتخاب";
}

void AvatarCardHandler::ChapterIcon() {
    if (price) {
        price->text = "پس از پایان فصل";
        price->fontSize = 35;
        price->alignment = Engine::TextAlign::Center;
    }
    if (priceIcon) priceIcon->gameObject()->SetActive(false);
}

// The mark object itself holds the state; there is no separate flag to keep in step.
bool AvatarCardHandler::IsSelected() const { return selectedIcon && selectedIcon->activeSelf(); }

// Sets all three marks on each call, so the previous state's mark is cleared without the caller
// knowing what it was.
void AvatarCardHandler::ShowMarks(bool selected, bool bought, bool canBuy) {
    if (selectedIcon) selectedIcon->SetActive(selected);
    if (BoughtOBJ) BoughtOBJ->SetActive(bought);
    if (CanBuyOBJ) CanBuyOBJ->SetActive(canBuy);
}

}  // namespace Brenvo::Controllers
