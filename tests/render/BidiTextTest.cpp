/*
 * Checks how mixed Persian and Latin text is split into runs and put in order from left to right.
 * UTF-8 is widened to UTF-32, AnalyseBidi works out the levels of a whole paragraph for a base
 * direction, and VisualRuns then orders the runs of one line of it. Positions therefore count
 * characters, not bytes. The text of a run stays in logical order, and its flag tells which way to
 * lay it out.
 */
#include <gtest/gtest.h>

#include "render/BidiText.h"

namespace Render {
namespace {

struct VisualCase {
    const char* label;
    const char* text;
    BaseDirection base;
    // Runs from left to right: their logical text and whether they are laid out right to left.
    std::vector<std::pair<std::string, bool>> runs;
};

// Turns the runs into text and direction so that a case can be compared as plain values. For "سکه
// 250", characters 0 to 3 are the word and its space, and 4 to 6 the digits. In a right-to-left
// paragraph the digits come first, as they stand on the left.
std::vector<std::pair<std::string, bool>> Visual(const char* text, BaseDirection base) {
    const BidiParagraph p = AnalyseBidi(Utf8ToUtf32(text), base);
    std::vector<std::pair<std::string, bool>> out;
    for (const BidiRun& run : VisualRuns(p, 0, p.text.size())) {
        // The view points into `p.text`, which stays alive for the whole loop; the conversion
        // makes the copy that is returned.
        out.emplace_back(Utf32ToUtf8(std::u32string_view(p.text).substr(run.start, run.length)), run.Rtl());
    }
    return out;
}

TEST(BidiText, RunsOfAParagraphComeInVisualOrder) {
    // Spaces matter in the expected runs: one between a word and a number belongs to the
    // right-to-left run, so it appears at the logical end or start of that run's text.
    const VisualCase cases[] = {
        {"pure Persian is one right-to-left run", "سلام دنیا", BaseDirection::Rtl, {{"سلام دنیا", true}}},
        {"digits after a word stand on its left",
         "سکه 250",
         BaseDirection::Rtl,
         {{"250", false}, {"سکه ", true}}},
        {"a number first stands on the right",
         "۱۲۳ سکه",
         BaseDirection::Rtl,
         {{" سکه", true}, {"۱۲۳", false}}},
        {"two numbers in a sentence",
         "امتیاز 25 از 100",
         BaseDirection::Rtl,
         {{"100", false}, {" از ", true}, {"25", false}, {"امتیاز ", true}}},
        {"Latin in a right-to-left paragraph goes right",
         "Hello سلام",
         BaseDirection::Rtl,
         {{" سلام", true}, {"Hello", false}}},
        {"Persian in a left-to-right paragraph goes right",
         "Hello سلام",
         BaseDirection::Ltr,
         {{"Hello ", false}, {"سلام", true}}},
        {"brackets stay inside the right-to-left run", "(سلام)", BaseDirection::Rtl, {{"(سلام)", true}}},
        {"a Latin phrase keeps its own word order",
         "بازی Word Chain است",
         BaseDirection::Rtl,
         {{" است", true}, {"Word Chain", false}, {"بازی ", true}}},
        {"trailing spaces take the paragraph level",
         "abc  ",
         BaseDirection::Rtl,
         {{"  ", true}, {"abc", false}}},
        {"Latin only stays one run", "Online", BaseDirection::Rtl, {{"Online", false}}},
        {"a countdown reads hours first", "00 : 09 : 17", BaseDirection::Rtl, {{"00 : 09 : 17", false}}},
        {"a countdown after a Persian label stands on its left",
         "قلب بعدی 00 : 09 : 17",
         BaseDirection::Rtl,
         {{"00 : 09 : 17", false}, {"قلب بعدی ", true}}},
        {"a countdown before a Persian word stands on its right",
         "00 : 09 : 17 مانده",
         BaseDirection::Rtl,
         {{" مانده", true}, {"00 : 09 : 17", false}}},
        {"a countdown in Persian digits", "۰۰ : ۰۹ : ۱۷", BaseDirection::Rtl, {{"۰۰ : ۰۹ : ۱۷", false}}},
        {"two times in a sentence keep the sentence's order",
         "از 10:30 تا 11 : 45",
         BaseDirection::Rtl,
         {{"11 : 45", false}, {" تا ", true}, {"10:30", false}, {"از ", true}}},
        {"a score keeps its sign in front", "+4", BaseDirection::Rtl, {{"+4", false}}},
        {"a signed score after a word",
         "امتیاز +12",
         BaseDirection::Rtl,
         {{"+12", false}, {"امتیاز ", true}}},
        {"a time in a left-to-right paragraph stays in place",
         "Left 00 : 05",
         BaseDirection::Ltr,
         {{"Left ", false}, {"00 : 05", false}}},
    };
    for (const VisualCase& c : cases) {
        EXPECT_EQ(Visual(c.text, c.base), c.runs) << c.label;
    }
}

TEST(BidiText, EveryLineOfAParagraphIsOrderedOnItsOwn) {
    // "one 1 two 2": breaking after "1" must not carry the second number to the first line's order.
    const BidiParagraph p = AnalyseBidi(Utf8ToUtf32("یک 1 دو 2"), BaseDirection::Rtl);
    // The range is a start and an exclusive end, so 0 to 4 covers two letters, a space and the
    // digit at index 3.
    const auto firstLine = VisualRuns(p, 0, 4);  // "یک 1"
    ASSERT_EQ(firstLine.size(), 2u);
    EXPECT_FALSE(firstLine[0].Rtl());  // "1" on the left
    EXPECT_EQ(firstLine[0].start, 3u);
    EXPECT_TRUE(firstLine[1].Rtl());
    EXPECT_EQ(firstLine[1].start, 0u);
    // The space at index 4, where the line breaks, belongs to neither line. Run starts still count
    // from the start of the paragraph, so the digit is at 8, not at 3.
    const auto secondLine = VisualRuns(p, 5, p.text.size());  // "دو 2"
    ASSERT_EQ(secondLine.size(), 2u);
    EXPECT_EQ(secondLine[0].start, 8u);
    EXPECT_EQ(secondLine[1].start, 5u);
}

TEST(BidiText, NumberRunsAreTimesAndSignedScores) {
    // A span is a start and a length. In "وقت: 00 : 09" the label, its colon and a space fill 0 to
    // 4, so the time starts at 5 and is 7 long. In "1 : 2 : " the last colon joins nothing, and
    // the span ends after the 2.
    struct Case {
        const char* text;
        std::vector<TextSpan> runs;  // in characters
    };
    const Case cases[] = {
        {"00 : 09 : 17", {{0, 12}}},
        {"5:30", {{0, 4}}},
        {"+4", {{0, 2}}},
        {"(-3)", {{1, 2}}},
        {"وقت: 00 : 09", {{5, 7}}},
        {"250", {}},                    // a lone number already reads left to right
        {"سکه‌ها: ۲۵۰", {}},  // a label's colon is not a join
        {"12 : ", {}},                  // nothing after the colon
        {"12-3", {}},                   // a hyphen between digits is no sign
        {"ab+4", {}},                   // nor a plus inside a word
        {"1 : 2 : ", {{0, 5}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindNumberRuns(Utf8ToUtf32(c.text)), c.runs) << c.text;
    }
    const BidiParagraph p = AnalyseBidi(Utf8ToUtf32("قلب 00 : 09"), BaseDirection::Rtl);
    // Index 3 is the space before the time and stays outside it; index 6 is the space inside the
    // time and belongs to it.
    EXPECT_FALSE(p.InNumber(3));
    EXPECT_TRUE(p.InNumber(6));
    // One level for each character, so both can be indexed alike.
    EXPECT_EQ(p.levels.size(), p.text.size());
}

TEST(BidiText, EmptyAndOutOfRangeLinesHaveNoRuns) {
    const BidiParagraph empty = AnalyseBidi(U"", BaseDirection::Rtl);
    EXPECT_TRUE(VisualRuns(empty, 0, 0).empty());
    const BidiParagraph p = AnalyseBidi(U"abc", BaseDirection::Rtl);
    EXPECT_TRUE(VisualRuns(p, 2, 2).empty());
    // An end past the text is cut back to its length, which leaves "bc" as one run.
    EXPECT_EQ(VisualRuns(p, 1, 99).size(), 1u);
}

TEST(BidiText, Utf8RoundTripKeepsCharactersOutsideTheBasicPlane) {
    const std::string text = "سلام 😀 a";
    const std::u32string wide = Utf8ToUtf32(text);
    // Four letters, a space, the emoji, a space and "a" make eight. The emoji is one UTF-32 unit,
    // though it takes four bytes in UTF-8.
    EXPECT_EQ(wide.size(), 8u);
    EXPECT_EQ(wide[5], U'\U0001F600');
    EXPECT_EQ(Utf32ToUtf8(wide), text);
}

}  // namespace
}  // namespace Render
