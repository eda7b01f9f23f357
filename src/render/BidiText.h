#pragma once
// Bidirectional text: embedding levels of a paragraph (FriBidi) and the visual order of the runs of one
// line. SDL_ttf shapes one direction at a time, so mixed Persian, digits and Latin are drawn run by run
// in the order these functions give.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Render {

enum class BaseDirection { Rtl, Ltr };

struct BidiParagraph {
    std::u32string text;
    std::vector<int8_t> levels;  // one embedding level per character; odd levels are right-to-left
    BaseDirection base = BaseDirection::Rtl;

    int BaseLevel() const { return base == BaseDirection::Rtl ? 1 : 0; }
};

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
