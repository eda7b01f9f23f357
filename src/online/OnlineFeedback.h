#pragma once
// The online screens' scene change into a duel; their boxes, notifications and sounds are ui/Feedback.h.

#include <string>

namespace Brenvo::Online {

// Loads "GameScene" with "mode" = "online" and "channel_name" = channel.
void LoadOnlineDuel(const std::string& channel);

}  // namespace Brenvo::Online
