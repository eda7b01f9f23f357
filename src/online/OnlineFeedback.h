#pragma once
// The online screens' calls into the feedback services, each a no-op when the service is absent (a
// scene without the feedback object, a headless helper).

#include <functional>
#include <string>

#include "ui/FeedbackEnums.h"

namespace Brenvo::Online {

// PreloadNotif, then SendNotif(text, seconds, color).
void Notify(const std::string& text, float seconds, Enums::NotifColor color);
void YesNoBox(const std::string& text, std::function<void()> onYes, std::function<void()> onNo);
void CloseBox();
void Play(Models::GameSounds sound);
void Panel(const std::string& command);
// Loads "GameScene" with "mode" = "online" and "channel_name" = channel.
void LoadOnlineDuel(const std::string& channel);

}  // namespace Brenvo::Online
