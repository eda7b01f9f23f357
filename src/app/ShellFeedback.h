#pragma once
// Short forms of the feedback calls the shell makes: notifications, single-button boxes and sounds.
// Each does nothing when the scene has no feedback services (a set-up that forgot them is logged once
// per call, so it shows in the log rather than crashing a handler).

#include <functional>
#include <string>

#include "ui/FeedbackEnums.h"

namespace Brenvo::Shell {

// A fresh card, then the notification on it.
void Notify(const std::string& text, float seconds, Enums::NotifColor color);
// The notification on the card prepared last (replacing what it shows).
void NotifyOnPreparedCard(const std::string& text, float seconds, Enums::NotifColor color);
void HidePreparedCard();
void SingleBox(const std::string& text, std::function<void()> onButton = {}, int fontSize = 0);
void YesNoBox(const std::string& text, std::function<void()> onYes, std::function<void()> onNo);
void CloseBox();
void PlaySound(Models::GameSounds sound);
void PlayButtonSound();
// A panel command ("Panel.Parameter.true").
void Panel(const std::string& command);

}  // namespace Brenvo::Shell
