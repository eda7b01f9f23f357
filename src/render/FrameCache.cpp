/*
 * Keeps the last picture in a render-target texture and redraws only the areas where the new
 * display list differs from the previous one. Show makes sure the layer fits the window, asks
 * Changes for the areas, clears and replays them into the layer, then copies the layer to the
 * window. The new steps then become the basis of the next comparison. This works only while the
 * layer really shows the steps in previous_, which valid_ tracks. If no layer can be made, Show
 * draws straight to the window instead.
 */
#include "render/FrameCache.h"

#include <SDL.h>

#include <algorithm>

#include "engine/Log.h"
#include "render/Painter.h"
#include "render/SpriteLibrary.h"
#include "render/Window.h"

namespace Render {
namespace {

// More separate changed areas than this are drawn as their common bounding box.
constexpr size_t kMaxAreas = 12;
// When the changes cover more than this share of the window, drawing it all is no dearer.
constexpr double kFullShare = 0.6;

// Shared edges count as touching, hence <= and not <. Areas {0,0,10,10} and {10,0,5,5} touch and
// are joined into {0,0,15,10}.
bool Touch(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out{};
    SDL_UnionRect(&a, &b, &out);
    return out;
}

// Adds `rect` to disjoint areas, joining every area it touches.
void AddArea(std::vector<SDL_Rect>& areas, SDL_Rect rect) {
    if (rect.w <= 0 || rect.h <= 0) return;
    // A grown rectangle may reach areas it missed before, so the scan restarts after each join.
    // Every join removes one area, so the loop ends.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < areas.size(); ++i) {
            if (!Touch(areas[i], rect)) continue;
            rect = Union(areas[i], rect);
            areas.erase(areas.begin() + static_cast<long>(i));
            joined = true;
            break;
        }
    }
    areas.push_back(rect);
}

}  // namespace

FrameCache::FrameCache(Window& window, Painter& painter, SpriteLibrary& sprites)
    : window_(window), painter_(painter), sprites_(sprites) {}

FrameCache::~FrameCache() {
    if (layer_ != nullptr) SDL_DestroyTexture(layer_);
}

// Clearing the old steps also releases the shaped texts they keep alive.
void FrameCache::Invalidate() {
    valid_ = false;
    previous_.Clear();
}

// Returns true when layer_ is ready at the window's current pixel size. A failure to create it
// sets unsupported_, which is never reset, so later frames do not try again.
bool FrameCache::EnsureLayer() {
    SDL_Renderer* renderer = window_.Renderer();
    if (unsupported_ || renderer == nullptr) return false;
    if (layer_ != nullptr && layerWidth_ == window_.PixelWidth() && layerHeight_ == window_.PixelHeight())
        return true;
    if (layer_ != nullptr) SDL_DestroyTexture(layer_);
    // The pointer is emptied before anything can fail, so neither the destructor nor a later call
    // destroys the same texture twice. A new texture holds no frame yet, hence valid_ goes false
    // as well.
    layer_ = nullptr;
    valid_ = false;
    if (!SDL_RenderTargetSupported(renderer)) {
        unsupported_ = true;
        return false;
    }
    layer_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                               window_.PixelWidth(), window_.PixelHeight());
    if (layer_ == nullptr) {
        Engine::Log::Warning(std::string("[Render] no frame cache, every frame is drawn in full: ") +
                             SDL_GetError());
        unsupported_ = true;
        return false;
    }
    // The copy to the window must replace what is there, not blend with it.
    SDL_SetTextureBlendMode(layer_, SDL_BLENDMODE_NONE);
    layerWidth_ = window_.PixelWidth();
    layerHeight_ = window_.PixelHeight();
    return true;
}

