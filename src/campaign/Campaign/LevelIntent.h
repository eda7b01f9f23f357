#pragma once
// The scene parameters with which a campaign level starts the duel screen, as a level card builds them:
// the level's rules, the chapter's opponent and icon, the tutorial when the chapter shows tutorials,
// and the next level (and chapter) that a win opens.

#include <vector>

#include "core/Rules/LevelRule.h"
#include "scenedata/Intent.h"

namespace Brenvo::Campaign {

// The parameters every offline duel of a level starts with: "mode" = "offline" and the level's rules
// ("offlineGameMode", "maxPoint", "ExcludedChars", "eachStageTimer", "rule", "wordCount", "LevelName")
// with the chapter's "isHard".
DataHolder::Intent LevelRulesIntent(const Models::LevelRule& chapter, const Models::Level& level);

DataHolder::Intent LevelIntent(const std::vector<Models::LevelRule>& chapters,
                               const Models::LevelRule& chapter, const Models::Level& level);

}  // namespace Brenvo::Campaign
