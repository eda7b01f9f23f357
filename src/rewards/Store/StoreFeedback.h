#pragma once
// The store's shared screen parts: price texts, refusal messages, the rebuild after a purchase and card
// parts. Boxes, notifications and sounds are ui/Feedback.h.

#include <functional>
#include <string>

#include "engine/Object.h"
#include "engine/Task.h"
#include "rewards/Store/StorePurchase.h"

namespace Brenvo::Rewards {

using Controllers::PurchaseResult;

// "{price} سکه ": the price texts of the store's cards.
std::string PriceText(int price);

// Tells the player why a purchase gave nothing. False when it went through (or was owned already).
bool ShowRefusal(PurchaseResult result);

// A shelf's step after a confirmed purchase: 2 seconds later the coin display is read again and the
// shelf rebuilt by `build`, unless the shelf is gone by then.
void RebuildLater(Engine::Component& shelf, std::function<Engine::Task<void>()> build);

// A part of a card built from a template, found by name anywhere below it; null when absent.
template <typename T>
T* CardPart(Engine::Object& card, const char* name) {
    Engine::Object* o = card.FindDeep(name);
    return o ? o->GetComponent<T>() : nullptr;
}

}  // namespace Brenvo::Rewards