// Strips the equal steps at both ends and collects the bounds of what remains. Old bounds count as
// well as new ones, because a step that moved or vanished leaves pixels to be cleared. For old A B
// C D and new A B X C D, two steps match at each end and only the bounds of X are returned.
std::vector<SDL_Rect> FrameCache::Changes(const DisplayList& next) const {
    const std::vector<DrawStep>& a = previous_.Steps();
    const std::vector<DrawStep>& b = next.Steps();
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    size_t tail = 0;
    // Subtracting head stops the two runs from overlapping when steps repeat: old A A against new
    // A A A gives head 2 and tail 0, leaving one added step.
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;

    std::vector<SDL_Rect> areas;
    const size_t oldEnd = a.size() - tail;
    const size_t newEnd = b.size() - tail;
    if (oldEnd - head == newEnd - head) {
        // Steps changed in place (a text, a colour, a bar's length): only the pairs that differ count.
        for (size_t i = head; i < oldEnd; ++i) {
            if (a[i] == b[i]) continue;
            AddArea(areas, a[i].Bounds());
            AddArea(areas, b[i].Bounds());
        }
    } else {
        // Steps came or went: everything between the equal beginning and end.
        for (size_t i = head; i < oldEnd; ++i) AddArea(areas, a[i].Bounds());
        for (size_t i = head; i < newEnd; ++i) AddArea(areas, b[i].Bounds());
    }
    // Each area costs a pass over the whole list in Show, so many small ones are traded for one
    // larger one.
    if (areas.size() > kMaxAreas) {
        SDL_Rect all = areas[0];
        for (const SDL_Rect& r : areas) all = Union(all, r);
        areas.assign(1, all);
    }
    return areas;
}

void FrameCache::ClearArea(const std::optional<SDL_Rect>& within, Colour background) {
    // As Window::BeginFrame does, within one area: the bars, then the design area over them.
    SDL_Renderer* renderer = window_.Renderer();
    const SDL_Rect whole{0, 0, window_.PixelWidth(), window_.PixelHeight()};
    const SDL_Rect design = window_.ToPixels(DesignRect{0, 0, static_cast<float>(window_.DesignWidth()),
                                                        static_cast<float>(window_.DesignHeight())});
    const SDL_Rect area = within.value_or(whole);
    // A clip still in force would cut the fills below.
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_Rect part{};
    // The black bars are needed only where the design area does not fill the window. An area
    // across the border is painted black first, then its inner part gets the background.
    if (!SDL_RectEquals(&design, &whole) && SDL_IntersectRect(&area, &whole, &part)) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderFillRect(renderer, &part);
    }
    if (SDL_IntersectRect(&area, &design, &part)) {
        SDL_SetRenderDrawColor(renderer, background.r, background.g, background.b, background.a);
        SDL_RenderFillRect(renderer, &part);
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
}

void FrameCache::Show(DisplayList& list, Colour background) {
    SDL_Renderer* renderer = window_.Renderer();
    if (renderer == nullptr) return;
    if (!EnsureLayer()) {
        window_.BeginFrame(background);
        list.Play(painter_, sprites_, renderer);
        ++stats_.fullFrames;
        previous_.Swap(list);
        list.Clear();
        return;
    }

    SDL_SetRenderTarget(renderer, layer_);
    const double windowArea = static_cast<double>(layerWidth_) * layerHeight_;
    std::vector<SDL_Rect> areas;
    // A new background alters pixels that no step covers, which comparing steps cannot reveal.
    bool full = !valid_ || background != background_;
    if (!full) {
        areas = Changes(list);
        double changed = 0;
        // The areas are disjoint, so their sizes add up without counting a pixel twice. In a 1000
        // x 500 window, more than 300000 changed pixels lead to a full redraw.
        for (const SDL_Rect& r : areas) changed += static_cast<double>(r.w) * r.h;
        full = changed > kFullShare * windowArea;
    }
    if (full) {
        ClearArea(std::nullopt, background);
        list.Play(painter_, sprites_, renderer);
        ++stats_.fullFrames;
    } else if (!areas.empty()) {
        for (const SDL_Rect& area : areas) {
            ClearArea(area, background);
            // Replaying the whole list within the area, not just the changed steps, restores
            // unchanged things above and below them.
            list.Play(painter_, sprites_, renderer, area);
        }
        ++stats_.partialFrames;
    } else {
        ++stats_.keptFrames;
    }
    // The target must be the window again before the layer is copied, since a texture cannot be
    // copied onto itself.
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_RenderCopy(renderer, layer_, nullptr, nullptr);
    valid_ = true;
    background_ = background;
    // The swap hands the old steps to `list`, where Clear drops them while the vector's storage
    // can serve the next recording.
    previous_.Swap(list);
    list.Clear();
}

}  // namespace Render
