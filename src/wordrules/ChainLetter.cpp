/*
 * Finds the next start letter by working back from the end of the word: trailing ء are dropped
 * first, and what then stands last is either swapped for its hamza seat or returned as it is.
 */
#include "wordrules/ChainLetter.h"

namespace Brenvo::Rules {

namespace {

constexpr char16_t Hamza = u'\u0621';           // ء
constexpr char16_t AlefHamzaAbove = u'\u0623';  // أ
constexpr char16_t WawHamza = u'\u0624';        // ؤ
constexpr char16_t YehHamza = u'\u0626';        // ئ
constexpr char16_t Alef = u'\u0627';            // ا
constexpr char16_t Waw = u'\u0648';             // و
constexpr char16_t FarsiYeh = u'\u06CC';        // ی

}  // namespace

bool IsHamzaLetter(char16_t c) { return c == Hamza || c == AlefHamzaAbove || c == WawHamza || c == YehHamza; }

char16_t HandOnLetter(std::u16string_view word) {
    while (!word.empty() && word.back() == Hamza) word.remove_suffix(1);
    // Must come before back(), which is undefined on an empty view. A word ending in أ and then ء
    // gets past it and gives ا.
    if (word.empty()) return 0;
    switch (word.back()) {
        case AlefHamzaAbove:
            return Alef;
        case WawHamza:
            return Waw;
        case YehHamza:
            return FarsiYeh;
        default:
            return word.back();
    }
}

}  // namespace Brenvo::Rules
