/*
 * Checks how text is split into lines and runs, placed and drawn, with the emphasis on Persian
 * mixed with digits. Shape returns a shared result holding the lines, their runs in left-to-right
 * visual order and one picture. The tests compare those numbers with MeasureLine, and the
 * picture's alpha with ink counts or with a reference drawn by SDL_ttf. Later tests cover the
 * cache, whose counters show when a request was shaped anew.
 */
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "engine/Log.h"
#include "render/TextShaper.h"

namespace Render {
namespace {

// Reads 32-bit pixels with alpha in the top byte. There is no bounds check, so callers keep x and
// y inside the surface.
uint8_t AlphaAt(const SDL_Surface* s, int x, int y) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
    return static_cast<uint8_t>(row[x] >> 24);
}

// Pieces of ink that touch (8-connected): joined letters form one piece, separate letters several.
int InkPieces(const SDL_Surface* s) {
    // A flood fill over the picture: each unseen inked pixel starts a new piece, and the stack
    // then spreads to everything connected to it. Alpha below 40 counts as empty, so faint edge
    // smoothing does not bridge two letters.
    std::vector<char> seen(static_cast<size_t>(s->w * s->h), 0);
    int pieces = 0;
    for (int y0 = 0; y0 < s->h; ++y0) {
        for (int x0 = 0; x0 < s->w; ++x0) {
            if (seen[y0 * s->w + x0] || AlphaAt(s, x0, y0) < 40) continue;
            ++pieces;
            std::vector<std::pair<int, int>> stack{{x0, y0}};
            seen[y0 * s->w + x0] = 1;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= s->w || ny >= s->h) continue;
                        if (seen[ny * s->w + nx] || AlphaAt(s, nx, ny) < 40) continue;
                        // Marked when pushed rather than when popped, so a pixel enters the stack
                        // only once even if several neighbours reach it.
                        seen[ny * s->w + nx] = 1;
                        stack.emplace_back(nx, ny);
                    }
                }
            }
        }
    }
    return pieces;
}

