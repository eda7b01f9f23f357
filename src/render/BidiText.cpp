#include "render/BidiText.h"

#include <fribidi.h>

#include <algorithm>

#include "engine/Strings.h"

namespace Render {

std::u32string Utf8ToUtf32(std::string_view utf8) {
    // The engine's converter already replaces broken bytes; only surrogate pairs remain to join.
    const std::u16string utf16 = Engine::Utf8ToUtf16(utf8);
    std::u32string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string Utf32ToUtf8(std::u32string_view utf32) {
    std::string out;
    out.reserve(utf32.size() * 2);
    for (char32_t c : utf32) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

BidiParagraph AnalyseBidi(std::u32string text, BaseDirection base) {
    BidiParagraph p;
    p.base = base;
    p.text = std::move(text);
    const auto length = static_cast<FriBidiStrIndex>(p.text.size());
    p.levels.assign(p.text.size(), static_cast<int8_t>(p.BaseLevel()));
    if (length == 0) return p;

    std::vector<FriBidiChar> chars(p.text.begin(), p.text.end());
    std::vector<FriBidiCharType> types(p.text.size());
    std::vector<FriBidiBracketType> brackets(p.text.size());
    std::vector<FriBidiLevel> levels(p.text.size());
    fribidi_get_bidi_types(chars.data(), length, types.data());
    fribidi_get_bracket_types(chars.data(), length, types.data(), brackets.data());
    FriBidiParType direction = base == BaseDirection::Rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction, levels.data()) == 0) {
        return p;  // keep the base level everywhere: readable, if not perfectly ordered
    }
    std::transform(levels.begin(), levels.end(), p.levels.begin(), [](FriBidiLevel l) { return static_cast<int8_t>(l); });
    return p;
}

std::vector<BidiRun> VisualRuns(const BidiParagraph& paragraph, size_t begin, size_t end) {
    end = std::min(end, paragraph.text.size());
    if (begin >= end) return {};
    std::vector<int> levels(paragraph.levels.begin() + static_cast<long>(begin),
                            paragraph.levels.begin() + static_cast<long>(end));
    // L1: trailing whitespace and tabs go back to the paragraph level.
    for (size_t i = levels.size(); i-- > 0;) {
        const char32_t c = paragraph.text[begin + i];
        if (c != U' ' && c != U'\t' && c != 0x00A0 && c != 0x200C && c != 0x200F && c != 0x200E) break;
        levels[i] = paragraph.BaseLevel();
    }

    std::vector<BidiRun> runs;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (runs.empty() || runs.back().level != levels[i]) {
            runs.push_back({begin + i, 0, levels[i]});
        }
        ++runs.back().length;
    }

    // L2: from the highest level down to the lowest odd level, reverse every sequence of runs at that
    // level or higher. The characters inside a run are reversed by the shaper, which lays out an odd run
    // right to left.
    int highest = 0;
    int lowest = 1000;
    for (const BidiRun& r : runs) {
        highest = std::max(highest, r.level);
        lowest = std::min(lowest, r.level);
    }
    const int lowestOdd = lowest | 1;
    for (int level = highest; level >= lowestOdd; --level) {
        for (size_t i = 0; i < runs.size();) {
            if (runs[i].level < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < runs.size() && runs[j].level >= level) ++j;
            std::reverse(runs.begin() + static_cast<long>(i), runs.begin() + static_cast<long>(j));
            i = j;
        }
    }
    return runs;
}

}  // namespace Render
