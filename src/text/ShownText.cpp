#include "text/ShownText.h"

#include "text/Utf8.h"

namespace Brenvo::Text {

namespace {

constexpr char32_t Zwj = 0x200D;
constexpr char32_t VariationSelector16 = 0xFE0F;
constexpr char32_t CancelTag = 0xE007F;

bool IsTag(char32_t c) { return c >= 0xE0020 && c <= 0xE007F; }
bool IsSkinTone(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }

}  // namespace

bool IsBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool IsInvisible(char32_t c) {
    if (c < 0x20) return c != '\t' && c != '\n';
    return (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x200B ||
           (c >= 0x2060 && c <= 0x2064) || (c >= 0x206A && c <= 0x206F) || c == 0x180E || c == 0xFEFF ||
           c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0;
}

bool IsEmoji(char32_t c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2300 && c <= 0x23FF) ||
           (c >= 0x2B00 && c <= 0x2BFF) || (c >= 0x2190 && c <= 0x21FF) || c == 0x00A9 || c == 0x00AE ||
           c == 0x203C || c == 0x2049 || c == 0x2122 || c == 0x2139 || c == 0x3030 || c == 0x303D ||
           c == 0x3297 || c == 0x3299;
}

std::string ShownText(std::string_view utf8) {
    const std::u32string in = Utf8ToUtf32(utf8);
    std::u32string out;
    out.reserve(in.size());
    // Whether the text kept so far ends inside an emoji sequence (a pictograph, perhaps with its
    // variation selector, skin tone or tags).
    bool inEmoji = false;
    for (size_t i = 0; i < in.size(); ++i) {
        const char32_t c = in[i];
        if (IsBidiControl(c) || IsInvisible(c)) continue;
        if (c == Zwj) {
            // Kept only between two parts of one emoji.
            const bool next = i + 1 < in.size() && IsEmoji(in[i + 1]);
            if (inEmoji && next) out.push_back(c);
            continue;
        }
        if (IsTag(c)) {
            // A tag sequence follows its pictograph (a regional flag) and ends with the cancel tag.
            if (!inEmoji) continue;
            size_t end = i;
            while (end < in.size() && IsTag(in[end]) && in[end] != CancelTag) ++end;
            if (end < in.size() && in[end] == CancelTag) {
                out.append(in, i, end + 1 - i);
                i = end;
            } else {
                i = end - 1;  // tags that never end are dropped
            }
            continue;
        }
        if (IsEmoji(c))
            inEmoji = true;
        else if (c != VariationSelector16 && !IsSkinTone(c))
            inEmoji = false;
        out.push_back(c);
    }
    return Utf32ToUtf8(out);
}

}  // namespace Brenvo::Text
