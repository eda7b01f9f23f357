/*
 * Fills one pack card from catalogue data and turns a tap on it into a confirmed purchase.
 * AttachTo finds the card's parts by name and keeps the pointers; FetchCard then writes the texts,
 * switches the owned and price objects, adds the pictures and arms the button. FetchCard checks
 * each part for null, so a card lacking one goes without that piece.
 */
#include "rewards/Stickers/StickerManager.h"

#include "engine/RectTransform.h"
#include "engine/Ui.h"
#include "rewards/Store/StoreFeedback.h"
#include "ui/Feedback.h"

namespace Brenvo::Controllers {

void AddStickerPicture(Engine::Object& holder, const std::string& sprite) {
    Engine::Object* picture = holder.AddChild(sprite).get();
    picture->rect()->localScale = {1, 1, 1};
    picture->AddComponent<Engine::Image>()->sprite = sprite;
}

StickerManager* StickerManager::AttachTo(Engine::Object& card) {
    auto* manager = card.AddComponent<StickerManager>();
    manager->name = Rewards::CardPart<Engine::Text>(card, "Name");
    manager->price = Rewards::CardPart<Engine::Text>(card, "Price");
    manager->boughtObj = card.FindDeep("BoughtObj");
    manager->canBuyObj = card.FindDeep("CanBuyObj");
    manager->btn = card.GetComponent<Engine::Button>();
    manager->holder = card.FindDeep("Preview");
    return manager;
}

void StickerManager::FetchCard(const Models::StickerInfo& info, std::function<void()> action, bool haveIt,
                               bool canBuy) {
    if (name) name->text = info.title.empty() ? info.name : info.title;
    if (price) price->text = Rewards::PriceText(info.price);
    if (boughtObj) boughtObj->SetActive(haveIt);
    if (canBuyObj) canBuyObj->SetActive(canBuy);
    if (holder)
        for (const std::string& item : info.items) AddStickerPicture(*holder, item);
    // An owned pack gets no click handler, so a tap on it never opens the purchase question.
    if (haveIt || !btn) return;
    // Cleared first, so filling a card again does not start two purchases with one tap.
    btn->onClick.RemoveAllListeners();
    btn->onClick.AddListener([this, action] {
        // The answer may come after the shelf was rebuilt and this card is gone: it takes what it needs.
        Feedback::YesNoBox("می‌خوای بخری؟", [action, bought = onBought] {
            if (action) action();
            bought.Invoke();
        });
    });
}

}  // namespace Brenvo::Controllers
