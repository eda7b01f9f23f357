#pragma once
// Short forms of the feedback calls every screen makes: notifications, boxes, sounds and panel commands.
// Each does nothing when the scene has no feedback services (a scene set up without them, a headless
// helper), so a handler never has to check.

#include <functional>
#include <memory>
#include <string>

#include "ui/FeedbackEnums.h"

namespace Engine {
class Object;
}

namespace Brenvo::Feedback {

// A fresh notification card, then the notification on it.
void Notify(const std::string& text, float seconds, Enums::NotifColor color);
// A fresh card only, for a notification that NotifyOnPreparedCard shows later.
void PrepareNotif();
// The notification on the card prepared last (replacing what it shows).
void NotifyOnPreparedCard(const std::string& text, float seconds, Enums::NotifColor color);
void HidePreparedCard();
// A notification that stays until the caller takes it down (a state that lasts, such as a lost
// connection): an earlier card must not come back into view when a later, shorter one ends.
std::weak_ptr<Engine::Object> NotifyHeld(const std::string& text, Enums::NotifColor color);
void ChangeHeldText(const std::weak_ptr<Engine::Object>& card, const std::string& text);
void TakeDown(std::weak_ptr<Engine::Object>& card);

// Closes the box open last.
void CloseBox();
// One button; the box hides after `onButton`. A font size of 0 keeps the template's.
void SingleBox(const std::string& text, std::function<void()> onButton = {}, int fontSize = 0);
// Yes hides the box after `onYes`; no runs `onNo` only, which by default closes the box.
void YesNoBox(const std::string& text, std::function<void()> onYes, std::function<void()> onNo = CloseBox);
// The single-button box with the happy mood's icon.
void MoodBox(const std::string& text, int fontSize, std::function<void()> onButton);

void PlaySound(Models::GameSounds sound);
void PlayButtonSound();
void StopSound();

// A panel command ("Panel.Parameter.true").
void Panel(const std::string& command);

}  // namespace Brenvo::Feedback
