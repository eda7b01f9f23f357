#pragma once
// One level of a chapter: the rules of one offline duel and the texts of its card.

#include <string>
#include <vector>

#include "core/Rules/offlineGameMode.h"

namespace Brenvo::Models {

struct Level {
    std::string levelId;   // identity in the progress lists
    std::string name;      // card title
    std::string desc;      // card description, also the duel's rule line
    std::string iconName;  // kept for the editor
    int maxPoint = 60;
    std::vector<char16_t> constant;  // excluded letters
    float roundTime = 15;            // seconds per turn
    float wordCount = -1;            // minimum word length; -1 = none
    Enums::offlineGameMode mode = Enums::offlineGameMode::Survival;
    std::string tutText;
};

}  // namespace Brenvo::Models
