#pragma once
// Notification colours, box moods' companion enums and the game's sound identifiers.

#include <optional>
#include <string>

namespace Brenvo::Enums {

// The name of a value is also the name of the icon the notification card shows for it.
enum class NotifColor : int { Success = 0, Danger = 1, Error = 2, Info = 3, Account = 4 };

const char* NotifColorName(NotifColor color);

}  // namespace Brenvo::Enums

namespace Brenvo::Models {

// Values 0 to 2 are music tracks, the rest effects. The clip played is the clip named like the value.
enum class GameSounds : int {
    mainMenu = 0,
    online = 1,
    offline = 2,
    win = 3,
    lose = 4,
    CasinoReward = 5,
    error = 6,
    storePanelSwipe = 7,
    click = 8,
    success = 9,
    achivement = 10,
    MsgNotif = 11,
    swipe = 12,
    SendWord = 13,
    yes = 14,
    yeah = 15,
    KeyboardBtnClick = 16,
    Hoora = 17,
    emojiSound = 18,
};

// "" for a number outside the enumeration.
std::string GameSoundsName(GameSounds sound);
bool IsMusic(GameSounds sound);

}  // namespace Brenvo::Models

namespace Brenvo {

// Reads a stored text as a boolean the way the settings are written ("True"/"False"), letter case
// ignored; nothing for anything else.
std::optional<bool> ParseBool(const std::string& text);

}  // namespace Brenvo
