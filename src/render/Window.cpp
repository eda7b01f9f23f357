/*
 * Opens an SDL window with a renderer and maps between its pixels and a fixed design area that is
 * scaled evenly and centred. UpdateView derives the scale and offsets from the renderer's output
 * size; both ToPixels overloads and ToDesign rely on them, so it runs after creation and after
 * each size change. A frame goes BeginFrame, drawing, then Present, with a screenshot taken before
 * Present. PollEvents turns SDL's mouse, touch, key and window events into input events with
 * positions in design units.
 */
#include "render/Window.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/Log.h"
#include "render/SdlRuntime.h"

namespace Render {
namespace {

InputEvent Simple(InputEvent::Type type) {
    InputEvent e;
    e.type = type;
    return e;
}

constexpr int TitleBarPixels = 40;
constexpr int PairGapPixels = 16;
constexpr int HeadlessWidth = 540;
constexpr int HeadlessHeight = 960;

// A null name, which SDL gives when no video driver is running, counts as not off screen.
bool DrawsOffScreen(const char* driver) {
    const std::string name = driver ? driver : "";
    return name == "offscreen" || name == "dummy";
}

}  // namespace

// On a usable area of 1920 x 1040 at the origin, a 1080 x 1920 design has 960 of height left and
// becomes 540 x 960. Alone it sits at x 690; as a pair, slot 0 sits at 412 and slot 1 at 968. Both
// design sizes must be above zero.
SDL_Rect PlaceOnDisplay(const SDL_Rect& usable, int designWidth, int designHeight, int slot) {
    const bool pair = slot == 0 || slot == 1;
    const int columnWidth = pair ? (usable.w - PairGapPixels) / 2 : usable.w;
    const int freeHeight = usable.h - 2 * TitleBarPixels;
    SDL_Rect r;
    // Compares the two aspect ratios by cross-multiplying, which avoids rounding; 64 bits keep the
    // products from overflowing.
    if (static_cast<int64_t>(columnWidth) * designHeight >= static_cast<int64_t>(freeHeight) * designWidth) {
        r.h = freeHeight;  // the height limits
        r.w = static_cast<int>(static_cast<int64_t>(r.h) * designWidth / designHeight);
    } else {
        r.w = columnWidth;
        r.h = static_cast<int>(static_cast<int64_t>(r.w) * designHeight / designWidth);
    }
    // On a display too small for the reserved title bars the computed size can be zero or
    // negative.
    r.w = std::max(1, r.w);
    r.h = std::max(1, r.h);
    const int rowWidth = pair ? 2 * r.w + PairGapPixels : r.w;
    r.x = usable.x + (usable.w - rowWidth) / 2 + (slot == 1 ? r.w + PairGapPixels : 0);
    r.y = usable.y + TitleBarPixels + (freeHeight - r.h) / 2;
    return r;
}

// Each early return leaves renderer_ null, which is what Ok() reports. The hints come before the
// runtime because SDL picks its video driver while it starts up.
Window::Window(const WindowOptions& options) : options_(options) {
    if (options_.headless) {
        // The override priority makes this win over a driver set in the environment.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        // Otherwise SDL backs the window's pixels with a GL texture, loading a GL stack nobody sees.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // Scaled pictures and text look far better filtered than with nearest pixels.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    runtime_ = std::make_unique<SdlRuntime>(SdlRuntime::Video);
    if (!runtime_->Ok()) return;
    if (!options_.headless && DrawsOffScreen(SDL_GetCurrentVideoDriver())) {
        // Without a display SDL falls back to drawing into memory: a window nobody would ever see.
        noDisplay_ = true;
        return;
    }

    SDL_Rect place{static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED),
                   options_.width, options_.height};
    if (options_.headless) {
        // One missing dimension replaces both, so a lone width or height is not used.
        if (place.w <= 0 || place.h <= 0) place.w = HeadlessWidth, place.h = HeadlessHeight;
    } else if (place.w <= 0 || place.h <= 0) {
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            place = PlaceOnDisplay(usable, options_.designWidth, options_.designHeight, options_.slot);
        } else {
            // The position is still the centred one here; only the size needs a fallback.
            Engine::Log::Warning(std::string("[Render] display bounds: ") + SDL_GetError());
            place.w = HeadlessWidth, place.h = HeadlessHeight;
        }
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.headless) flags |= SDL_WINDOW_HIDDEN;
    window_ = SDL_CreateWindow(options_.title.c_str(), place.x, place.y, place.w, place.h, flags);
    if (window_ == nullptr) {
        Engine::Log::Error(std::string("[Render] cannot open a window: ") + SDL_GetError());
        return;
    }
    if (!options_.headless) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    }
    // Serves two cases: headless mode, which skips the accelerated try, and a machine where that
    // try failed.
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
        Engine::Log::Error(std::string("[Render] cannot create a renderer: ") + SDL_GetError());
        return;
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // SDL sends SDL_TEXTINPUT events only while text input is on, and PollEvents takes typed text
    // from them.
    SDL_StartTextInput();
    UpdateView();
}

