// The shipped campaign and the checks its loader makes on editor data.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "campaign/Campaign/CampaignData.h"
#include "engine/Strings.h"

namespace {

using Brenvo::Campaign::CampaignData;
using Brenvo::Campaign::NextAfter;
using Brenvo::Enums::offlineGameMode;

// The tests share CampaignData::Load but use it in two ways. Those on the shipped campaign load
// this directory and check its content: modes, texts, excluded letters and the free play pool.
// BrokenCampaign writes small faulty campaigns into a temporary directory and checks the message
// of the exception that Load throws. Between them, NextAfter is checked on the shipped chapters,
// whose order decides what follows a level.
const std::string kShipped = std::string(BRENVO_SOURCE_ASSETS_DIR) + "/campaign";

TEST(ShippedCampaign, LoadsWithoutProblems) {
    const CampaignData data = CampaignData::Load(kShipped);
    // Load throws on data it refuses, but a load that returns can still carry entries in Problems,
    // so both are needed.
    EXPECT_TRUE(data.Problems().empty());
    // An ASSERT, because front() below must not run on an empty list.
    ASSERT_GE(data.chapters.size(), 3u);
    EXPECT_EQ(data.chapters.front().name, "chapter-1");
    EXPECT_EQ(data.chapters.front().chapterLevels.front().levelId, "ch1-lvl1");
}

TEST(ShippedCampaign, CoversEveryModeAndTeachesInTheFirstChapter) {
    const CampaignData data = CampaignData::Load(kShipped);
    std::set<offlineGameMode> modes;
    for (const auto& c : data.chapters)
        for (const auto& l : c.chapterLevels) modes.insert(l.mode);
    // The set keeps each mode once, so 3 means three different modes however many levels there
    // are.
    EXPECT_EQ(modes.size(), 3u);

    const auto& first = data.chapters.front();
    EXPECT_TRUE(first.needPopUp);
    for (const auto& l : first.chapterLevels) EXPECT_FALSE(l.tutText.empty()) << l.levelId;
}

TEST(ShippedCampaign, TextsAreFilledAndIconsNamed) {
    const CampaignData data = CampaignData::Load(kShipped);
    for (const auto& c : data.chapters) {
        EXPECT_FALSE(c.chapterName.empty()) << c.name;
        EXPECT_FALSE(c.desc.empty()) << c.name;
        EXPECT_FALSE(c.SeasonBotName.empty()) << c.name;
        EXPECT_FALSE(c.chapterAndLevelIcon.empty()) << c.name;
        for (const auto& l : c.chapterLevels) {
            EXPECT_FALSE(l.name.empty()) << l.levelId;
            EXPECT_FALSE(l.desc.empty()) << l.levelId;
            // -1 is the only value below 2 that is accepted; 0 and 1 are errors.
            EXPECT_TRUE(l.wordCount == -1 || l.wordCount >= 2) << l.levelId;
        }
    }
}

// Every excluded letter is one the keyboard has; a typo (an Arabic yeh or kaf) would exclude nothing.
TEST(ShippedCampaign, ExcludedLettersArePersianLetters) {
    // In UTF-16 each of these letters is a single unit, so one char16_t can be looked up directly.
    // In UTF-8 a letter takes two bytes and the search would compare halves.
    const std::u16string alphabet = Engine::Utf8ToUtf16("آابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهی");
    const CampaignData data = CampaignData::Load(kShipped);
    // Chapters and the free play pool have the same type, so one check serves both.
    auto check = [&](const std::vector<Brenvo::Models::LevelRule>& chapters) {
        for (const auto& c : chapters)
            for (const auto& l : c.chapterLevels)
                for (char16_t letter : l.constant)
                    EXPECT_NE(alphabet.find(letter), std::u16string::npos) << l.levelId;
    };
    check(data.chapters);
    check(data.freePlay);
}

TEST(ShippedCampaign, FreePlayPoolFitsTheBotList) {
    const CampaignData data = CampaignData::Load(kShipped);
    ASSERT_FALSE(data.freePlay.empty());
    // Spare bots are fine; a list shorter than the pool is refused by the loader.
    EXPECT_GE(data.bots.botNames.size(), data.freePlay.size());
    bool male = false, female = false;
    // Both branches are variables, so the conditional yields the one to assign to.
    for (const auto& b : data.bots.botNames) (b.isMale ? male : female) = true;
    EXPECT_TRUE(male && female);
}

TEST(NextStep, FollowsTheChapterThenTheNextChapter) {
    const CampaignData data = CampaignData::Load(kShipped);
    const auto& ch1 = data.chapters[0];
    const auto& ch2 = data.chapters[1];
    const auto& last = data.chapters.back();
    struct Case {
        // Points into data, which outlives the table.
        const Brenvo::Models::LevelRule* chapter;
        std::string level;
        std::optional<std::string> nextLevel, nextChapter;
    };
    // Within a chapter only the next level is given. The last level of a chapter leads to the
    // first level of the following one and also names that chapter, and the end of the campaign
    // gives neither. A set nextChapter therefore means that the chapter changes.
    const Case cases[] = {
        {&ch1, "ch1-lvl1", "ch1-lvl2", std::nullopt},
        {&ch1, ch1.chapterLevels.back().levelId, ch2.chapterLevels.front().levelId, ch2.name},
        {&last, last.chapterLevels.back().levelId, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto step = NextAfter(data.chapters, *c.chapter, c.level);
        EXPECT_EQ(step.nextLevel, c.nextLevel) << c.level;
        EXPECT_EQ(step.nextChapter, c.nextChapter) << c.level;
    }
}

// Gives each test an empty campaign directory. The process id in its name keeps test processes
// running at the same time apart.
class BrokenCampaign : public ::testing::Test {
protected:
    BrokenCampaign()
        : dir_(std::filesystem::temp_directory_path() / ("campaign-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_ / "chapters");
    }
    // Tests in one process share the directory name, so files left behind would be read by the
    // next test.
    ~BrokenCampaign() override { std::filesystem::remove_all(dir_); }
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // Load runs. Writing a name again replaces its content.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
    // An empty result means that the load succeeded. The expected texts are not empty, so a fault
    // that goes unnoticed fails the test.
    std::string LoadError() {
        try {
            CampaignData::Load(dir_.string());
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    std::filesystem::path dir_;
};

TEST_F(BrokenCampaign, NamesTheFault) {
    // Valid by itself, so that each case has its fault in the index or in the second chapter.
    const std::string firstChapter = R"({"chapterName":"a","chapterLevels":[{"levelId":"ch1-lvl1"}]})";
    struct Case {
        std::string index, chapter2, expected;
    };
    // Each case breaks one rule. In the first, chapter-2.json is empty but not listed, so the
    // complaint is about the missing chapter-9. In the last, both files are valid and only their
    // order is wrong. Titles and level ids must be unique across chapters, not just within one.
    const Case cases[] = {
        {R"({"chapters":["chapter-1","chapter-9"]})", "", "chapter-9.json: cannot read"},
        {R"({"chapters":["chapter-1","chapter-2"]})", R"({"chapterName":"b","chapterLevels":[]})",
         "has no levels"},
        {R"({"chapters":["chapter-1","chapter-2"]})",
         R"({"chapterName":"a","chapterLevels":[{"levelId":"x"}]})", "title \"a\" is used twice"},
        {R"({"chapters":["chapter-1","chapter-2"]})",
         R"({"chapterName":"b","chapterLevels":[{"levelId":"ch1-lvl1"}]})",
         "levelId \"ch1-lvl1\" is used twice"},
        {R"({"chapters":["chapter-1","chapter-2"]})",
         R"({"chapterName":"b","chapterLevels":[{"levelId":"y","mode":"Hard"}]})",
         "chapter-2.json: campaign data: \"mode\""},
        {R"({"chapters":["chapter-2","chapter-1"]})",
         R"({"chapterName":"b","chapterLevels":[{"levelId":"y"}]})",
         "the first chapter must be \"chapter-1\""},
    };
    for (const auto& c : cases) {
        // All three files are rewritten in each round, so nothing of the previous case remains.
        Write("campaign.json", c.index);
        Write("chapters/chapter-1.json", firstChapter);
        Write("chapters/chapter-2.json", c.chapter2);
        const std::string error = LoadError();
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.expected << " / got: " << error;
    }
}

// The pool entry at index i needs at least i + 1 levels and a bot at the same index. Here p1 at
// index 0 passes with one level, while p2 at index 1 needs two and has one.
TEST_F(BrokenCampaign, PoolNeedsALevelAndABotPerIndex) {
    Write("chapters/chapter-1.json", R"({"chapterName":"a","chapterLevels":[{"levelId":"ch1-lvl1"}]})");
    Write("campaign.json", R"({"chapters":["chapter-1"],"bots":"bots.json","freePlay":"pool.json"})");
    Write("bots.json", R"({"botNames":[{"name":"x"},{"name":"y"}]})");
    Write("pool.json",
          R"({"OfflineLevels":[{"name":"p1","chapterName":"p1","chapterLevels":[{"levelId":"a"}]},
                                            {"name":"p2","chapterName":"p2","chapterLevels":[{"levelId":"b"}]}]})");
    EXPECT_NE(LoadError().find("\"p2\" needs at least 2 levels"), std::string::npos);

    // Now p2 has its two levels, but there is one bot for two entries, so the fault moves to the
    // bot list.
    Write("bots.json", R"({"botNames":[{"name":"x"}]})");
    Write("pool.json",
          R"({"OfflineLevels":[{"name":"p1","chapterName":"p1","chapterLevels":[{"levelId":"a"}]},
        {"name":"p2","chapterName":"p2","chapterLevels":[{"levelId":"b"},{"levelId":"c"}]}]})");
    EXPECT_NE(LoadError().find("bot list"), std::string::npos);
}

}  // namespace
