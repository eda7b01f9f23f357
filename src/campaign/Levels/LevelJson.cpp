/*
 * Turns campaign JSON into chapters, levels and bots. LoadChaptersFile parses the text and hands
 * it to ChaptersFromJson, which goes down through LevelRuleFromJson and LevelFromJson to the typed
 * Read helpers. Fields that are absent keep the value the struct was built with, while a value of
 * the wrong type throws a runtime_error. A single bad entry therefore stops the whole load, and no
 * partial list is returned.
 */
#include "campaign/Levels/LevelJson.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/Strings.h"

namespace Brenvo::Models {

namespace {

using Json = nlohmann::json;

// Being noreturn lets Mode end with this call and no return statement, and lets the checks below
// carry on as if the type were settled.
[[noreturn]] void Wrong(const char* key, const char* what) {
    throw std::runtime_error(std::string("campaign data: \"") + key + "\" must be " + what);
}

// In each Read overload a missing key and an explicit null both leave out untouched, so whatever
// the caller put there beforehand is the default.
void Read(const Json& j, const char* key, std::string& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_string()) Wrong(key, "a string");
    out = it->get<std::string>();
}

void Read(const Json& j, const char* key, bool& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    // Strict: 1 or "true" in quotes is refused.
    if (!it->is_boolean()) Wrong(key, "true or false");
    out = it->get<bool>();
}

void Read(const Json& j, const char* key, float& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    // Whole numbers pass too, so 30 reads as 30.0.
    if (!it->is_number()) Wrong(key, "a number");
    out = it->get<float>();
}

void Read(const Json& j, const char* key, int& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    // The JSON type decides, not the value: 5 is accepted, 5.0 is refused.
    if (!it->is_number_integer()) Wrong(key, "a whole number");
    out = it->get<int>();
}

// Accepts two spellings with the same result: "abc" and ["a", "b", "c"]. Letters are UTF-16 units.
std::vector<char16_t> Letters(const Json& v) {
    std::vector<char16_t> out;
    if (v.is_string()) {
        for (char16_t c : Engine::Utf8ToUtf16(v.get<std::string>())) out.push_back(c);
        return out;
    }
    if (!v.is_array()) Wrong("constant", "a string or an array of letters");
    for (const Json& e : v) {
        if (!e.is_string()) Wrong("constant", "a string or an array of letters");
        const std::u16string s = Engine::Utf8ToUtf16(e.get<std::string>());
        // Refuses an empty string, a longer one, and a character that needs two UTF-16 units.
        if (s.size() != 1) Wrong("constant", "an array of one-letter strings");
        out.push_back(s[0]);
    }
    return out;
}

// Takes the mode as its number or its exact, case-sensitive name. The range test has to come
// before the cast, which would turn a 3 into a value with no named mode.
Enums::offlineGameMode Mode(const Json& v) {
    using Enums::offlineGameMode;
    if (v.is_number_integer()) {
        const int n = v.get<int>();
        if (n < 0 || n > 2) Wrong("mode", "0, 1 or 2");
        return static_cast<offlineGameMode>(n);
    }
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        if (s == "Survival") return offlineGameMode::Survival;
        if (s == "NoLimit") return offlineGameMode::NoLimit;
        if (s == "LimitNextLetter") return offlineGameMode::LimitNextLetter;
    }
    Wrong("mode", "Survival, NoLimit or LimitNextLetter");
}

}  // namespace

Level LevelFromJson(const Json& j) {
    if (!j.is_object()) throw std::runtime_error("campaign data: a level must be an object");
    Level level;
    Read(j, "levelId", level.levelId);
    Read(j, "name", level.name);
    Read(j, "desc", level.desc);
    Read(j, "iconName", level.iconName);
    Read(j, "maxPoint", level.maxPoint);
    // Letters and Mode do not handle null themselves, so absence and null are sorted out here. The
    // key must also be tested first because indexing a const JSON object with a missing key is not
    // allowed.
    if (j.contains("constant") && !j["constant"].is_null()) level.constant = Letters(j["constant"]);
    Read(j, "roundTime", level.roundTime);
    Read(j, "wordCount", level.wordCount);
    if (j.contains("mode") && !j["mode"].is_null()) level.mode = Mode(j["mode"]);
    Read(j, "tutText", level.tutText);
    return level;
}

LevelRule LevelRuleFromJson(const Json& j, const std::string& assetName) {
    if (!j.is_object()) throw std::runtime_error("campaign data: a chapter must be an object");
    LevelRule chapter;
    // Set before the reads so that it serves as the fallback: a "name" in the JSON replaces it.
    chapter.name = assetName;
    Read(j, "name", chapter.name);
    Read(j, "chapterName", chapter.chapterName);
    Read(j, "desc", chapter.desc);
    Read(j, "chapterAndLevelIcon", chapter.chapterAndLevelIcon);
    Read(j, "isHard", chapter.isHard);
    Read(j, "SeasonBotName", chapter.SeasonBotName);
    Read(j, "needPopUp", chapter.needPopUp);
    if (j.contains("chapterLevels")) {
        // Unlike the plain fields, an explicit null is an error here; leaving the key out gives a
        // chapter without levels.
        if (!j["chapterLevels"].is_array()) Wrong("chapterLevels", "an array");
        for (const Json& l : j["chapterLevels"]) chapter.chapterLevels.push_back(LevelFromJson(l));
    }
    return chapter;
}

botInfo BotInfoFromJson(const Json& j) {
    if (!j.is_object()) throw std::runtime_error("campaign data: a bot must be an object");
    botInfo bot;
    Read(j, "name", bot.name);
    Read(j, "isMale", bot.isMale);
    return bot;
}

BotName BotNameFromJson(const Json& j) {
    // Accepts {"botNames": [...]} or the bare array. An object without the key falls through as
    // itself and is refused by the array test.
    const Json& list = j.is_object() && j.contains("botNames") ? j["botNames"] : j;
    if (!list.is_array()) Wrong("botNames", "an array");
    BotName names;
    for (const Json& b : list) names.botNames.push_back(BotInfoFromJson(b));
    return names;
}

std::vector<LevelRule> ChaptersFromJson(const Json& j) {
    const Json& list = j.is_object() && j.contains("chapters") ? j["chapters"] : j;
    if (!list.is_array()) Wrong("chapters", "an array");
    std::vector<LevelRule> chapters;
    // The order of the array is kept, and it becomes the order of the chapters.
    for (const Json& c : list) chapters.push_back(LevelRuleFromJson(c));
    return chapters;
}

std::vector<LevelRule> LoadChaptersFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    Json j;
    try {
        // Only the parse is inside the try, so syntax errors carry the path, while errors about a
        // field's type come from ChaptersFromJson and name the key instead.
        j = Json::parse(in);
    } catch (const Json::parse_error& e) {
        throw std::runtime_error(path + ": not valid JSON: " + e.what());
    }
    return ChaptersFromJson(j);
}

}  // namespace Brenvo::Models
