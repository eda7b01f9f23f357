#pragma once
// Lays out and draws screen texts: Persian joined and right to left, mixed with digits and Latin in the
// right order, wrapped within a width by our own line breaking, aligned left, centre or right. Shaped
// texts are kept in a cache, so a text that does not change is shaped once.

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/BidiText.h"
#include "render/FontLibrary.h"
#include "render/Palette.h"

struct SDL_Surface;
struct SDL_Texture;
struct SDL_Renderer;

namespace Render {

enum class TextAlign { Left, Center, Right };

struct TextStyle {
    FontFace face = FontFace::Regular;
    int size = 32;  // pixels
    Colour colour = Palette::Text;
    TextAlign align = TextAlign::Right;
    BaseDirection direction = BaseDirection::Rtl;
    int wrapWidth = 0;         // pixels; 0 keeps every paragraph on one line
    float lineSpacing = 1.0f;  // times the font's line skip
    int leadLength = 0;        // the text's first characters (code points) drawn in `leadColour`
    Colour leadColour = Palette::Text;

    bool operator==(const TextStyle&) const = default;
};

// One run of equal direction on a line, at its place in the picture.
struct ShapedRun {
    int x = 0;
    int width = 0;
    std::string text;  // logical order
    bool rtl = false;
    size_t start = 0;  // where the run begins in its paragraph, in code points
};

struct ShapedLine {
    std::string text;  // the line's characters in logical order, without the spaces it was broken at
    int x = 0;         // left edge after alignment
    int y = 0;         // top
    int width = 0;
    std::vector<ShapedRun> runs;  // left to right
};

// The result of shaping: line layout and one picture of the whole text. The texture, made on first use,
// belongs to the renderer it was made for, so drop shaped texts before that renderer.
class ShapedText {
public:
    ShapedText() = default;
    ~ShapedText();
    ShapedText(const ShapedText&) = delete;
    ShapedText& operator=(const ShapedText&) = delete;

    int Width() const { return width_; }  // the wrap width when set, otherwise the widest line
    int Height() const { return height_; }
    int LineHeight() const { return lineHeight_; }
    const std::vector<ShapedLine>& Lines() const { return lines_; }

    SDL_Surface* Surface() const { return surface_; }  // nullptr for a text with nothing to draw
    SDL_Texture* Texture(SDL_Renderer* renderer) const;

private:
    friend class TextShaper;
    int width_ = 0;
    int height_ = 0;
    int lineHeight_ = 0;
    std::vector<ShapedLine> lines_;
    SDL_Surface* surface_ = nullptr;
    mutable SDL_Texture* texture_ = nullptr;
    mutable SDL_Renderer* textureOwner_ = nullptr;
};

class TextShaper {
public:
    explicit TextShaper(FontLibrary& fonts, size_t cacheCapacity = 512);
    ~TextShaper();
    TextShaper(const TextShaper&) = delete;
    TextShaper& operator=(const TextShaper&) = delete;

    // Shapes `text` (UTF-8; "\n" starts a new paragraph), or returns the cached result of an equal
    // request. Never null; a missing font gives an empty result.
    std::shared_ptr<const ShapedText> Shape(std::string_view text, const TextStyle& style);

    // Width in pixels of `text` on one line, without wrapping or caching.
    int MeasureLine(std::string_view text, const TextStyle& style);

    struct Stats {
        size_t hits = 0;
        size_t misses = 0;
        size_t evictions = 0;
        size_t entries = 0;
    };
    Stats CacheStats() const;
    void ClearCache();

private:
    struct Key {
        std::string text;
        TextStyle style;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    using Entry = std::pair<Key, std::shared_ptr<const ShapedText>>;

    std::shared_ptr<ShapedText> Layout(std::string_view text, const TextStyle& style);
    int RunWidth(TTF_Font* font, std::u32string_view text, bool rtl);
    int RangeWidth(TTF_Font* font, const BidiParagraph& paragraph, size_t begin, size_t end);

    FontLibrary& fonts_;
    size_t capacity_;
    std::list<Entry> lru_;  // most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
    Stats stats_;
};

}  // namespace Render
