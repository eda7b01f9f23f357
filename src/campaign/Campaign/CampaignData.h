#pragma once
// The campaign as it ships: the chapters in play order, the opponent names and the free-play pool,
// read from assets/campaign/. campaign.json names the chapter files (chapters/NAME.json, NAME being the
// chapter's asset name) and the files of the bot list and the pool.

#include <optional>
#include <string>
#include <vector>

#include "core/Rules/Level.h"
#include "core/Rules/LevelRule.h"
#include "core/Rules/botInfo.h"

namespace Brenvo::Campaign {

struct CampaignData {
    std::vector<Models::LevelRule> chapters;  // play order
    Models::BotName bots;
    std::vector<Models::LevelRule> freePlay;  // the pool play against the computer draws from

    // Reads and checks the folder; throws std::runtime_error naming the file and the entry at fault.
    static CampaignData Load(const std::string& folder);
    // The shipped campaign under the assets folder, read once per run.
    static const CampaignData& Shipped();
    static void ForgetShipped();  // for tests that change the assets folder

    // The problems that make the data unplayable (empty when none): duplicate ids, empty chapters, a
    // first level other than the one new players start with, a pool the bot list cannot cover.
    std::vector<std::string> Problems() const;

    const Models::LevelRule* FindChapter(const std::string& assetName) const;
    // The chapter holding `levelId`, and the level itself.
    const Models::LevelRule* ChapterOfLevel(const std::string& levelId) const;
    const Models::Level* FindLevel(const std::string& levelId) const;
};

// What comes after a level: the next level of its chapter, or else the first level of the next chapter
// (then `nextChapter` names that chapter). Both absent after the campaign's last level.
struct NextStep {
    std::optional<std::string> nextLevel;
    std::optional<std::string> nextChapter;
};
// The next chapter is found by `chapterName`, the next level by the position of `levelId`.
NextStep NextAfter(const std::vector<Models::LevelRule>& chapters, const Models::LevelRule& chapter,
                   const std::string& levelId);

// The first level id and chapter name that a new player may play.
inline constexpr const char* FirstLevelId = "ch1-lvl1";
inline constexpr const char* FirstChapterName = "chapter-1";

}  // namespace Brenvo::Campaign
