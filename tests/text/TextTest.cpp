// The shared text library: UTF-8 read as the Unicode standard recommends, and what another player may
// be shown of a text.

#include <gtest/gtest.h>

#include "text/ShownText.h"
#include "text/Utf8.h"

namespace Brenvo::Text {
namespace {

TEST(Utf8, IllFormedSequencesAndTheirReplacements) {
    struct Case {
        const char* bytes;
        bool valid;
        std::u16string read;  // lenient
    };
    const Case cases[] = {
        {"سلام", true, u"سلام"},
        {"\xF0\x9F\x98\x80", true, u"\U0001F600"},
        {"\x80", false, u"\uFFFD"},
        {"\xC0\xAF", false, u"\uFFFD\uFFFD"},                      // overlong: each byte alone
        {"\xE0\x80\x80", false, u"\uFFFD\uFFFD\uFFFD"},            // overlong
        {"\xED\xA0\x80", false, u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xF4\x90\x80\x80", false, u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xE2\x80", false, u"\uFFFD"},                            // cut short: one replacement
        {"a\xF0\x9F\x98", false, u"a\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
        EXPECT_EQ(Utf8ToUtf16(c.bytes), c.read);
        std::u32string strict;
        EXPECT_EQ(DecodeUtf8(c.bytes, strict), c.valid);
        bool changed = false;
        const std::string clean = ReplaceInvalidUtf8(c.bytes, changed);
        EXPECT_EQ(changed, !c.valid);
        EXPECT_TRUE(IsValidUtf8(clean));
        EXPECT_EQ(Utf8ToUtf16(clean), c.read);
    }
    EXPECT_EQ(Utf8Length("سلام"), 4u);
    EXPECT_EQ(Utf8Length("a\xE2\x80"
                         "b"),
              3u)
        << "a cut sequence counts once";
    EXPECT_EQ(Utf16ToUtf8(u"a\xD800"), "a\xEF\xBF\xBD") << "an unpaired surrogate is written as U+FFFD";
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(ShownText, KeepsWhatAnotherPlayerMaySee) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const std::string scotland = "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F";
    struct Case {
        std::string in, shown;
    };
    const Case cases[] = {
        {"می\u200Cروم", "می\u200Cروم"},                // ZWNJ stays
        {"\u202Eabc\u202C", "abc"},                    // bidi overrides go
        {"a\u2066b\u2069\u200Ec\u200F\u061C", "abc"},  // isolates and marks too
        {family, family},                              // ZWJ inside an emoji sequence
        {"\U0001F44D\U0001F3FD\u200D\U0001F680", "\U0001F44D\U0001F3FD\u200D\U0001F680"},
        {"ب\u200Dب", "بب"},                                // ZWJ between letters goes
        {"\U0001F600\u200D", "\U0001F600"},                // ... and at the end of an emoji
        {scotland, scotland},                              // a tag sequence after its flag
        {"a\U000E0067\U000E007F", "a"},                    // tags elsewhere go
        {"\U0001F3F4\U000E0067\U000E0062", "\U0001F3F4"},  // unfinished tags go
        // What passes for nothing at all: separators, C1 controls, zero-width and filler characters.
        {"a\u2028b\u2029c", "abc"},
        {"a\u0085b\u009Bc\u007F", "abc"},
        {"\u200Bali\uFEFF", "ali"},
        {"\u3164", ""},
        {"\u3164\uFFA0\u115F\u1160", ""},
        {"a\u2060b\u2064c\u206Ad\u180Ee", "abcde"},
        {"a\x01"
         "b\rc",
         "abc"},                 // C0 controls go ...
        {"a\tb\nc", "a\tb\nc"},  // ... but the tab and the line break
        {"\u202Eevil\u200E", "evil"},
        {"\u200F\u061C\u200Eعلی\u200Cرضا", "علی\u200Cرضا"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShownText(c.in), c.shown) << c.in;
}

}  // namespace
}  // namespace Brenvo::Text
