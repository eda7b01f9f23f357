#pragma once
// Drawing primitives on one renderer, in pixels: filled and rounded rectangles with smooth corners,
// pictures, shaped text. Corner pictures are made once per radius and colour and kept.

#include <SDL_rect.h>

#include <cstdint>
#include <map>
#include <utility>

#include "render/Palette.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace Render {

class ShapedText;

class Painter {
public:
    explicit Painter(SDL_Renderer* renderer);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    void FillRect(const SDL_Rect& rect, Colour colour);
    // The radius is cut to half the shorter side, so a large radius gives a pill.
    void FillRoundedRect(const SDL_Rect& rect, int radius, Colour colour);
    // `tint` multiplies the picture's colours; its alpha fades the picture.
    void DrawTexture(SDL_Texture* texture, const SDL_Rect& rect, Colour tint = {255, 255, 255, 255});
    // The part `source` of the picture (null: all of it) into `rect`, turned `angle` degrees clockwise
    // about the rectangle's centre.
    void DrawTexturePart(SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect& rect, Colour tint,
                         double angle = 0);
    // Draws the text's picture with its top-left corner at (x, y); `alpha` fades it.
    void DrawText(const ShapedText& text, int x, int y, uint8_t alpha = 255);

private:
    SDL_Texture* Circle(int radius, Colour colour);
    void Clear();

    SDL_Renderer* renderer_;
    std::map<std::pair<int, uint32_t>, SDL_Texture*> circles_;  // (radius, colour) -> disc
};

}  // namespace Render
