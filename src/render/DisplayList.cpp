/*
 * Records drawing calls as a flat list of steps and later replays them on an SDL renderer. The
 * recording methods drop empty shapes and stamp the clip currently set onto the step they append,
 * so SetClip has to come before the calls it should affect. Play walks the steps in recorded
 * order, which decides what covers what, and hands them to the Painter. Step equality and Bounds
 * let a caller compare two lists and replay just one area.
 */
#include "render/DisplayList.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "render/Painter.h"
#include "render/SpriteLibrary.h"
#include "render/TextShaper.h"

namespace Render {
namespace {

bool Same(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Two absent rectangles are equal. The has_value test comes first, so b is read only when both
// hold a value.
bool Same(const std::optional<SDL_Rect>& a, const std::optional<SDL_Rect>& b) {
    return a.has_value() == b.has_value() && (!a || Same(*a, *b));
}

// Without overlap the result has zero width and height at the corner of a, which later
// intersection tests treat as touching nothing.
SDL_Rect Intersection(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out{};
    if (!SDL_IntersectRect(&a, &b, &out)) return {a.x, a.y, 0, 0};
    return out;
}

}  // namespace

// Text is compared by pointer, so two separately shaped objects with the same words differ and
// merely cause a redraw.
bool DrawStep::operator==(const DrawStep& other) const {
    return kind == other.kind && Same(rect, other.rect) && Same(clip, other.clip) && colour == other.colour &&
           radius == other.radius && spriteWidth == other.spriteWidth && spriteHeight == other.spriteHeight &&
           Same(source, other.source) && angle == other.angle && text == other.text && sprite == other.sprite;
}

SDL_Rect DrawStep::Bounds() const {
    SDL_Rect bounds = rect;
    // The square around the circle covers whatever the angle is. A 30 x 40 rectangle has a
    // diagonal of 50, so half is 25 + 1 = 26 and the box is 52 x 52; the extra pixel absorbs the
    // rounding of the integer centre.
    if (angle != 0) {
        // A turned picture stays within the circle around its rectangle.
        const int half = static_cast<int>(std::ceil(std::hypot(rect.w, rect.h) / 2)) + 1;
        const int cx = rect.x + rect.w / 2;
        const int cy = rect.y + rect.h / 2;
        bounds = {cx - half, cy - half, 2 * half, 2 * half};
    }
    return clip ? Intersection(bounds, *clip) : bounds;
}

// The clip goes too, so the next recording starts unclipped.
void DisplayList::Clear() {
    steps_.clear();
    clip_.reset();
}

void DisplayList::FillRect(const SDL_Rect& rect, Colour colour) { FillRoundedRect(rect, 0, colour); }

void DisplayList::FillRoundedRect(const SDL_Rect& rect, int radius, Colour colour) {
    if (rect.w <= 0 || rect.h <= 0) return;
    DrawStep& step = steps_.emplace_back();
    step.kind = radius > 0 ? DrawStep::Kind::RoundedRect : DrawStep::Kind::Rect;
    step.rect = rect;
    step.clip = clip_;
    step.colour = colour;
    step.radius = std::max(0, radius);
}

void DisplayList::DrawSprite(const std::string& name, int width, int height,
                             const std::optional<SDL_Rect>& source, const SDL_Rect& rect, Colour tint,
                             double angle) {
    if (rect.w <= 0 || rect.h <= 0) return;
    DrawStep& step = steps_.emplace_back();
    step.kind = DrawStep::Kind::Sprite;
    step.rect = rect;
    step.clip = clip_;
    step.colour = tint;
    step.sprite = name;
    step.spriteWidth = width;
    step.spriteHeight = height;
    step.source = source;
    step.angle = angle;
}

void DisplayList::DrawText(std::shared_ptr<const ShapedText> text, int x, int y, uint8_t alpha) {
    // Play dereferences the text without a check, so a missing one must never become a step.
    if (!text || text->Surface() == nullptr) return;
    DrawStep& step = steps_.emplace_back();
    step.kind = DrawStep::Kind::Text;
    step.rect = {x, y, text->Width(), text->Height()};
    step.clip = clip_;
    step.colour = Colour{255, 255, 255, alpha};
    step.text = std::move(text);
}

void DisplayList::Play(Painter& painter, SpriteLibrary& sprites, SDL_Renderer* renderer,
                       const std::optional<SDL_Rect>& within) const {
    std::optional<SDL_Rect> applied;
    // The renderer's clip is unknown at the start. The flag forces the first call even when the
    // step has no clip and so equals the empty `applied`.
    bool first = true;
    for (const DrawStep& step : steps_) {
        std::optional<SDL_Rect> clip = step.clip;
        if (within) {
            SDL_Rect bounds = step.Bounds();
            if (!SDL_HasIntersection(&bounds, &*within)) continue;
            // Narrowing to `within` keeps a step that merely overlaps the area from painting over
            // pixels outside it, which were not cleared.
            clip = clip ? Intersection(*clip, *within) : *within;
        }
        if (first || !Same(clip, applied)) {
            SDL_RenderSetClipRect(renderer, clip ? &*clip : nullptr);
            applied = clip;
            first = false;
        }
        switch (step.kind) {
            case DrawStep::Kind::Rect:
                painter.FillRect(step.rect, step.colour);
                break;
            case DrawStep::Kind::RoundedRect:
                painter.FillRoundedRect(step.rect, step.radius, step.colour);
                break;
            case DrawStep::Kind::Sprite:
                painter.DrawTexturePart(
                    sprites.Texture(renderer, step.sprite, step.spriteWidth, step.spriteHeight),
                    step.source ? &*step.source : nullptr, step.rect, step.colour, step.angle);
                break;
            case DrawStep::Kind::Text:
                painter.DrawText(*step.text, step.rect.x, step.rect.y, step.colour.a);
                break;
        }
    }
    SDL_RenderSetClipRect(renderer, nullptr);
}

}  // namespace Render
