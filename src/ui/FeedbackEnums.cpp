/*
 * Turns the feedback enumerations into the text that pictures and clips are looked up by, and
 * reads stored switches back as booleans. The functions keep no changing state, so they can be
 * called in any order. A number outside an enumeration gives an empty name rather than an error,
 * and callers treat that as nothing to show or play.
 */
#include "ui/FeedbackEnums.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace Brenvo::Enums {

const char* NotifColorName(NotifColor color) {
    switch (color) {
        case NotifColor::Success:
            return "Success";
        case NotifColor::Danger:
            return "Danger";
        case NotifColor::Error:
            return "Error";
        case NotifColor::Info:
            return "Info";
        case NotifColor::Account:
            return "Account";
    }
    // Reached only by a number cast to NotifColor that matches no value, because the switch covers
    // all five.
    return "";
}

}  // namespace Brenvo::Enums

namespace Brenvo::Models {

std::string GameSoundsName(GameSounds sound) {
    // Indexed by the numeric value of GameSounds, so the order must follow the enumeration
    // exactly: entry 3 is "win" because win = 3. The spelling matters too, since clips are matched
    // by this text.
    static const std::array<const char*, 19> names = {"mainMenu",
                                                      "online",
                                                      "offline",
                                                      "win",
                                                      "lose",
                                                      "CasinoReward",
                                                      "error",
                                                      "storePanelSwipe",
                                                      "click",
                                                      "success",
                                                      "achivement",
                                                      "MsgNotif",
                                                      "swipe",
                                                      "SendWord",
                                                      "yes",
                                                      "yeah",
                                                      "KeyboardBtnClick",
                                                      "Hoora",
                                                      "emojiSound"};
    const int i = static_cast<int>(sound);
    // The range test comes before the lookup: 18 gives "emojiSound", while 19 or -1 gives "".
    return i >= 0 && i < static_cast<int>(names.size()) ? names[i] : "";
}

bool IsMusic(GameSounds sound) {
    const int i = static_cast<int>(sound);
    return i >= 0 && i <= 2;
}

}  // namespace Brenvo::Models

namespace Brenvo {

// Trims a copy at both ends, lowers its case and compares it whole, so " True " becomes "true" and
// yields true. Texts such as "1" or "" yield nothing, which leaves the choice of a default to the
// caller.
std::optional<bool> ParseBool(const std::string& text) {
    std::string t = text;
    // Surrounding white space is tolerated as the platform's boolean parser does.
    t.erase(t.begin(), std::find_if(t.begin(), t.end(), [](unsigned char c) { return !std::isspace(c); }));
    // The reverse search stops at the last character that is not a space, and base() points just
    // past it, so exactly the trailing space is erased.
    t.erase(std::find_if(t.rbegin(), t.rend(), [](unsigned char c) { return !std::isspace(c); }).base(),
            t.end());
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    if (t == "true") return true;
    if (t == "false") return false;
    return std::nullopt;
}

}  // namespace Brenvo
