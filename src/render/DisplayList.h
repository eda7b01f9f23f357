#pragma once
// What one frame draws, as a list of drawing steps in window pixels, recorded while the scene tree is
// walked and played onto the renderer afterwards. Two frames' lists are compared step by step, so the
// frame cache can tell which parts of the screen changed and draw only those again.
//
// A step names its picture by what it shows (a sprite's name and size, a shaped text that the step keeps
// alive), never by an address that could be reused, so equal steps draw equal pixels.

#include <SDL_rect.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/Palette.h"

struct SDL_Renderer;

namespace Render {

class Painter;
class ShapedText;
class SpriteLibrary;

struct DrawStep {
    enum class Kind : uint8_t { Rect, RoundedRect, Sprite, Text };

    Kind kind = Kind::Rect;
    SDL_Rect rect{};               // where it goes
    std::optional<SDL_Rect> clip;  // the clip in force when it was recorded
    Colour colour;                 // fill, or the tint and fade of a picture
    int radius = 0;                // rounded rectangles
    std::string sprite;            // sprites: the name and the pixel size it was made at
    int spriteWidth = 0;
    int spriteHeight = 0;
    std::optional<SDL_Rect> source;  // sprites: the part of the picture drawn
    double angle = 0;                // sprites: degrees clockwise about the centre
    std::shared_ptr<const ShapedText> text;

    bool operator==(const DrawStep& other) const;
    // The pixels the step can touch: its rectangle (turned, when it is turned) within its clip.
    SDL_Rect Bounds() const;
};

class DisplayList {
public:
    // The clip for the steps recorded from now on (window pixels; none: the whole window).
    void SetClip(const std::optional<SDL_Rect>& clip) { clip_ = clip; }

    void FillRect(const SDL_Rect& rect, Colour colour);
    void FillRoundedRect(const SDL_Rect& rect, int radius, Colour colour);
    // The sprite rasterised at width x height, its part `source` (none: all) drawn into `rect`.
    void DrawSprite(const std::string& name, int width, int height, const std::optional<SDL_Rect>& source,
                    const SDL_Rect& rect, Colour tint, double angle);
    void DrawText(std::shared_ptr<const ShapedText> text, int x, int y, uint8_t alpha);

    const std::vector<DrawStep>& Steps() const { return steps_; }
    void Clear();
    void Swap(DisplayList& other) { steps_.swap(other.steps_); }

    // Plays the steps onto the renderer's current target. With `within`, only the steps that touch it are
    // played, clipped to it.
    void Play(Painter& painter, SpriteLibrary& sprites, SDL_Renderer* renderer,
              const std::optional<SDL_Rect>& within = std::nullopt) const;

private:
    std::vector<DrawStep> steps_;
    std::optional<SDL_Rect> clip_;
};

}  // namespace Render
