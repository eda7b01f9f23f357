#pragma once
// What the store's screens show and play: boxes, notifications, sounds and panel commands, each doing
// nothing when the scene has no feedback services.

#include <functional>
#include <string>

#include "ui/FeedbackEnums.h"

namespace Brenvo::Rewards {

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

}  // namespace Brenvo::Rewards