// The same text drawn by SDL_ttf directly, in one direction, as an independent reference.
SDL_Surface* RawRender(TTF_Font* font, const char* text, bool rtl) {
    // Script and direction stay set on the font after the call, so both are set each time instead
    // of relying on what the previous drawing left. The caller frees the returned surface.
    TTF_SetFontScriptName(font, rtl ? "Arab" : "Latn");
    TTF_SetFontDirection(font, rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
    SDL_Surface* raw = TTF_RenderUTF8_Blended(font, text, SDL_Color{255, 255, 255, 255});
    // ARGB8888 puts alpha in the top byte, where AlphaAt looks for it.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    return argb;
}

// Alpha of `region` columns of `shot`, starting at `shotX`, equals the reference picture's.
bool SameInk(const SDL_Surface* shot, int shotX, const SDL_Surface* reference) {
    // A reference that would stick out of the shot counts as different, which also keeps the reads
    // below inside both surfaces.
    if (shotX < 0 || shotX + reference->w > shot->w || reference->h > shot->h) return false;
    for (int y = 0; y < reference->h; ++y) {
        for (int x = 0; x < reference->w; ++x) {
            // The bytes are promoted to int before the subtraction, so the difference may be
            // negative. Alpha 200 against 208 still matches; 200 against 209 does not.
            if (std::abs(AlphaAt(shot, shotX + x, y) - AlphaAt(reference, x, y)) > 8) return false;
        }
    }
    return true;
}

// Gives each test a new font library and shaper, so cache counters start from zero every time.
class TextShaperTest : public testing::Test {
protected:
    FontLibrary fonts_;
    // Members are built in declaration order, so fonts_ has to stay above the shaper that receives
    // it.
    TextShaper shaper_{fonts_};

    // White text, so that only alpha matters to the ink checks. With wrap 0 the tests expect one
    // line per paragraph; a positive value is the box width in pixels.
    TextStyle Style(int size = 48, int wrap = 0, TextAlign align = TextAlign::Right) {
        TextStyle s;
        s.size = size;
        s.wrapWidth = wrap;
        s.align = align;
        s.colour = {255, 255, 255, 255};
        return s;
    }
};

TEST_F(TextShaperTest, PersianLettersJoinIntoWords) {
    // "سلام": sin-lam-alef join into one shape, meem stands alone after alef.
    const auto joined = shaper_.Shape("سلام", Style());
    ASSERT_NE(joined->Surface(), nullptr);
    EXPECT_EQ(InkPieces(joined->Surface()), 2);

    // With non-joiners between the letters every letter stands alone, and the word gets wider.
    const auto apart = shaper_.Shape("س\u200Cل\u200Cا\u200Cم", Style());
    ASSERT_NE(apart->Surface(), nullptr);
    EXPECT_EQ(InkPieces(apart->Surface()), 4);
    EXPECT_LT(joined->Lines()[0].width, apart->Lines()[0].width);
}

TEST_F(TextShaperTest, PersianReadsFromRightToLeft) {
    // "آب": the tall alef with madda is the first letter, so it must stand on the right.
    const auto water = shaper_.Shape("آب", Style(64));
    const SDL_Surface* s = water->Surface();
    ASSERT_NE(s, nullptr);
    int topRow = s->h, topColumn = -1;
    for (int x = 0; x < s->w; ++x) {
        // Looks only above the best row so far, so a column wins by being strictly higher and a
        // tie keeps the leftmost one. If nothing is inked, topColumn stays -1 and the check below
        // fails.
        for (int y = 0; y < topRow; ++y) {
            if (AlphaAt(s, x, y) >= 128) {
                topRow = y;
                topColumn = x;
                break;
            }
        }
    }
    EXPECT_GT(topColumn, s->w / 2);
}

TEST_F(TextShaperTest, DigitsInPersianStandLeftInTheirOwnOrder) {
    const auto shaped = shaper_.Shape("سکه 250", Style());
    ASSERT_EQ(shaped->Lines().size(), 1u);
    const ShapedLine& line = shaped->Lines()[0];
    ASSERT_EQ(line.runs.size(), 2u);
    // Runs are listed as they appear from left to right, so the number comes first here although
    // it is last in the text.
    EXPECT_EQ(line.runs[0].text, "250");
    EXPECT_FALSE(line.runs[0].rtl);
    EXPECT_EQ(line.runs[1].text, "سکه ");
    EXPECT_TRUE(line.runs[1].rtl);

    TTF_Font* font = fonts_.Get(FontFace::Regular, 48);
    SDL_Surface* digits = RawRender(font, "250", false);
    // The space before the number belongs to the word's run; it shifts the glyphs by a fraction of a
    // pixel, so the reference keeps it too.
    SDL_Surface* word = RawRender(font, "سکه ", true);
    ASSERT_NE(digits, nullptr);
    ASSERT_NE(word, nullptr);
    EXPECT_TRUE(SameInk(shaped->Surface(), line.x + line.runs[0].x, digits))
        << "the number is not 250 on the left";
    // The word is located from the right edge of the line: its reference must end exactly where
    // the line ends.
    EXPECT_TRUE(SameInk(shaped->Surface(), line.x + line.width - word->w, word))
        << "the word is not on the right";
    SDL_FreeSurface(digits);
    SDL_FreeSurface(word);
}

TEST_F(TextShaperTest, ACountdownIsDrawnHoursFirstFromTheLeft) {
    // The glyphs of the time in a Persian paragraph are the glyphs of the same time laid out left to
    // right, alone and beside a Persian label; plain bidi would give "17 : 09 : 00".
    TTF_Font* font = fonts_.Get(FontFace::Regular, 48);
    SDL_Surface* time = RawRender(font, "00 : 09 : 17", false);
    SDL_Surface* reversed = RawRender(font, "17 : 09 : 00", false);
    ASSERT_NE(time, nullptr);
    ASSERT_NE(reversed, nullptr);

    const auto alone = shaper_.Shape("00 : 09 : 17", Style());
    ASSERT_EQ(alone->Lines().size(), 1u);
    ASSERT_EQ(alone->Lines()[0].runs.size(), 1u);
    EXPECT_FALSE(alone->Lines()[0].runs[0].rtl);
    EXPECT_TRUE(SameInk(alone->Surface(), alone->Lines()[0].x, time));
    // Guards the check above: if the tolerance were loose enough to accept the reversed time as
    // well, matching the right one would prove nothing.
    EXPECT_FALSE(SameInk(alone->Surface(), alone->Lines()[0].x, reversed))
        << "the check tells the two orders apart";

    const auto labelled = shaper_.Shape("قلب بعدی 00 : 09 : 17", Style());
    ASSERT_EQ(labelled->Lines().size(), 1u);
    const ShapedLine& line = labelled->Lines()[0];
    ASSERT_EQ(line.runs.size(), 2u);
    EXPECT_EQ(line.runs[0].text, "00 : 09 : 17");
    EXPECT_TRUE(SameInk(labelled->Surface(), line.x + line.runs[0].x, time)) << "the time is not on the left";
    SDL_FreeSurface(time);
    SDL_FreeSurface(reversed);

    // A score's sign stays in front of its number.
    SDL_Surface* plus = RawRender(font, "+4", false);
    const auto score = shaper_.Shape("+4", Style());
    EXPECT_TRUE(SameInk(score->Surface(), score->Lines()[0].x, plus));
    SDL_FreeSurface(plus);
}

TEST_F(TextShaperTest, ALineIsNeverBrokenInsideATime) {
    const std::string text = "زمان باقی مانده تا قلب بعدی 00 : 09 : 17";
    // Measured at size 32, the size used for shaping below; another size would make the wrap width
    // meaningless.
    const int timeWidth = shaper_.MeasureLine("00 : 09 : 17", Style(32));
    // Narrow enough that the label and the time cannot share a line, wide enough for the time alone.
    const auto shaped = shaper_.Shape(text, Style(32, timeWidth + 4));
    bool found = false;
    for (const ShapedLine& line : shaped->Lines()) found = found || line.text == "00 : 09 : 17";
    EXPECT_TRUE(found) << "the time was split over lines";
}

TEST_F(TextShaperTest, WrappedLinesStayWithinTheWidthAndKeepEveryWord) {
    struct Case {
        const char* label;
        const char* text;
        int width;
        const char* joiner;  // how the lines' texts join back into the text
    };
    const Case cases[] = {
        {"Persian sentence with a number",
         "این یک جملهٔ بلند است که باید در چند خط نوشته شود و عدد 12345 را هم دارد", 300, " "},
        {"mixed words and digits", "امتیاز شما 250 از 1000 است و 3 قلب دارید", 220, " "},
        {"Latin sentence", "The quick brown fox jumps over the lazy dog", 200, " "},
        {"a word wider than the line is cut between letters", "سسسسسسسسسسسسسسسسسسسسسسسسسسسسسسسسسسسس", 120,
         ""},
        {"a long number is cut too", "12345678901234567890123456789012345", 100, ""},
    };
    for (const Case& c : cases) {
        const auto shaped = shaper_.Shape(c.text, Style(32, c.width));
        const auto& lines = shaped->Lines();
        EXPECT_GT(lines.size(), 1u) << c.label;
        std::string rejoined;
        for (size_t i = 0; i < lines.size(); ++i) {
            // The width is checked twice: as the line reports it and as its text measures alone.
            // Leading or trailing spaces left in a line's text would show up in the second.
            EXPECT_LE(lines[i].width, c.width) << c.label << " line " << i;
            EXPECT_LE(shaper_.MeasureLine(lines[i].text, Style(32)), c.width) << c.label << " line " << i;
            EXPECT_GE(lines[i].x, 0) << c.label;
            // A break at a space drops that space from both lines, so the joiner puts it back. A
            // break inside a word drops nothing, hence the empty joiner of the last two cases.
            rejoined += (i == 0 ? "" : c.joiner) + lines[i].text;
        }
        EXPECT_EQ(rejoined, c.text) << c.label;
        // The reported width is that of the wrap box, not of the longest line.
        EXPECT_EQ(shaped->Width(), c.width) << c.label;
    }
}

TEST_F(TextShaperTest, WrappingFillsLinesGreedily) {
    // Every line but the last is full: its next word would not have fitted on it.
    const std::string text = "یک دو سه چهار پنج شش هفت هشت نه ده یازده دوازده";
    const int width = 260;
    const auto shaped = shaper_.Shape(text, Style(32, width));
    const auto& lines = shaped->Lines();
    ASSERT_GT(lines.size(), 2u);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        // The first word of the following line. When that line is a single word, find returns npos
        // and substr takes all of it.
        const std::string next = lines[i + 1].text.substr(0, lines[i + 1].text.find(' '));
        EXPECT_GT(shaper_.MeasureLine(lines[i].text + " " + next, Style(32)), width) << "line " << i;
    }
}

