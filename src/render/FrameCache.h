#pragma once
// The last frame, kept in a texture the size of the window. Each frame's display list is compared with
// the one before: what did not change is not drawn again, the parts of the screen that did change are
// cleared and drawn again from the new list, and the kept picture is copied to the window. A steady
// screen then costs one copy; a ticking timer costs its own few pixels.
//
// Without render targets (some renderers lack them) every frame is drawn in full, straight to the window.

#include <SDL_rect.h>

#include <optional>
#include <vector>

#include "render/DisplayList.h"
#include "render/Palette.h"

struct SDL_Texture;

namespace Render {

class Painter;
class SpriteLibrary;
class Window;

class FrameCache {
public:
    FrameCache(Window& window, Painter& painter, SpriteLibrary& sprites);
    ~FrameCache();
    FrameCache(const FrameCache&) = delete;
    FrameCache& operator=(const FrameCache&) = delete;

    // Puts the frame of `list` on the window (over a cleared background) and keeps `list` for the next
    // comparison; `list` is left empty.
    void Show(DisplayList& list, Colour background);
    // Forgets the kept frame: the next one is drawn in full.
    void Invalidate();

    struct Stats {
        size_t fullFrames = 0;     // drawn in full
        size_t partialFrames = 0;  // only the changed parts drawn
        size_t keptFrames = 0;     // nothing changed
    };
    const Stats& GetStats() const { return stats_; }

private:
    bool EnsureLayer();
    std::vector<SDL_Rect> Changes(const DisplayList& next) const;
    void ClearArea(const std::optional<SDL_Rect>& within, Colour background);

    Window& window_;
    Painter& painter_;
    SpriteLibrary& sprites_;
    SDL_Texture* layer_ = nullptr;
    int layerWidth_ = 0;
    int layerHeight_ = 0;
    bool valid_ = false;  // the layer holds the frame of previous_
    bool unsupported_ = false;
    Colour background_;
    DisplayList previous_;
    Stats stats_;
};

}  // namespace Render
