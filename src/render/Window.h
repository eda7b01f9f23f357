#pragma once
// The game's window: a portrait view of the design area (1080 x 1920 units by default), scaled to fit the
// window and centred with bars on the spare sides. Draw code works in design units and converts with
// ToPixels, so text and pictures are made at the pixel size they are shown. Headless mode uses the
// offscreen video driver and a software renderer, for screenshots without a display.

#include <SDL_rect.h>

#include <memory>
#include <string>
#include <vector>

#include "render/InputEvent.h"
#include "render/Palette.h"

struct SDL_Window;
struct SDL_Renderer;

namespace Render {

class SdlRuntime;

struct WindowOptions {
    std::string title = "Brenvo";
    // Window size in screen pixels; 0 fits the window to the display (headless: 540 x 960).
    int width = 0;
    int height = 0;
    int designWidth = 1080;
    int designHeight = 1920;
    // -1 centres the window; 0 and 1 put it left or right in a pair side by side (two players on one
    // screen).
    int slot = -1;
    bool headless = false;
};

// Where a window goes on a display: the largest rectangle of the design's shape that fits the usable
// area below a title bar, centred, or centred in its half when `slot` is 0 or 1. The title bar is
// reserved above and below, since window managers differ on whether a position means the frame or
// the inside.
SDL_Rect PlaceOnDisplay(const SDL_Rect& usable, int designWidth, int designHeight, int slot);

// A rectangle in design units.
struct DesignRect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
};

class Window {
public:
    explicit Window(const WindowOptions& options = {});
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // False when the window or its renderer could not be made; the reason is in the log.
    bool Ok() const { return renderer_ != nullptr; }
    // True when a window was asked to be seen but the only video driver draws off screen (no display).
    bool NoDisplay() const { return noDisplay_; }
    SDL_Window* Handle() const { return window_; }
    SDL_Renderer* Renderer() const { return renderer_; }

    int PixelWidth() const { return pixelWidth_; }
    int PixelHeight() const { return pixelHeight_; }
    float Scale() const { return scale_; }  // pixels per design unit
    int DesignWidth() const { return options_.designWidth; }
    int DesignHeight() const { return options_.designHeight; }

    SDL_Rect ToPixels(const DesignRect& rect) const;
    int ToPixels(float designLength) const;
    // False when the pixel lies in the bars outside the design area.
    bool ToDesign(int pixelX, int pixelY, float& x, float& y) const;

    // Resizes the window (and the view); for tests and for restoring a saved size.
    void Resize(int width, int height);

    // Clears the bars and the design area; every frame starts with this.
    void BeginFrame(Colour background, Colour bars = {0, 0, 0, 255});
    void Present();

    // Saves what has been drawn since BeginFrame as a PNG.
    bool SaveScreenshot(const std::string& path) const;

    // Takes the pending events of the window, in order.
    std::vector<InputEvent> PollEvents();

private:
    void UpdateView();

    WindowOptions options_;
    std::unique_ptr<SdlRuntime> runtime_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    float scale_ = 1;
    float offsetX_ = 0;
    float offsetY_ = 0;
    bool noDisplay_ = false;
};

}  // namespace Render
