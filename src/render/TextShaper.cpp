/*
 * Turns a UTF-8 text and a style into placed lines of directional runs and one ARGB picture. Shape
 * looks in a least-recently-used cache first and calls Layout on a miss; Layout splits paragraphs,
 * orders runs by direction, wraps by measured width, then aligns and draws. Wrapping and drawing
 * both measure through RunWidth, so a line takes the width it was broken for. Fonts carry their
 * script and direction as state, which has to be set again before each measure or render. The
 * picture stays in memory and becomes a texture when a renderer first asks for it.
 */
#include "render/TextShaper.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/Log.h"

namespace Render {
namespace {

// A no-break space is left out on purpose, so words joined by one stay on the same line.
bool IsBreakSpace(char32_t c) { return c == U' ' || c == U'\t'; }

// Holds for runs with no visible glyph: spaces, the no-break space, joiners and direction marks.
// Layout still counts their width but skips rendering them. An empty view counts as blank.
bool IsBlank(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(), [](char32_t c) {
        return c == U' ' || c == U'\t' || c == 0x00A0 || c == 0x200C || c == 0x200D || c == 0x200E ||
               c == 0x200F;
    });
}

// Marks that sit on the letter before them; a forced break never separates them from it.
bool IsAttached(char32_t c) {
    return (c >= 0x064B && c <= 0x065F) || c == 0x0670 || c == 0x200C || c == 0x200D ||
           (c >= 0x0300 && c <= 0x036F) || (c >= 0xFE00 && c <= 0xFE0F);
}

// The result has at least one paragraph, and a trailing break adds an empty one: "a\n" gives "a"
// and "". The "\r" of a "\r\n" pair is skipped, so the pair makes one break and not two.
std::vector<std::u32string> SplitParagraphs(const std::u32string& text) {
    std::vector<std::u32string> paragraphs(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
        if (c == U'\n' || c == U'\r' || c == 0x2029) {
            paragraphs.emplace_back();
        } else {
            paragraphs.back().push_back(c);
        }
    }
    return paragraphs;
}

SDL_Color ToSdl(Colour c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

// SDL frees a renderer's textures along with the renderer, so the handle is valid here only while
// that renderer still lives.
ShapedText::~ShapedText() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (surface_ != nullptr) SDL_FreeSurface(surface_);
}

// The texture is kept for one renderer at a time; asking with another destroys the old one and
// uploads again. After a failed upload texture_ is null, so the next call retries.
SDL_Texture* ShapedText::Texture(SDL_Renderer* renderer) const {
    if (surface_ == nullptr || renderer == nullptr) return nullptr;
    if (texture_ != nullptr && textureOwner_ == renderer) return texture_;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTextureFromSurface(renderer, surface_);
    textureOwner_ = renderer;
    if (texture_ != nullptr) SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    return texture_;
}

// Equal keys must hash alike, so this may use only fields that take part in Key's equality.
// Colours are packed a byte per channel: (1, 2, 3, 4) becomes 0x01020304.
size_t TextShaper::KeyHash::operator()(const Key& key) const {
    size_t h = std::hash<std::string>()(key.text);
    const TextStyle& s = key.style;
    const size_t parts[] = {
        static_cast<size_t>(s.face),
        static_cast<size_t>(s.size),
        (size_t{s.colour.r} << 24) | (size_t{s.colour.g} << 16) | (size_t{s.colour.b} << 8) | s.colour.a,
        static_cast<size_t>(s.align),
        static_cast<size_t>(s.direction),
        static_cast<size_t>(s.wrapWidth),
        std::hash<float>()(s.lineSpacing),
        static_cast<size_t>(s.leadLength),
        (size_t{s.leadColour.r} << 24) | (size_t{s.leadColour.g} << 16) | (size_t{s.leadColour.b} << 8) |
            s.leadColour.a};
    for (size_t p : parts) h ^= p + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

// A capacity of 0 is raised to 1, so the entry Shape has just added survives its own eviction
// loop.
TextShaper::TextShaper(FontLibrary& fonts, size_t cacheCapacity)
    : fonts_(fonts), capacity_(std::max<size_t>(1, cacheCapacity)) {}

TextShaper::~TextShaper() = default;

TextShaper::Stats TextShaper::CacheStats() const {
    Stats s = stats_;
    s.entries = lru_.size();
    return s;
}

// Texts that callers still hold live on through their shared pointers, and the hit, miss and
// eviction counters keep their values.
void TextShaper::ClearCache() {
    index_.clear();
    lru_.clear();
}

std::shared_ptr<const ShapedText> TextShaper::Shape(std::string_view text, const TextStyle& style) {
    Key key{std::string(text), style};
    if (const auto it = index_.find(key); it != index_.end()) {
        ++stats_.hits;
        // Splicing moves the list node without copying it, so the iterator stored in index_ stays
        // valid.
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->second;
    }
    ++stats_.misses;
    std::shared_ptr<const ShapedText> shaped = Layout(text, style);
    // The key is stored in both containers: the list's copy lets eviction find the index entry.
    // The list node must exist first, as the index stores its iterator.
    lru_.emplace_front(key, shaped);
    index_.emplace(std::move(key), lru_.begin());
    while (lru_.size() > capacity_) {
        // The index entry goes first, because the key used to find it lives in the list node that
        // is popped next.
        index_.erase(lru_.back().first);
        lru_.pop_back();
        ++stats_.evictions;
    }
    return shaped;
}

int TextShaper::RunWidth(TTF_Font* font, std::u32string_view text, bool rtl) {
    if (text.empty()) return 0;
    // Script and direction are per font and sticky, so every measure and render sets both.
    TTF_SetFontScriptName(font, rtl ? "Arab" : "Latn");
    TTF_SetFontDirection(font, rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
    int w = 0;
    int h = 0;
    if (TTF_SizeUTF8(font, Utf32ToUtf8(text).c_str(), &w, &h) != 0) return 0;
    return w;
}

// Runs are measured separately and summed, just as Layout places them side by side. Direction
// changes inside the range therefore count the same here as in the picture.
int TextShaper::RangeWidth(TTF_Font* font, const BidiParagraph& paragraph, size_t begin, size_t end) {
    int width = 0;
    for (const BidiRun& run : VisualRuns(paragraph, begin, end)) {
        width += RunWidth(font, std::u32string_view(paragraph.text).substr(run.start, run.length), run.Rtl());
    }
    return width;
}

// The text is taken as one paragraph: line breaks are not split here as they are in Layout.
int TextShaper::MeasureLine(std::string_view text, const TextStyle& style) {
    TTF_Font* font = fonts_.Get(style.face, style.size);
    if (font == nullptr) return 0;
    const BidiParagraph paragraph = AnalyseBidi(Utf8ToUtf32(text), style.direction);
    return RangeWidth(font, paragraph, 0, paragraph.text.size());
}

std::shared_ptr<ShapedText> TextShaper::Layout(std::string_view text, const TextStyle& style) {
    auto shaped = std::make_shared<ShapedText>();
    TTF_Font* font = fonts_.Get(style.face, style.size);
    // A missing font or empty text gives a result with no lines, zero size and no surface.
    if (font == nullptr || text.empty()) return shaped;

    const int maxWidth = style.wrapWidth;
    const auto fits = [&](const BidiParagraph& p, size_t begin, size_t end) {
        return RangeWidth(font, p, begin, end) <= maxWidth;
    };

    // Holds a paragraph's index and not a pointer, since the vector of paragraphs may move its
    // elements as it grows.
    struct LineSpan {
        size_t paragraph;
        size_t begin;
        size_t end;
    };
    std::vector<BidiParagraph> paragraphs;
    std::vector<LineSpan> spans;
    for (std::u32string& textOfParagraph : SplitParagraphs(Utf8ToUtf32(text))) {
        paragraphs.push_back(AnalyseBidi(std::move(textOfParagraph), style.direction));
        const BidiParagraph& p = paragraphs.back();
        const size_t index = paragraphs.size() - 1;
        const size_t n = p.text.size();
        if (maxWidth <= 0) {
            spans.push_back({index, 0, n});
            continue;
        }
        // Greedy filling in logical order, breaking at spaces but not inside a time or score; a word wider
        // than the line is cut between letters. Each candidate is measured whole, so joins and kerning
        // inside the line are counted.
        const auto breaksAt = [&p](size_t i) { return IsBreakSpace(p.text[i]) && !p.InNumber(i); };
        // The current line is [lineStart, lineEnd) and pos is where the search for the next word
        // begins. Spaces after lineEnd join the line only when a further word fits.
        size_t lineStart = 0;
        size_t lineEnd = 0;
        size_t pos = 0;
        while (pos < n) {
            size_t wordStart = pos;
            while (wordStart < n && breaksAt(wordStart)) ++wordStart;
            if (wordStart == n) break;
            size_t wordEnd = wordStart;
            while (wordEnd < n && !breaksAt(wordEnd)) ++wordEnd;

            if (fits(p, lineStart, wordEnd)) {
                lineEnd = wordEnd;
                pos = wordEnd;
            } else if (lineEnd > lineStart) {
                // The line closes before the word that did not fit, and the next starts at that
                // word, dropping the spaces between. With width 100, "aa bb" at 70 and "aa bb cc"
                // at 105, the lines are "aa bb" and "cc".
                spans.push_back({index, lineStart, lineEnd});
                lineStart = lineEnd = pos = wordStart;
            } else {
                // At least one letter with its marks is taken even if it is too wide, or the loop
                // would never advance in a very narrow box.
                size_t cut = wordStart + 1;
                while (cut < n && IsAttached(p.text[cut])) ++cut;
                for (size_t next = cut + 1; next <= wordEnd; ++next) {
                    if (next < wordEnd && IsAttached(p.text[next])) continue;
                    if (!fits(p, lineStart, next)) break;
                    cut = next;
                }
                spans.push_back({index, lineStart, cut});
                lineStart = lineEnd = pos = cut;
            }
        }
        // An empty paragraph still gets a span, so "a\n\nb" keeps its blank middle line. Nothing
        // is added when a cut has already used up the paragraph.
        if (lineEnd > lineStart || spans.empty() || spans.back().paragraph != index) {
            spans.push_back({index, lineStart, lineEnd});
        }
    }

    const int lineHeight =
        std::max(1, static_cast<int>(std::lround(TTF_FontLineSkip(font) * style.lineSpacing)));
    int widest = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        const LineSpan& span = spans[i];
        const BidiParagraph& p = paragraphs[span.paragraph];
        ShapedLine line;
        line.text = Utf32ToUtf8(std::u32string_view(p.text).substr(span.begin, span.end - span.begin));
        line.y = static_cast<int>(i) * lineHeight;
        for (const BidiRun& run : VisualRuns(p, span.begin, span.end)) {
            const std::u32string_view runText = std::u32string_view(p.text).substr(run.start, run.length);
            ShapedRun shapedRun;
            // Runs come in visual order, so the width so far is the left edge of the next one.
            shapedRun.x = line.width;
            shapedRun.width = RunWidth(font, runText, run.Rtl());
            shapedRun.text = Utf32ToUtf8(runText);
            shapedRun.rtl = run.Rtl();
            shapedRun.start = run.start;
            line.width += shapedRun.width;
            line.runs.push_back(std::move(shapedRun));
        }
        widest = std::max(widest, line.width);
        shaped->lines_.push_back(std::move(line));
    }

    shaped->lineHeight_ = lineHeight;
    shaped->width_ = std::max(widest, maxWidth);
    // The last line needs the font's full height and not the line step: 3 lines at a step of 40
    // with a font height of 38 make 118.
    shaped->height_ = (static_cast<int>(spans.size()) - 1) * lineHeight + TTF_FontHeight(font);
    for (ShapedLine& line : shaped->lines_) {
        switch (style.align) {
            case TextAlign::Left:
                line.x = 0;
                break;
            case TextAlign::Center:
                // In a width of 300, a line of 120 starts at 90 when centred and at 180 when
                // aligned right.
                line.x = (shaped->width_ - line.width) / 2;
                break;
            case TextAlign::Right:
                line.x = shaped->width_ - line.width;
                break;
        }
    }
    if (widest == 0) return shaped;

    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, shaped->width_, shaped->height_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        Engine::Log::Warning(std::string("[Render] text surface: ") + SDL_GetError());
        return shaped;
    }
    // Transparent pixels carry the text colour, so filtered scaling does not blend dark fringes
    // into the letter edges.
    SDL_FillRect(surface, nullptr,
                 SDL_MapRGBA(surface->format, style.colour.r, style.colour.g, style.colour.b, 0));
    const SDL_Color colour = ToSdl(style.colour);
    const size_t lead = static_cast<size_t>(style.leadLength);
    for (size_t l = 0; l < shaped->lines_.size(); ++l) {
        const ShapedLine& line = shaped->lines_[l];
        // The lead characters are the first of the first paragraph, so only its first line holds them.
        const bool firstLine = l == 0 && spans[0].begin == 0;
        for (const ShapedRun& run : line.runs) {
            const std::u32string runText = Utf8ToUtf32(run.text);
            if (IsBlank(runText)) continue;
            TTF_SetFontScriptName(font, run.rtl ? "Arab" : "Latn");
            TTF_SetFontDirection(font, run.rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
            // Counts this run's characters in the lead: with a lead of 3, a run starting at 2 has
            // one. A run wholly inside the lead is drawn once, directly in the lead colour.
            const size_t leadHere =
                firstLine && run.start < lead ? std::min(lead - run.start, runText.size()) : 0;
            SDL_Surface* piece = TTF_RenderUTF8_Blended(
                font, run.text.c_str(), leadHere == runText.size() ? ToSdl(style.leadColour) : colour);
            if (piece == nullptr) continue;
            // Runs sit side by side without overlapping, so a plain copy keeps the glyphs' own alpha.
            SDL_SetSurfaceBlendMode(piece, SDL_BLENDMODE_NONE);
            SDL_Rect at{line.x + run.x, line.y, piece->w, piece->h};
            SDL_BlitSurface(piece, nullptr, surface, &at);
            SDL_FreeSurface(piece);
            if (leadHere == 0 || leadHere == runText.size()) continue;
            // Part of the run in the lead colour: the same letters drawn again in it, copied over the
            // width they take (joined letters keep their shapes, as the run is shaped whole both times).
            SDL_Surface* marked = TTF_RenderUTF8_Blended(font, run.text.c_str(), ToSdl(style.leadColour));
            if (marked == nullptr) continue;
            SDL_SetSurfaceBlendMode(marked, SDL_BLENDMODE_NONE);
            const int rest = RunWidth(font, std::u32string_view(runText).substr(leadHere), run.rtl);
            // The lead's width is the whole run less the rest: 100 wide with a rest of 70 gives
            // 30, copied from x 70 in a right-to-left run. The clamp keeps it inside the picture
            // if the separately shaped rest measures differently.
            const int width = std::clamp(marked->w - rest, 0, marked->w);
            // Logical order starts at the right of a right-to-left run and at the left of the others.
            const int from = run.rtl ? marked->w - width : 0;
            SDL_Rect source{from, 0, width, marked->h};
            SDL_Rect over{line.x + run.x + from, line.y, width, marked->h};
            SDL_BlitSurface(marked, &source, surface, &over);
            SDL_FreeSurface(marked);
        }
    }
    // ShapedText owns the surface from here and frees it in its destructor.
    shaped->surface_ = surface;
    return shaped;
}

}  // namespace Render