TEST_F(TextShaperTest, LinesAlignWithinTheBox) {
    struct Case {
        TextAlign align;
        std::function<int(int lineWidth)> expectedX;
    };
    const int box = 400;
    const Case cases[] = {
        {TextAlign::Left, [](int) { return 0; }},
        {TextAlign::Center, [](int w) { return (box - w) / 2; }},
        {TextAlign::Right, [](int w) { return box - w; }},
    };
    for (const Case& c : cases) {
        const auto shaped = shaper_.Shape("سلام 12", Style(40, box, c.align));
        ASSERT_EQ(shaped->Lines().size(), 1u);
        const ShapedLine& line = shaped->Lines()[0];
        EXPECT_EQ(line.x, c.expectedX(line.width)) << static_cast<int>(c.align);
        ASSERT_NE(shaped->Surface(), nullptr);
        EXPECT_EQ(shaped->Surface()->w, box);
    }
}

TEST_F(TextShaperTest, NewlinesStartParagraphsOneLineApart) {
    const auto shaped = shaper_.Shape("خط اول\nخط دوم\n\nپایان", Style(32));
    const auto& lines = shaped->Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].text, "خط دوم");
    EXPECT_EQ(lines[2].text, "");
    EXPECT_EQ(lines[2].width, 0);
    // The empty paragraph still takes a full line, so the fourth line starts at three line
    // heights, not two.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].y, static_cast<int>(i) * shaped->LineHeight());
    EXPECT_GE(shaped->Height(), 3 * shaped->LineHeight());
}

