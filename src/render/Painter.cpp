/*
 * Draws filled shapes, textures and shaped text straight onto one SDL renderer, setting the blend,
 * colour and alpha state each draw relies on. Rounded rectangles are put together from plain bands
 * and the quarters of an antialiased disc, which is made once per radius and colour and cached as
 * a texture. Shapes with no width or height are skipped, which the rounded drawing depends on for
 * bands that shrink to nothing.
 */
#include "render/Painter.h"

#include <SDL.h>

#include <algorithm>

#include "render/TextShaper.h"

namespace Render {

Painter::Painter(SDL_Renderer* renderer) : renderer_(renderer) {}

Painter::~Painter() { Clear(); }

// SDL destroys a renderer's textures along with it, so this must run while the renderer still
// exists.
void Painter::Clear() {
    for (auto& [key, texture] : circles_) {
        if (texture != nullptr) SDL_DestroyTexture(texture);
    }
    circles_.clear();
}

void Painter::FillRect(const SDL_Rect& rect, Colour colour) {
    if (rect.w <= 0 || rect.h <= 0) return;
    // An opaque colour needs no blending, which a software renderer does far faster.
    SDL_SetRenderDrawBlendMode(renderer_, colour.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, colour.r, colour.g, colour.b, colour.a);
    SDL_RenderFillRect(renderer_, &rect);
}

SDL_Texture* Painter::Circle(int radius, Colour colour) {
    // Alpha is left out of the key: one disc serves every opacity, and the caller sets the alpha
    // on the texture before drawing.
    const uint32_t rgb = (uint32_t{colour.r} << 16) | (uint32_t{colour.g} << 8) | colour.b;
    const auto key = std::make_pair(radius, rgb);
    if (const auto it = circles_.find(key); it != circles_.end()) return it->second;
    // A full cache is emptied as a whole, which destroys the textures handed out earlier. A
    // returned disc is therefore good only until the next call.
    if (circles_.size() >= 256) Clear();
    // A disc of the colour whose edge pixels carry their covered fraction (4 x 4 samples) as alpha. The
    // colour is baked in because a software renderer blends a colour-modulated picture far slower.
    const int size = radius * 2;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture* texture = nullptr;
    if (surface != nullptr) {
        SDL_LockSurface(surface);
        const float r2 = static_cast<float>(radius) * radius;
        for (int y = 0; y < size; ++y) {
            // Rows are stepped by pitch, which may be larger than size * 4 bytes.
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
            for (int x = 0; x < size; ++x) {
                int inside = 0;
                for (int sy = 0; sy < 4; ++sy) {
                    for (int sx = 0; sx < 4; ++sx) {
                        // Samples sit at the middle of each quarter pixel, measured from the
                        // disc's centre. With radius 1, the top left pixel has 13 of its 16
                        // samples inside, so its alpha is 13 * 255 / 16 = 207.
                        const float dx = x + (sx + 0.5f) / 4 - radius;
                        const float dy = y + (sy + 0.5f) / 4 - radius;
                        if (dx * dx + dy * dy <= r2) ++inside;
                    }
                }
                const Uint32 alpha = static_cast<Uint32>(inside * 255 / 16);
                row[x] = (alpha << 24) | rgb;
            }
        }
        SDL_UnlockSurface(surface);
        texture = SDL_CreateTextureFromSurface(renderer_, surface);
        if (texture != nullptr) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_FreeSurface(surface);
    }
    // A null from a failed creation is cached too, so that disc is not attempted again until the
    // cache is cleared.
    circles_[key] = texture;
    return texture;
}

void Painter::FillRoundedRect(const SDL_Rect& rect, int radius, Colour colour) {
    if (rect.w <= 0 || rect.h <= 0) return;
    // The radius is limited to half the shorter side so that opposite corners cannot overlap. For
    // a 100 x 20 rectangle and radius 30, r is 10 and the middle band has height 0, which FillRect
    // skips.
    const int r = std::clamp(radius, 0, std::min(rect.w, rect.h) / 2);
    SDL_Texture* circle = r > 0 ? Circle(r, colour) : nullptr;
    // With no radius or no disc texture, the shape is still drawn, with square corners.
    if (circle == nullptr) {
        FillRect(rect, colour);
        return;
    }
    // Four corner quarters and three bands that do not overlap, so a translucent colour stays even.
    FillRect({rect.x + r, rect.y, rect.w - 2 * r, r}, colour);
    FillRect({rect.x, rect.y + r, rect.w, rect.h - 2 * r}, colour);
    FillRect({rect.x + r, rect.y + rect.h - r, rect.w - 2 * r, r}, colour);
    SDL_SetTextureAlphaMod(circle, colour.a);
    // Both arrays run top left, top right, bottom left, bottom right, so each quarter of the disc
    // lands in its own corner unscaled.
    const SDL_Rect sources[4] = {{0, 0, r, r}, {r, 0, r, r}, {0, r, r, r}, {r, r, r, r}};
    const SDL_Rect targets[4] = {{rect.x, rect.y, r, r},
                                 {rect.x + rect.w - r, rect.y, r, r},
                                 {rect.x, rect.y + rect.h - r, r, r},
                                 {rect.x + rect.w - r, rect.y + rect.h - r, r, r}};
    for (int i = 0; i < 4; ++i) SDL_RenderCopy(renderer_, circle, &sources[i], &targets[i]);
}

void Painter::DrawTexture(SDL_Texture* texture, const SDL_Rect& rect, Colour tint) {
    if (texture == nullptr || rect.w <= 0 || rect.h <= 0) return;
    // The modulation stays on the texture after a draw, so both values are set every time;
    // otherwise a shared picture would keep the last user's tint.
    SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(texture, tint.a);
    SDL_RenderCopy(renderer_, texture, nullptr, &rect);
}

void Painter::DrawTexturePart(SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect& rect, Colour tint,
                              double angle) {
    if (texture == nullptr || rect.w <= 0 || rect.h <= 0) return;
    SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(texture, tint.a);
    if (angle == 0) {
        SDL_RenderCopy(renderer_, texture, source, &rect);
    } else {
        // The null centre makes SDL turn the picture about the middle of `rect`. A null `source`
        // takes the whole texture here as well.
        SDL_RenderCopyEx(renderer_, texture, source, &rect, angle, nullptr, SDL_FLIP_NONE);
    }
}

void Painter::DrawText(const ShapedText& text, int x, int y, uint8_t alpha) {
    SDL_Texture* texture = text.Texture(renderer_);
    if (texture == nullptr) return;
    // Only the alpha is modulated; the colours come from the text's own texture, which is drawn at
    // the text's own width and height.
    SDL_SetTextureAlphaMod(texture, alpha);
    const SDL_Rect at{x, y, text.Width(), text.Height()};
    SDL_RenderCopy(renderer_, texture, nullptr, &at);
}

}  // namespace Render
