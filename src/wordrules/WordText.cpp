/*
 * Trims and scans words one 16-bit unit at a time; Trim returns a view into the caller's text,
 * which must outlive it.
 */
#include "wordrules/WordText.h"

#include <algorithm>

namespace Brenvo::Rules {

bool IsWhiteSpace(char16_t c) {
    if (c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0) return true;
    // Persian letters such as ا (0x0627) leave here, before the rarer spaces are compared.
    if (c < 0x1680) return false;
    return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::u16string_view Trim(std::u16string_view word) {
    size_t begin = 0, end = word.size();
    while (begin < end && IsWhiteSpace(word[begin])) ++begin;
    while (end > begin && IsWhiteSpace(word[end - 1])) --end;
    // For all-white text begin has reached end, so this gives an empty view.
    return word.substr(begin, end - begin);
}

bool ContainsAny(std::u16string_view word, const std::vector<char16_t>& letters) {
    for (char16_t c : word)
        if (std::find(letters.begin(), letters.end(), c) != letters.end()) return true;
    return false;
}

}  // namespace Brenvo::Rules