// The renderer goes before the window it draws to. The runtime_ member is destroyed after this
// body, so SDL's video outlives both.
Window::~Window() {
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

// The smaller ratio wins so the whole design fits. A 1200 x 1920 output with a 1080 x 1920 design
// gives scale 1 and bars of 60 on the left and right.
void Window::UpdateView() {
    if (renderer_ == nullptr) return;
    SDL_GetRendererOutputSize(renderer_, &pixelWidth_, &pixelHeight_);
    scale_ = std::min(static_cast<float>(pixelWidth_) / options_.designWidth,
                      static_cast<float>(pixelHeight_) / options_.designHeight);
    // An output with no size would give scale 0, and ToDesign divides by it.
    if (scale_ <= 0) scale_ = 1;
    offsetX_ = (pixelWidth_ - options_.designWidth * scale_) / 2;
    offsetY_ = (pixelHeight_ - options_.designHeight * scale_) / 2;
}

SDL_Rect Window::ToPixels(const DesignRect& rect) const {
    // Round the edges, not the size, so rectangles that touch in design units touch on screen.
    const int left = static_cast<int>(std::lround(offsetX_ + rect.x * scale_));
    const int top = static_cast<int>(std::lround(offsetY_ + rect.y * scale_));
    const int right = static_cast<int>(std::lround(offsetX_ + (rect.x + rect.w) * scale_));
    const int bottom = static_cast<int>(std::lround(offsetY_ + (rect.y + rect.h) * scale_));
    return {left, top, right - left, bottom - top};
}

// Converts a length, not a position, so the offsets are left out: 3 units at scale 0.5 give 2
// pixels.
int Window::ToPixels(float designLength) const {
    return static_cast<int>(std::lround(designLength * scale_));
}

bool Window::ToDesign(int pixelX, int pixelY, float& x, float& y) const {
    // Half a pixel is added to aim at the pixel's centre: at scale 0.5 without offset, pixel 0
    // maps to 1. Both outputs are written even when the result is false, so they can be negative
    // or beyond the design size.
    x = (pixelX + 0.5f - offsetX_) / scale_;
    y = (pixelY + 0.5f - offsetY_) / scale_;
    return x >= 0 && y >= 0 && x < options_.designWidth && y < options_.designHeight;
}

void Window::Resize(int width, int height) {
    if (window_ == nullptr) return;
    SDL_SetWindowSize(window_, width, height);
    // Updates the view at once, so conversions need not wait for PollEvents to see the size event.
    UpdateView();
}

void Window::BeginFrame(Colour background, Colour bars) {
    if (renderer_ == nullptr) return;
    const SDL_Rect area = ToPixels(DesignRect{0, 0, static_cast<float>(options_.designWidth),
                                              static_cast<float>(options_.designHeight)});
    // Without bars one clear does it; a software renderer pays for every pixel it fills.
    const bool noBars = area.x <= 0 && area.y <= 0 && area.w >= pixelWidth_ && area.h >= pixelHeight_;
    const Colour first = noBars ? background : bars;
    SDL_SetRenderDrawColor(renderer_, first.r, first.g, first.b, first.a);
    SDL_RenderClear(renderer_);
    if (!noBars) {
        SDL_SetRenderDrawColor(renderer_, background.r, background.g, background.b, background.a);
        // Blending is off so that a background with alpha below 255 replaces the bar colour
        // instead of mixing with it; the drawing that follows gets blending back.
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(renderer_, &area);
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void Window::Present() {
    if (renderer_ != nullptr) SDL_RenderPresent(renderer_);
}

// Call it before Present, since SDL leaves the back buffer's contents undefined afterwards. The
// copy has the size UpdateView last saw.
bool Window::SaveScreenshot(const std::string& path) const {
    if (renderer_ == nullptr) return false;
    SDL_Surface* shot =
        SDL_CreateRGBSurfaceWithFormat(0, pixelWidth_, pixelHeight_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (shot == nullptr) return false;
    bool ok =
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0;
    // The file is written only if the pixels could be read.
    ok = ok && IMG_SavePNG(shot, path.c_str()) == 0;
    if (!ok) Engine::Log::Warning("[Render] cannot save screenshot " + path + ": " + SDL_GetError());
    SDL_FreeSurface(shot);
    return ok;
}

std::vector<InputEvent> Window::PollEvents() {
    std::vector<InputEvent> events;
    const auto pointer = [&](InputEvent::Type type, int px, int py) {
        InputEvent e;
        e.type = type;
        // The result is ignored, so presses and moves over the bars are reported too, with
        // positions outside the design area.
        ToDesign(px, py, e.x, e.y);
        events.push_back(std::move(e));
    };
    // Mouse coordinates are in window points; on high-density screens the renderer has more pixels.
    const auto toPixelsX = [&](int wx) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        // A window 540 points wide with 1080 pixels turns 100 into 200. A window width of 0 passes
        // the value through, avoiding a division by zero.
        return ww > 0 ? wx * pixelWidth_ / ww : wx;
    };
    const auto toPixelsY = [&](int wy) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        return wh > 0 ? wy * pixelHeight_ / wh : wy;
    };
    SDL_Event ev;
    while (SDL_PollEvent(&ev) != 0) {
        switch (ev.type) {
            case SDL_QUIT:
                events.push_back(Simple(InputEvent::Type::Quit));
                break;
            case SDL_MOUSEBUTTONDOWN:
                // SDL also makes mouse events out of touches; they are skipped because the finger
                // cases below report the same touch.
                if (ev.button.button == SDL_BUTTON_LEFT && ev.button.which != SDL_TOUCH_MOUSEID)
                    pointer(InputEvent::Type::PointerDown, toPixelsX(ev.button.x), toPixelsY(ev.button.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (ev.button.button == SDL_BUTTON_LEFT && ev.button.which != SDL_TOUCH_MOUSEID)
                    pointer(InputEvent::Type::PointerUp, toPixelsX(ev.button.x), toPixelsY(ev.button.y));
                break;
            case SDL_MOUSEMOTION:
                if (ev.motion.which != SDL_TOUCH_MOUSEID)
                    pointer(InputEvent::Type::PointerMove, toPixelsX(ev.motion.x), toPixelsY(ev.motion.y));
                break;
            case SDL_MOUSEWHEEL: {
                int mx = 0, my = 0;
                // The pointer's position is asked for separately, so the event says what the wheel
                // was turned over.
                SDL_GetMouseState(&mx, &my);
                InputEvent e;
                e.type = InputEvent::Type::Wheel;
                ToDesign(toPixelsX(mx), toPixelsY(my), e.x, e.y);
                // With flipped scrolling SDL reports the opposite sign; negating it gives both
                // settings the same meaning.
                e.wheel = static_cast<float>(ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y
                                                                                          : ev.wheel.y);
                events.push_back(std::move(e));
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION: {
                const auto type = ev.type == SDL_FINGERDOWN ? InputEvent::Type::PointerDown
                                  : ev.type == SDL_FINGERUP ? InputEvent::Type::PointerUp
                                                            : InputEvent::Type::PointerMove;
                // Finger positions are fractions of the window, so they scale straight to pixels:
                // 0.5 of 1080 is 540.
                pointer(type, static_cast<int>(ev.tfinger.x * pixelWidth_),
                        static_cast<int>(ev.tfinger.y * pixelHeight_));
                break;
            }
            case SDL_KEYDOWN:
                // Only keys that type no text are handled here; letters and digits arrive through
                // SDL_TEXTINPUT.
                if (ev.key.keysym.sym == SDLK_ESCAPE || ev.key.keysym.sym == SDLK_AC_BACK) {
                    events.push_back(Simple(InputEvent::Type::Back));
                } else if (ev.key.keysym.sym == SDLK_BACKSPACE) {
                    events.push_back(Simple(InputEvent::Type::Backspace));
                } else if (ev.key.keysym.sym == SDLK_RETURN || ev.key.keysym.sym == SDLK_KP_ENTER) {
                    events.push_back(Simple(InputEvent::Type::Enter));
                }
                break;
            case SDL_TEXTINPUT: {
                InputEvent e;
                e.type = InputEvent::Type::Text;
                e.text = ev.text.text;
                events.push_back(std::move(e));
                break;
            }
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    // The view is updated before the event is queued, so later pointer events in
                    // this batch already use the new scale.
                    UpdateView();
                    events.push_back(Simple(InputEvent::Type::Resized));
                }
                break;
            // Some drivers drop what render targets hold (the renderer's kept frame): draw everything again.
            case SDL_RENDER_TARGETS_RESET:
                events.push_back(Simple(InputEvent::Type::Resized));
                break;
            default:
                break;
        }
    }
    return events;
}

}  // namespace Render
