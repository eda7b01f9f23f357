/*
 * Tests a string byte by byte for digits and Latin letters, and rewrites the digits only when that
 * test passes.
 */
#include "render/ShownDigits.h"

#include <algorithm>

namespace Render {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ShowsPersianDigits(std::string_view text) {
    // Only ASCII letters count: an accented one such as "é" does not stop the conversion.
    const auto latinLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return std::any_of(text.begin(), text.end(), Digit) &&
           std::none_of(text.begin(), text.end(), latinLetter);
}

std::string WithPersianDigits(std::string_view text) {
    if (!ShowsPersianDigits(text)) return std::string(text);
    std::string shown;
    // A digit grows from one byte to two, so twice the length is the upper bound.
    shown.reserve(text.size() * 2);
    for (const char c : text) {
        // Bytes of multi-byte UTF-8 characters are all above 0x7F, so they never match and are
        // copied intact.
        if (!Digit(c)) {
            shown += c;
            continue;
        }
        // U+06F0 + d, in UTF-8: DB B0..B9.
        shown += '\xDB';
        shown += static_cast<char>(0xB0 + (c - '0'));
    }
    return shown;
}

}  // namespace Render
