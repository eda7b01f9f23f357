// UTF-16 to UTF-8: every width of code point, pairs and unpaired surrogates, and appending after text
// already in the buffer (the word-list writer encodes straight into its output).
#include <gtest/gtest.h>

#include <string>

#include "engine/Strings.h"

namespace {

struct Case {
    const char* name;
    std::u16string utf16;
    std::string utf8;
};

const Case kCases[] = {
    {"Empty", u"", ""},
    {"Ascii", u"ab", "ab"},
    {"TwoBytes", u"\u0622\u0628", "\xD8\xA2\xD8\xA8"},
    {"ThreeBytes", u"\u200C\uFEFF", "\xE2\x80\x8C\xEF\xBB\xBF"},
    {"Pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
    {"LoneHigh", std::u16string(u"a") + char16_t(0xD800) + u"b",
     "a\xEF\xBF\xBD"
     "b"},
    {"LoneLowAtEnd", std::u16string(u"a") + char16_t(0xDC00), "a\xEF\xBF\xBD"},
    {"HighThenHigh", std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
     "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
};

TEST(StringsTest, Utf16ToUtf8AndAppendUtf8AgreeOnEveryCase) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Engine::Utf16ToUtf8(c.utf16), c.utf8);
        std::string out = "x";
        Engine::AppendUtf8(out, c.utf16);
        EXPECT_EQ(out, "x" + c.utf8);
    }
}

}  // namespace
