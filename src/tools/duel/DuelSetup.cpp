/*
 * Builds a duel's scene parameters in one of two ways. RulesIntent checks the options and fills
 * the intent entry by entry; LevelIntent looks a level up in the shipped campaign and leaves the
 * filling to Campaign::LevelIntent. Both report unusable input by throwing DuelSetupError.
 */
#include "tools/duel/DuelSetup.h"

#include "campaign/Campaign/CampaignData.h"
#include "campaign/Campaign/LevelIntent.h"
#include "core/Rules/botInfo.h"
#include "engine/Strings.h"

namespace Brenvo::Tools {

using Enums::offlineGameMode;

// Filters UTF-16 units one by one, so "a, b" gives two entries. Order and duplicates are kept, and
// empty input gives an empty list.
std::vector<char16_t> ParseLetters(const std::string& utf8) {
    std::vector<char16_t> letters;
    for (char16_t c : Engine::Utf8ToUtf16(utf8))
        if (c != u' ' && c != u',' && c != u'\t') letters.push_back(c);
    return letters;
}

DataHolder::Intent RulesIntent(const DuelOptions& o) {
    offlineGameMode mode;
    std::string rule;
    const std::string target = std::to_string(o.target);
    if (o.mode == "survival") {
        mode = offlineGameMode::Survival;
        rule = "هر کس وقتش تمام شود می‌بازد";
    } else if (o.mode == "nolimit") {
        mode = offlineGameMode::NoLimit;
        rule = "اولین کسی که به " + target + " امتیاز برسد می‌برد";
    } else if (o.mode == "limitnextletter") {
        mode = offlineGameMode::LimitNextLetter;
        rule = "حرف اول حریف را انتخاب کن؛ " + target + " امتیاز برای بردن";
    } else {
        throw DuelSetupError("--mode must be survival, nolimit or limitnextletter");
    }
    if (o.target <= 0) throw DuelSetupError("--target must be above 0");
    // Written as a negation so that NaN, for which >= is false, is refused too; exactly 1 passes.
    if (!(o.turnSeconds >= 1)) throw DuelSetupError("--turn-seconds must be at least 1");
    // -1 stands for no minimum, so 0 and -2 are refused while 1 passes.
    if (o.minLength != -1 && o.minLength < 1)
        throw DuelSetupError("--min-length must be -1 (none) or at least 1");

    DataHolder::Intent intent;
    intent.AddData("mode", std::string("offline"));
    intent.AddData("offlineGameMode", mode);
    intent.AddData("maxPoint", o.target);
    intent.AddData("ExcludedChars", ParseLetters(o.excluded));
    intent.AddData("eachStageTimer", o.turnSeconds);
    intent.AddData("rule", rule);
    intent.AddData("wordCount", static_cast<float>(o.minLength));
    intent.AddData("LevelName", std::string("terminal-duel"));
    intent.AddData("isHard", o.hard);
    intent.AddData("botName", Models::botInfo{"رایان", true});
    intent.AddData("canSkip", false);
    intent.AddData("needTut", false);
    return intent;
}

DataHolder::Intent LevelIntent(const std::string& levelId) {
    // A pointer, because the campaign is obtained inside the try block but used after it.
    const Campaign::CampaignData* campaign = nullptr;
    try {
        campaign = &Campaign::CampaignData::Shipped();
    } catch (const std::exception& e) {
        // Rethrown as the setup error type, with the cause kept in the message.
        throw DuelSetupError(std::string("no campaign data: ") + e.what() +
                             "; give the rules with --mode instead of --level");
    }
    const Models::LevelRule* chapter = campaign->ChapterOfLevel(levelId);
    const Models::Level* level = campaign->FindLevel(levelId);
    // Both pointers are dereferenced below, so an unknown id has to stop here.
    if (!chapter || !level) throw DuelSetupError("--level: the campaign has no level \"" + levelId + "\"");
    return Campaign::LevelIntent(campaign->chapters, *chapter, *level);
}

}  // namespace Brenvo::Tools
