#pragma once
// One chapter of the campaign. `name` is the asset name: the chapter's identity in the progress lists.

#include <string>
#include <vector>

#include "core/Rules/Level.h"

namespace Brenvo::Models {

struct LevelRule {
    std::string name;         // asset name
    std::string chapterName;  // card title; the key by which the next chapter is found
    std::string desc;
    std::vector<Level> chapterLevels;
    // Picture name of the chapter's cards; also the avatar key of its opponent and the avatar the
    // player earns with the chapter.
    std::string chapterAndLevelIcon;
    bool isHard = false;
    std::string SeasonBotName;
    bool needPopUp = false;
};

}  // namespace Brenvo::Models
