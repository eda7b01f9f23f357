/*
 * Turns a paragraph into embedding levels, and a line of it into runs ordered from left to right.
 * AnalyseBidi comes first: it finds the number runs, wraps them in isolates for FriBidi and copies
 * the levels back onto the original characters. VisualRuns then works on that result for one
 * line's range. Positions are indices into UTF-32 text, one element per code point, while the two
 * converters go by way of the engine's UTF-16 functions.
 */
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
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string Utf32ToUtf8(std::u32string_view utf32) {
    std::u16string utf16;
    utf16.reserve(utf32.size());
    for (char32_t c : utf32) {
        // Surrogates and values above 0x10FFFF are not valid characters, so they are replaced
        // before the split into halves.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c >= 0x10000) {
            utf16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            utf16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            utf16.push_back(static_cast<char16_t>(c));
        }
    }
    std::string out;
    out.reserve(utf32.size() * 2);
    Engine::AppendUtf8(out, utf16);
    return out;
}

namespace {

bool IsDigit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9);
}
bool IsSpace(char32_t c) { return c == U' ' || c == 0x00A0 || c == 0x202F || c == 0x2009; }
bool IsSign(char32_t c) { return c == U'+' || c == U'-' || c == 0x2212; }
bool OpensRun(char32_t c) { return IsSpace(c) || c == U'(' || c == U'[' || c == U'\t'; }

constexpr char32_t kLri = 0x2066;
constexpr char32_t kPdi = 0x2069;

}  // namespace

bool BidiParagraph::InNumber(size_t i) const {
    return std::any_of(numbers.begin(), numbers.end(),
                       [i](const TextSpan& span) { return span.Contains(i); });
}

std::vector<TextSpan> FindNumberRuns(std::u32string_view text) {
    std::vector<TextSpan> runs;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        if (!IsDigit(text[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        // The sign counts only at the start of the text or after a space or opening bracket: in
        // "3-2" the "-" follows a digit, so the 2 stays unsigned.
        const bool signed_ =
            start > 0 && IsSign(text[start - 1]) && (start == 1 || OpensRun(text[start - 2]));
        if (signed_) --start;
        while (i < n && IsDigit(text[i])) ++i;
        size_t end = i;
        bool joined = false;
        // Further groups: optional spaces, a colon, optional spaces, digits.
        while (true) {
            // `j` looks ahead while `end` moves only after a complete group, so "5:30 :" ends
            // after the 30 and leaves the last colon out.
            size_t j = end;
            while (j < n && IsSpace(text[j])) ++j;
            if (j >= n || text[j] != U':') break;
            ++j;
            while (j < n && IsSpace(text[j])) ++j;
            if (j >= n || !IsDigit(text[j])) break;
            while (j < n && IsDigit(text[j])) ++j;
            end = j;
            joined = true;
        }
        // "00 : 09 : 17" gives {0, 12} and "+4" gives {0, 2}, while "250" gives nothing.
        if (joined || signed_) runs.push_back({start, end - start});
        i = end;
    }
    return runs;
}

BidiParagraph AnalyseBidi(std::u32string text, BaseDirection base) {
    BidiParagraph p;
    p.base = base;
    p.text = std::move(text);
    // Set before the early returns, so there is one level per character even if FriBidi fails.
    p.levels.assign(p.text.size(), static_cast<int8_t>(p.BaseLevel()));
    if (p.text.empty()) return p;
    p.numbers = FindNumberRuns(p.text);

    // FriBidi sees the text with an LRI before and a PDI after every number run; `where` maps each
    // character of the text to its place there.
    std::vector<FriBidiChar> chars;
    // For "+4" FriBidi gets LRI, "+", "4", PDI, and `where` is {1, 2}.
    std::vector<size_t> where;
    chars.reserve(p.text.size() + 2 * p.numbers.size());
    where.reserve(p.text.size());
    size_t next = 0;
    for (size_t i = 0; i < p.text.size(); ++i) {
        if (next < p.numbers.size() && i == p.numbers[next].start) chars.push_back(kLri);
        where.push_back(chars.size());
        chars.push_back(p.text[i]);
        // The runs are in order and do not overlap, so a single index is enough; it moves on only
        // once the PDI is written.
        if (next < p.numbers.size() && i + 1 == p.numbers[next].start + p.numbers[next].length) {
            chars.push_back(kPdi);
            ++next;
        }
    }

    const auto length = static_cast<FriBidiStrIndex>(chars.size());
    std::vector<FriBidiCharType> types(chars.size());
    std::vector<FriBidiBracketType> brackets(chars.size());
    std::vector<FriBidiLevel> levels(chars.size());
    fribidi_get_bidi_types(chars.data(), length, types.data());
    fribidi_get_bracket_types(chars.data(), length, types.data(), brackets.data());
    FriBidiParType direction = base == BaseDirection::Rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
                                            levels.data()) == 0) {
        return p;  // keep the base level everywhere: readable, if not perfectly ordered
    }
    // Reading through `where` skips the levels of the added marks, which have no place in the
    // text.
    for (size_t i = 0; i < p.text.size(); ++i) p.levels[i] = static_cast<int8_t>(levels[where[i]]);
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
        // Stops at the first other character from the end, so blanks inside the line keep their
        // levels.
        if (c != U' ' && c != U'\t' && c != 0x00A0 && c != 0x200C && c != 0x200F && c != 0x200E) break;
        levels[i] = paragraph.BaseLevel();
    }

    std::vector<BidiRun> runs;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (runs.empty() || runs.back().level != levels[i]) {
            // `start` counts from the paragraph's beginning, not the line's; the length starts at
            // 0 and grows below.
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
    // Makes an even level the next odd one: 0 becomes 1, 1 stays 1, 2 becomes 3. A line wholly at
    // level 0 or 2 is therefore not reversed.
    const int lowestOdd = lowest | 1;
    for (int level = highest; level >= lowestOdd; --level) {
        for (size_t i = 0; i < runs.size();) {
            if (runs[i].level < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < runs.size() && runs[j].level >= level) ++j;
            // Runs A, B, C at levels 1, 2, 1: the pass for level 2 turns B alone, which changes
            // nothing, and the pass for level 1 turns all three into C, B, A.
            std::reverse(runs.begin() + static_cast<long>(i), runs.begin() + static_cast<long>(j));
            i = j;
        }
    }
    return runs;
}

}  // namespace Render
