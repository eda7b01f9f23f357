#include "tools/duel/DuelSetup.h"

#include <filesystem>

#include "campaign/Levels/LevelJson.h"
#include "campaign/Levels/botInfo.h"
#include "engine/Paths.h"
#include "engine/Strings.h"

namespace Brenvo::Tools {

using Enums::offlineGameMode;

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
        rule = "هر کس وقتش تمام شود می بازد";
    } else if (o.mode == "nolimit") {
        mode = offlineGameMode::NoLimit;
        rule = "اولین کسی که به " + target + " امتیاز برسد می برد";
    } else if (o.mode == "limitnextletter") {
        mode = offlineGameMode::LimitNextLetter;
        rule = "حرف اول حریف را انتخاب کن؛ " + target + " امتیاز برای بردن";
    } else {
        throw DuelSetupError("--mode must be survival, nolimit or limitnextletter");
    }
    if (o.target <= 0) throw DuelSetupError("--target must be above 0");
    if (!(o.turnSeconds >= 1)) throw DuelSetupError("--turn-seconds must be at least 1");
    if (o.minLength != -1 && o.minLength < 1) throw DuelSetupError("--min-length must be -1 (none) or at least 1");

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

std::string CampaignFile() { return Engine::Paths::Asset("campaign/chapters.json"); }

DataHolder::Intent LevelIntent(const std::string& levelId) {
    const std::string file = CampaignFile();
    if (!std::filesystem::exists(file))
        throw DuelSetupError("no campaign data (" + file + "); give the rules with --mode instead of --level");
    std::vector<Models::LevelRule> chapters;
    try {
        chapters = Models::LoadChaptersFile(file);
    } catch (const std::exception& e) {
        throw DuelSetupError(std::string("campaign data unreadable: ") + e.what());
    }
    for (size_t c = 0; c < chapters.size(); ++c) {
        const Models::LevelRule& chapter = chapters[c];
        for (size_t l = 0; l < chapter.chapterLevels.size(); ++l) {
            const Models::Level& level = chapter.chapterLevels[l];
            if (level.levelId != levelId) continue;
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
            intent.AddData("allChapterInfo", chapter);
            intent.AddData("currentChapter", chapter.chapterAndLevelIcon);
            intent.AddData("currentChapterName", chapter.name);
            if (chapter.needPopUp && !level.tutText.empty()) {
                intent.AddData("needTut", true);
                intent.AddData("tutText", level.tutText);
            }
            intent.AddData("botName", Models::botInfo{chapter.SeasonBotName, true});
            intent.AddData("canSkip", true);
            intent.AddData("levelAvatar", chapter.chapterAndLevelIcon);
            if (l + 1 < chapter.chapterLevels.size()) {
                intent.AddData("LevelNextName", chapter.chapterLevels[l + 1].levelId);
            } else if (c + 1 < chapters.size() && !chapters[c + 1].chapterLevels.empty()) {
                intent.AddData("LevelNextName", chapters[c + 1].chapterLevels[0].levelId);
                intent.AddData("ChapterNextName", chapters[c + 1].name);
            }
            return intent;
        }
    }
    throw DuelSetupError("no level \"" + levelId + "\" in " + file);
}

}  // namespace Brenvo::Tools
