/*
 * Runs WithPersianDigits over a table of texts: Latin digits become Persian while signs, spaces
 * and separators stay, and one Latin letter anywhere leaves the whole text unchanged, as do empty
 * text and digits already Persian.
 */
#include <gtest/gtest.h>

#include "render/ShownDigits.h"

namespace {

TEST(ShownDigits, NumbersTurnPersianUnlessTheTextHasLatinLetters) {
    const struct {
        const char* written;
        const char* shown;
    } cases[] = {
        {"40", "۴۰"},
        {"+4", "+۴"},
        {"00 : 09 : 17", "۰۰ : ۰۹ : ۱۷"},
        {"سطح 3 از 12", "سطح ۳ از ۱۲"},
        {"450 سکه", "۴۵۰ سکه"},
        {"۴۰", "۴۰"},  // already Persian
        {"بدون عدد", "بدون عدد"},
        {"", ""},
        {"ali99", "ali99"},
        {"نسخه 1.2 build", "نسخه 1.2 build"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
    };
    for (const auto& c : cases) EXPECT_EQ(Render::WithPersianDigits(c.written), c.shown) << c.written;
}

}  // namespace
