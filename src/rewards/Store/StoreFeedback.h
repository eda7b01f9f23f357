#pragma once
// What the store's screens show and play: boxes, notifications, sounds and panel commands, each doing
// nothing when the scene has no feedback services.

#include <functional>
#include <string>

#include "engine/Object.h"
#include "engine/Task.h"
#include "rewards/Store/StorePurchase.h"
#include "ui/FeedbackEnums.h"

namespace Brenvo::Rewards {

using Controllers::PurchaseResult;

void Notify(const std::string& text, float seconds, Enums::NotifColor color);
void PrepareNotif();
void YesNoBox(const std::string& text, std::function<void()> onYes);  // "no" closes the box
void SingleBox(const std::string& text);                              // the button closes the box
void MoodBox(const std::string& text, int fontSize, std::function<void()> onButton);  // happy mood
void CloseBox();
void PlaySound(Models::GameSounds sound);
void PanelCommand(const std::string& command);

// "{price} سکه ": the price texts of the store's cards.
std::string PriceText(int price);

// Tells the player why a purchase gave nothing. False when it went through (or was owned already).
bool ShowRefusal(PurchaseResult result);

// A shelf's step after a confirmed purchase: 2 seconds later the coin display is read again and the
// shelf rebuilt by `build`, unless the shelf (`alive`) is gone by then.
void RebuildLater(Engine::Component& shelf, std::weak_ptr<int> alive,
                  std::function<Engine::Task<void>()> build);

// A part of a card built from a template, found by name anywhere below it; null when absent.
template <typename T>
T* CardPart(Engine::Object& card, const char* name) {
    Engine::Object* o = card.FindDeep(name);
    return o ? o->GetComponent<T>() : nullptr;
}

}  // namespace Brenvo::Rewards
