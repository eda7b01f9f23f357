#include "render/ShownDigits.h"

#include <algorithm>

namespace Render {

std::string WithPersianDigits(std::string_view text) {
    const auto latinLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (std::none_of(text.begin(), text.end(), digit) || std::any_of(text.begin(), text.end(), latinLetter)) {
        return std::string(text);
    }
    std::string shown;
    shown.reserve(text.size() * 2);
    for (const char c : text) {
        if (!digit(c)) {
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
