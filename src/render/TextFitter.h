#pragma once
// How a screen text is laid out in its box: its look taken from the Text component, the shaping style at
// a pixel size, and the size it is drawn at: smaller than designed, down to half, when it would not fit.

#include <SDL_rect.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "engine/Math.h"
#include "render/TextShaper.h"

namespace Engine {
class Text;
}

namespace Render {

struct TextLook {
    int fontSize = 36;
    Engine::Color color{0.1f, 0.1f, 0.1f, 1};
    int align = 1;  // 0 left, 1 centre, 2 right
    bool rtl = true;
    bool asTyped = false;  // keeps its digits; other texts are drawn with Persian ones
    bool bold = false;
    bool wrap = true;
    int leadLetters = 0;
    Engine::Color leadColor{0.1f, 0.1f, 0.1f, 1};
};

TextLook LookOf(const Engine::Text& text);

class TextFitter {
public:
    explicit TextFitter(TextShaper& shaper) : shaper_(shaper) {}

    // The shaping style of `look` at `size` pixels, wrapping within the rectangle's width when it wraps.
    static TextStyle StyleOf(const TextLook& look, int size, const SDL_Rect& rect);
    // The shaped text at `size`: one line when it fits on one, so its picture is just its own size.
    std::shared_ptr<const ShapedText> Layout(const std::string& text, const TextLook& look,
                                             const SDL_Rect& rect, int size);
    // The largest size from `size` down to half of it at which the text fits the rectangle.
    int FittedSize(const std::string& text, const TextLook& look, const SDL_Rect& rect, int size);
    // Width in pixels of the text on one line at `size`.
    int LineWidth(const std::string& text, const TextLook& look, int size);

private:
    TextShaper& shaper_;
    std::unordered_map<std::string, int> fitted_;
};

}  // namespace Render
