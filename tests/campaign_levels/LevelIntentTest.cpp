// The scene parameters a level card hands to the duel screen.

#include <gtest/gtest.h>

#include "campaign/Campaign/CampaignData.h"
#include "campaign/Campaign/LevelIntent.h"
#include "core/Rules/botInfo.h"

namespace {

using Brenvo::Campaign::CampaignData;

// The tests build intents from the shipped campaign and compare their entries with the chapter and
// level they came from. Value gives nullopt both for a missing key and for a value of another
// type, so one comparison covers key, type and content. Where an entry must be absent, the tests
// ask the intent itself with has_value, since nullopt could also mean a wrong type.
template <typename T>
std::optional<T> Value(const DataHolder::Intent& intent, const std::string& key) {
    const std::any v = intent.GetData(key);
    // The pointer form of any_cast returns null on a mismatch instead of throwing. It converts
    // nothing: an int is not found as a float. The result is copied out because v ends with the
    // function.
    if (const T* p = std::any_cast<T>(&v)) return *p;
    return std::nullopt;
}

const CampaignData& Shipped() {
    // Loaded at the first call and kept until the program ends, so references into its chapters
    // stay valid. Loading inside a function also makes a failure surface in a test rather than
    // before main.
    static const CampaignData data = CampaignData::Load(std::string(BRENVO_SOURCE_ASSETS_DIR) + "/campaign");
    return data;
}

TEST(LevelIntent, CarriesTheLevelTheChapterAndTheNextStep) {
    const auto& chapters = Shipped().chapters;
    const auto& first = chapters[0];
    const auto& level = first.chapterLevels[0];
    const DataHolder::Intent intent = Brenvo::Campaign::LevelIntent(chapters, first, level);
    EXPECT_EQ(Value<std::string>(intent, "mode"), "offline");
    EXPECT_EQ(Value<int>(intent, "maxPoint"), level.maxPoint);
    EXPECT_EQ(Value<float>(intent, "eachStageTimer"), level.roundTime);
    // The entry has to be stored as a float; an int under this key would read as nullopt.
    EXPECT_EQ(Value<float>(intent, "wordCount"), level.wordCount);
    EXPECT_EQ(Value<std::vector<char16_t>>(intent, "ExcludedChars"), level.constant);
    EXPECT_EQ(Value<Brenvo::Enums::offlineGameMode>(intent, "offlineGameMode"), level.mode);
    EXPECT_EQ(Value<std::string>(intent, "LevelName"), "ch1-lvl1");
    EXPECT_EQ(Value<std::string>(intent, "LevelNextName"), "ch1-lvl2");
    // Inside a chapter the key is left out altogether rather than set to an empty string.
    EXPECT_FALSE(intent.GetData("ChapterNextName").has_value());
    EXPECT_EQ(Value<std::string>(intent, "currentChapterName"), "chapter-1");
    EXPECT_EQ(Value<std::string>(intent, "levelAvatar"), first.chapterAndLevelIcon);
    EXPECT_EQ(Value<bool>(intent, "canSkip"), true);
    EXPECT_EQ(Value<Brenvo::Models::botInfo>(intent, "botName"),
              (Brenvo::Models::botInfo{first.SeasonBotName, true}));
    EXPECT_EQ(Value<bool>(intent, "needTut"), true);
    EXPECT_EQ(Value<std::string>(intent, "tutText"), level.tutText);
}

TEST(LevelIntent, TutorialsOnlyWhereTheChapterShowsThemAndTheLevelHasOne) {
    const auto& chapters = Shipped().chapters;
    for (const auto& chapter : chapters) {
        for (const auto& level : chapter.chapterLevels) {
            const DataHolder::Intent intent = Brenvo::Campaign::LevelIntent(chapters, chapter, level);
            // Both conditions are needed, and the two keys come together or not at all: text in a
            // chapter without pop-ups is not passed on.
            const bool expected = chapter.needPopUp && !level.tutText.empty();
            EXPECT_EQ(intent.GetData("needTut").has_value(), expected) << level.levelId;
            EXPECT_EQ(intent.GetData("tutText").has_value(), expected) << level.levelId;
        }
    }
}

TEST(LevelIntent, AChaptersLastLevelOpensTheNextChapter) {
    const auto& chapters = Shipped().chapters;
    const auto& last = chapters[0].chapterLevels.back();
    const DataHolder::Intent intent = Brenvo::Campaign::LevelIntent(chapters, chapters[0], last);
    // Both keys are set here, because the next level belongs to another chapter.
    EXPECT_EQ(Value<std::string>(intent, "LevelNextName"), chapters[1].chapterLevels.front().levelId);
    EXPECT_EQ(Value<std::string>(intent, "ChapterNextName"), chapters[1].name);

    // After the last level of the last chapter there is nothing to open, so neither key may exist.
    const auto& end = chapters.back();
    const DataHolder::Intent final = Brenvo::Campaign::LevelIntent(chapters, end, end.chapterLevels.back());
    EXPECT_FALSE(final.GetData("LevelNextName").has_value());
    EXPECT_FALSE(final.GetData("ChapterNextName").has_value());
}

}  // namespace
