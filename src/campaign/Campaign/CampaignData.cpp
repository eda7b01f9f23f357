/*
 * Turns the campaign's JSON files into one checked value and answers lookups on it. Load reads the
 * index, then the chapter files it names, then the optional bot list and free-play pool, and
 * returns the result only when Problems finds nothing. Shipped keeps one loaded copy in a static
 * slot. The find functions return pointers into the chapters vector, so these are good only while
 * that data stays alive and unchanged. NextAfter stands apart: it works on whatever chapter list
 * the caller passes.
 */
#include "campaign/Campaign/CampaignData.h"

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "campaign/Levels/LevelJson.h"
#include "engine/Paths.h"

namespace Brenvo::Campaign {

namespace {

using Json = nlohmann::json;

// The parser's message tells where in the text it failed but not in which file, so the path is put
// in front and the error becomes a std::runtime_error.
Json ReadJson(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot read the file");
    try {
        return Json::parse(in);
    } catch (const Json::parse_error& e) {
        throw std::runtime_error(path + ": not valid JSON: " + e.what());
    }
}

// Runs `read`, prefixing any error with the file it came from.
template <typename F>
auto InFile(const std::string& path, F&& read) {
    try {
        return read();
    } catch (const std::exception& e) {
        const std::string what = e.what();
        // ChapterList already starts its own message with the path; such an error is rethrown as
        // it is, so that the path does not appear twice.
        if (what.rfind(path, 0) == 0) throw;
        throw std::runtime_error(path + ": " + what);
    }
}

std::vector<Models::LevelRule> ChapterList(const Json& list, const std::string& path) {
    if (!list.is_array()) throw std::runtime_error(path + ": the chapter list must be an array");
    std::vector<Models::LevelRule> out;
    for (const Json& c : list) out.push_back(Models::LevelRuleFromJson(c));
    return out;
}

// Appends to `problems` and never stops early. The three sets last for one call: a levelId may not
// repeat anywhere in the list, even in different chapters, but the campaign and the free-play pool
// are not compared with each other.
void CheckChapters(const std::vector<Models::LevelRule>& chapters, const std::string& what,
                   std::vector<std::string>& problems) {
    std::set<std::string> names, titles, levels;
    for (const auto& chapter : chapters) {
        const std::string label = what + " chapter \"" + chapter.name + "\"";
        if (chapter.name.empty()) problems.push_back(what + ": a chapter without a name");
        if (!names.insert(chapter.name).second) problems.push_back(label + ": the name is used twice");
        if (!titles.insert(chapter.chapterName).second)
            problems.push_back(label + ": the title \"" + chapter.chapterName + "\" is used twice");
        if (chapter.chapterLevels.empty()) problems.push_back(label + ": has no levels");
        for (const auto& level : chapter.chapterLevels) {
            if (level.levelId.empty())
                problems.push_back(label + ": a level without a levelId");
            else if (!levels.insert(level.levelId).second)
                problems.push_back(label + ": the levelId \"" + level.levelId + "\" is used twice");
            if (level.maxPoint <= 0)
                problems.push_back(label + ": level \"" + level.levelId + "\" has no point target");
            if (level.roundTime <= 0)
                problems.push_back(label + ": level \"" + level.levelId + "\" has no turn time");
        }
    }
}

// Shared by Shipped, which fills the slot, and ForgetShipped, which empties it; hence the
// reference to the pointer itself.
std::unique_ptr<CampaignData>& ShippedSlot() {
    static std::unique_ptr<CampaignData> slot;
    return slot;
}

}  // namespace

CampaignData CampaignData::Load(const std::string& folder) {
    const std::string indexPath = folder + "/campaign.json";
    const Json index = ReadJson(indexPath);
    CampaignData data;
    // `index` is const, and operator[] on a const Json must not be given an absent key, so
    // contains is asked first.
    if (!index.is_object() || !index.contains("chapters") || !index["chapters"].is_array())
        throw std::runtime_error(indexPath + ": \"chapters\" must be an array of chapter names");
    for (const Json& entry : index["chapters"]) {
        if (!entry.is_string()) throw std::runtime_error(indexPath + ": chapter names must be strings");
        const std::string assetName = entry.get<std::string>();
        const std::string path = folder + "/chapters/" + assetName + ".json";
        const Json j = ReadJson(path);
        auto chapter = InFile(path, [&] { return Models::LevelRuleFromJson(j, assetName); });
        // The name doubles as file name and lookup key: the entry "chapter-1" reads
        // chapters/chapter-1.json, and FindChapter later searches for that same name.
        if (chapter.name != assetName)
            throw std::runtime_error(path + ": the chapter is named \"" + chapter.name + "\", its file \"" +
                                     assetName + "\"");
        data.chapters.push_back(std::move(chapter));
    }
    // Optional: without this entry `bots` stays as constructed, and Problems still compares its
    // number of names with the size of the pool.
    if (index.contains("bots")) {
        const std::string path = folder + "/" + index["bots"].get<std::string>();
        const Json j = ReadJson(path);
        data.bots = InFile(path, [&] { return Models::BotNameFromJson(j); });
    }
    if (index.contains("freePlay")) {
        const std::string path = folder + "/" + index["freePlay"].get<std::string>();
        const Json j = ReadJson(path);
        // The pool file may be an object with an "OfflineLevels" array or the bare array itself.
        // An object without that key is passed on whole and refused by ChapterList as not being an
        // array.
        const Json& list = j.is_object() && j.contains("OfflineLevels") ? j["OfflineLevels"] : j;
        data.freePlay = InFile(path, [&] { return ChapterList(list, path); });
    }
    // Only the first problem goes into the message; callers that want the full list call Problems
    // themselves.
    if (auto problems = data.Problems(); !problems.empty())
        throw std::runtime_error(folder + ": " + problems.front());
    return data;
}

const CampaignData& CampaignData::Shipped() {
    auto& slot = ShippedSlot();
    // If Load throws, the slot is still empty, so the next call reads the files again.
    if (!slot) slot = std::make_unique<CampaignData>(Load(Engine::Paths::Asset("campaign")));
    return *slot;
}

// References from Shipped, and pointers found through them, dangle after this; the next call to
// Shipped reads the folder anew.
void CampaignData::ForgetShipped() { ShippedSlot().reset(); }

std::vector<std::string> CampaignData::Problems() const {
    std::vector<std::string> problems;
    if (chapters.empty()) problems.push_back("the campaign has no chapters");
    CheckChapters(chapters, "campaign", problems);
    CheckChapters(freePlay, "free-play", problems);
    if (!chapters.empty()) {
        if (chapters.front().name != FirstChapterName)
            problems.push_back(std::string("the first chapter must be \"") + FirstChapterName + "\"");
        // The emptiness test must come first, since front() on an empty vector is undefined. A
        // first chapter without levels is therefore reported here as well as by CheckChapters.
        if (chapters.front().chapterLevels.empty() ||
            chapters.front().chapterLevels.front().levelId != FirstLevelId)
            problems.push_back(std::string("the first level must be \"") + FirstLevelId + "\"");
    }
    // Free play draws one index for the chapter, the level within it and the bot.
    for (size_t i = 0; i < freePlay.size(); ++i) {
        // An index of 2 means the third chapter, its third level and the third bot, so the chapter
        // at index 2 needs three levels.
        if (freePlay[i].chapterLevels.size() < i + 1)
            problems.push_back("free-play chapter \"" + freePlay[i].name + "\" needs at least " +
                               std::to_string(i + 1) + " levels");
    }
    if (!freePlay.empty() && bots.botNames.size() < freePlay.size())
        problems.push_back("the bot list needs at least as many names as the free-play pool has chapters");
    return problems;
}

// Searches by asset name, not by the displayed chapterName; null when there is no match.
const Models::LevelRule* CampaignData::FindChapter(const std::string& assetName) const {
    for (const auto& c : chapters)
        if (c.name == assetName) return &c;
    return nullptr;
}

const Models::LevelRule* CampaignData::ChapterOfLevel(const std::string& levelId) const {
    for (const auto& c : chapters)
        for (const auto& l : c.chapterLevels)
            if (l.levelId == levelId) return &c;
    return nullptr;
}

const Models::Level* CampaignData::FindLevel(const std::string& levelId) const {
    for (const auto& c : chapters)
        for (const auto& l : c.chapterLevels)
            if (l.levelId == levelId) return &l;
    return nullptr;
}

// With chapter A holding a1 and a2, and chapter B holding b1: after a1 comes a2 with no
// nextChapter, after a2 comes b1 with nextChapter B, and after b1 both stay absent.
NextStep NextAfter(const std::vector<Models::LevelRule>& chapters, const Models::LevelRule& chapter,
                   const std::string& levelId) {
    NextStep step;
    const auto& levels = chapter.chapterLevels;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (levels[i].levelId != levelId) continue;
        if (i + 1 < levels.size()) {
            step.nextLevel = levels[i + 1].levelId;
            return step;
        }
        // The level is the last of its chapter, so the search goes on in the chapter list. A
        // levelId that the chapter does not hold gets there too.
        break;
    }
    for (size_t c = 0; c < chapters.size(); ++c) {
        // Relies on titles being unique, which Problems checks; with a repeated title the first
        // match would win.
        if (chapters[c].chapterName != chapter.chapterName) continue;
        // A following chapter without levels is not skipped over: both fields stay absent, as at
        // the end of the campaign.
        if (c + 1 < chapters.size() && !chapters[c + 1].chapterLevels.empty()) {
            step.nextLevel = chapters[c + 1].chapterLevels.front().levelId;
            step.nextChapter = chapters[c + 1].name;
        }
        break;
    }
    return step;
}

}  // namespace Brenvo::Campaign
