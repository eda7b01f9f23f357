#pragma once
// Bidirectional text: embedding levels of a paragraph (FriBidi) and the visual order of the runs of one
// line. SDL_ttf shapes one direction at a time, so mixed Persian, digits and Latin are drawn run by run
// in the order these functions give.
//
// Times and scores read left to right wherever they stand: a number run (see FindNumberRuns) is
// analysed as a left-to-right isolate, as if it stood between LRI and PDI. Plain bidi would lay
// "00 : 09 : 17" out as "17 : 09 : 00" in a Persian paragraph (the spaced colons are neutral and take
// the paragraph's direction) and "+4" as "4+". Every screen text gets this, so a countdown or score
// needs no mark of its own: write its digits in logical order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Render {

enum class BaseDirection { Rtl, Ltr };

// [start, start + length) of a paragraph's text.
struct TextSpan {
    size_t start = 0;
    size_t length = 0;

    bool Contains(size_t i) const { return i >= start && i < start + length; }
    bool operator==(const TextSpan&) const = default;
};

struct BidiParagraph {
    std::u32string text;
    std::vector<int8_t> levels;  // one embedding level per character; odd levels are right-to-left
    BaseDirection base = BaseDirection::Rtl;
    std::vector<TextSpan> numbers;  // the number runs laid out as left-to-right isolates, in order

    int BaseLevel() const { return base == BaseDirection::Rtl ? 1 : 0; }
    // Whether character `i` lies inside a number run (its spaces are no place to break a line).
    bool InNumber(size_t i) const;
};

// The number runs of `text`: digits (ASCII, Arabic-Indic or Persian) in groups joined by ":" with or
// without spaces around it ("00 : 09 : 17", "5:30"), with a "+" or "-" directly before the first digit
// when that sign starts the text or follows a space or bracket ("+4"). Only runs that plain bidi could
// turn around count: those with a join or a sign. A lone number such as "250" already reads left to
// right and is left to the ordinary rules.
std::vector<TextSpan> FindNumberRuns(std::u32string_view text);

// A run of equal level inside one line: [start, start + length) in logical (stored) order.
struct BidiRun {
    size_t start = 0;
    size_t length = 0;
    int level = 0;

    bool Rtl() const { return (level & 1) != 0; }
};

// One paragraph (no line breaks inside). An empty text gives an empty paragraph.
BidiParagraph AnalyseBidi(std::u32string text, BaseDirection base);

// The runs of the line [begin, end) of the paragraph, in visual order from left to right. Whitespace at
// the end of the line takes the paragraph's level (rule L1) and the runs are reordered by rule L2.
std::vector<BidiRun> VisualRuns(const BidiParagraph& paragraph, size_t begin, size_t end);

std::u32string Utf8ToUtf32(std::string_view utf8);
std::string Utf32ToUtf8(std::u32string_view utf32);

}  // namespace Render