TEST_F(TextShaperTest, EqualRequestsAreShapedOnce) {
    const auto first = shaper_.Shape("سکه‌ها: ۲۵۰", Style());
    const auto second = shaper_.Shape("سکه‌ها: ۲۵۰", Style());
    // The same object is handed back, not an equal copy. Holding first keeps its address from
    // being reused, so comparing pointers is meaningful here and below.
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(shaper_.CacheStats().hits, 1u);
    EXPECT_EQ(shaper_.CacheStats().misses, 1u);

    // Anything that changes the picture is a different request.
    TextStyle red = Style();
    red.colour = Palette::Error;
    TextStyle bold = Style();
    bold.face = FontFace::Bold;
    TextStyle narrow = Style();
    narrow.wrapWidth = 100;
    for (const TextStyle& other : {red, bold, narrow, Style(20)}) {
        EXPECT_NE(shaper_.Shape("سکه‌ها: ۲۵۰", other).get(), first.get());
    }
    EXPECT_NE(shaper_.Shape("سکه‌ها: ۲۵۱", Style()).get(), first.get());
    // One miss for the first request, four for the changed styles and one for the changed text.
    EXPECT_EQ(shaper_.CacheStats().misses, 6u);
}

TEST_F(TextShaperTest, TheCacheForgetsTheLeastRecentlyUsedText) {
    // Room for two texts, so the third distinct one must push another out.
    TextShaper small(fonts_, 2);
    const auto one = small.Shape("یک", Style());
    small.Shape("دو", Style());
    small.Shape("یک", Style());  // "دو" is now the oldest
    small.Shape("سه", Style());
    EXPECT_EQ(small.CacheStats().evictions, 1u);
    EXPECT_EQ(small.Shape("یک", Style()).get(), one.get());
    // The cache now holds the first and third texts. Asking for the second again has to be a miss,
    // and it pushes one of them out, which keeps the entry count at two.
    const size_t misses = small.CacheStats().misses;
    small.Shape("دو", Style());
    EXPECT_EQ(small.CacheStats().misses, misses + 1);
    EXPECT_EQ(small.CacheStats().entries, 2u);
}

TEST_F(TextShaperTest, NothingToDrawGivesNoPicture) {
    // Empty text, only spaces and only a line break: each gives a result object whose picture is
    // null, so callers test Surface() and not the result.
    for (const char* text : {"", "   ", "\n"}) {
        const auto shaped = shaper_.Shape(text, Style(32, 200));
        EXPECT_EQ(shaped->Surface(), nullptr) << '"' << text << '"';
    }
}

TEST(TextShaperFonts, AMissingFontIsLoggedAndDrawsNothing) {
    Engine::LogCapture log;
    FontLibrary fonts("/nonexistent/fonts");
    TextShaper shaper(fonts);
    const auto shaped = shaper.Shape("سلام", TextStyle{});
    EXPECT_EQ(shaped->Surface(), nullptr);
    EXPECT_TRUE(shaped->Lines().empty());
    shaper.Shape("دنیا", TextStyle{});
    // Two different texts were shaped, so the second could not come from the cache, yet the
    // failure to open the font is logged once.
    EXPECT_EQ(log.Count("cannot open font"), 1u);
}

}  // namespace
}  // namespace Render
