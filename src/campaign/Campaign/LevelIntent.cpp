/*
 * Packs one campaign level into the keyed parameters that start its duel. LevelRulesIntent writes
 * the rules part, and LevelIntent builds on that result, adding the chapter, the opponent, an
 * optional tutorial and what follows a win. Both work from their arguments and hold no state, so
 * the same level can be packed again at no cost to the first result.
 */
#include "campaign/Campaign/LevelIntent.h"

#include <string>

#include "campaign/Campaign/CampaignData.h"
#include "core/Rules/botInfo.h"

namespace Brenvo::Campaign {

DataHolder::Intent LevelRulesIntent(const Models::LevelRule& chapter, const Models::Level& level) {
    DataHolder::Intent intent;
    intent.AddData("offlineGameMode", level.mode);
    intent.AddData("mode", std::string("offline"));
    intent.AddData("maxPoint", level.maxPoint);
    intent.AddData("ExcludedChars", level.constant);
    intent.AddData("eachStageTimer", level.roundTime);
    intent.AddData("rule", level.desc);
    intent.AddData("wordCount", level.wordCount);
    intent.AddData("LevelName", level.levelId);
    intent.AddData("isHard", chapter.isHard);
    return intent;
}

DataHolder::Intent LevelIntent(const std::vector<Models::LevelRule>& chapters,
                               const Models::LevelRule& chapter, const Models::Level& level) {
    DataHolder::Intent intent = LevelRulesIntent(chapter, level);
    intent.AddData("allChapterInfo", chapter);
    intent.AddData("currentChapter", chapter.chapterAndLevelIcon);
    intent.AddData("currentChapterName", chapter.name);
    // The two tutorial keys are written together or not at all: a level with an empty tutText gets
    // neither, even in a chapter with needPopUp set.
    if (chapter.needPopUp && !level.tutText.empty()) {
        intent.AddData("needTut", true);
        intent.AddData("tutText", level.tutText);
    }
    intent.AddData("botName", Models::botInfo{chapter.SeasonBotName, true});
    intent.AddData("canSkip", true);
    intent.AddData("levelAvatar", chapter.chapterAndLevelIcon);
    const NextStep next = NextAfter(chapters, chapter, level.levelId);
    // Each key exists just when NextAfter found that successor, so a reader has to test for the
    // key itself and not for an empty name.
    if (next.nextLevel) intent.AddData("LevelNextName", *next.nextLevel);
    if (next.nextChapter) intent.AddData("ChapterNextName", *next.nextChapter);
    return intent;
}

}  // namespace Brenvo::Campaign
