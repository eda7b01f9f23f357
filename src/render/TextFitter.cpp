#include "render/TextFitter.h"

#include <algorithm>
#include <cmath>

#include "engine/Ui.h"
#include "render/ShownDigits.h"

namespace Render {
namespace {

uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// Whether the shaped text sits inside the rectangle: no line wider than it, and no taller than it
// except for the empty space a font keeps below its lowest letters.
bool Fits(const ShapedText& shaped, int size, const SDL_Rect& rect) {
    int widest = 0;
    for (const ShapedLine& line : shaped.Lines()) widest = std::max(widest, line.width);
    if (widest > rect.w + 1) return false;
    const int lines = static_cast<int>(shaped.Lines().size());
    const int fontHeight = shaped.Height() - (lines - 1) * shaped.LineHeight();
    const int needed = shaped.Height() - fontHeight + std::min(fontHeight, static_cast<int>(size * 1.45f));
    return needed <= rect.h * 1.1f + 1;
}

// The text as drawn: `written` itself, or its copy with Persian digits kept in `converted`. Most screen
// texts need no copy, and this runs for every text on every frame.
const std::string& Shown(const std::string& written, const TextLook& look, std::string& converted) {
    if (look.asTyped || !ShowsPersianDigits(written)) return written;
    converted = WithPersianDigits(written);
    return converted;
}

}  // namespace

TextLook LookOf(const Engine::Text& text) {
    TextLook look;
    look.fontSize = text.fontSize;
    look.color = text.color;
    look.align = text.alignment == Engine::TextAlign::Left    ? 0
                 : text.alignment == Engine::TextAlign::Right ? 2
                                                              : 1;
    look.rtl = text.rtl;
    look.asTyped = text.asTyped;
    look.bold = text.bold;
    look.wrap = text.wrap;
    look.leadLetters = text.leadLetters;
    look.leadColor = text.leadColor;
    return look;
}

TextStyle TextFitter::StyleOf(const TextLook& look, int size, const SDL_Rect& rect) {
    TextStyle style;
    style.face = look.bold ? FontFace::Bold : FontFace::Regular;
    style.size = size;
    style.colour = {Byte(look.color.r), Byte(look.color.g), Byte(look.color.b), 255};
    style.align = look.align == 0 ? TextAlign::Left : look.align == 2 ? TextAlign::Right : TextAlign::Center;
    style.direction = look.rtl ? BaseDirection::Rtl : BaseDirection::Ltr;
    style.wrapWidth = look.wrap ? std::max(1, rect.w) : 0;
    style.leadLength = std::max(0, look.leadLetters);
    style.leadColour = {Byte(look.leadColor.r), Byte(look.leadColor.g), Byte(look.leadColor.b), 255};
    return style;
}

std::shared_ptr<const ShapedText> TextFitter::Layout(const std::string& written, const TextLook& look,
                                                     const SDL_Rect& rect, int size) {
    std::string converted;
    const std::string& text = Shown(written, look, converted);
    // A text that fits on one line gets a picture just its own size: far fewer pixels to blend each
    // frame than a picture as wide as its box.
    TextStyle style = StyleOf(look, size, rect);
    const int wrap = style.wrapWidth;
    style.wrapWidth = 0;
    std::shared_ptr<const ShapedText> line = shaper_.Shape(text, style);
    if (wrap == 0 || line->Width() <= wrap) return line;
    style.wrapWidth = wrap;
    return shaper_.Shape(text, style);
}

int TextFitter::FittedSize(const std::string& text, const TextLook& look, const SDL_Rect& rect, int size) {
    std::string key = text;
    key += look.asTyped ? '\x1e' : '\x1f';
    key += std::to_string(size) + ',' + std::to_string(rect.w) + ',' + std::to_string(rect.h) + ',' +
           (look.bold ? 'b' : 'r') + (look.wrap ? 'w' : 'n') + (look.rtl ? 'r' : 'l');
    if (const auto it = fitted_.find(key); it != fitted_.end()) return it->second;
    // Too long for its box: smaller, down to half the designed size, rather than cut or overlapping.
    const int smallest = std::max(1, size / 2);
    int s = size;
    while (true) {
        if (Fits(*Layout(text, look, rect, s), s, rect)) break;
        const int next = static_cast<int>(s * 0.92f);
        if (next < smallest || next == s) break;
        s = next;
    }
    if (fitted_.size() > 4096) fitted_.clear();
    fitted_.emplace(std::move(key), s);
    return s;
}

int TextFitter::LineWidth(const std::string& text, const TextLook& look, int size) {
    TextStyle style = StyleOf(look, size, {0, 0, 0, 0});
    style.wrapWidth = 0;
    std::string converted;
    return shaper_.MeasureLine(Shown(text, look, converted), style);
}

}  // namespace Render
