#pragma once
// Draws the active scene's object tree from engine state every frame, and hands the player's input to
// PointerInput, which reads what the frame drew where.
//
// A frame walks the tree once: SceneLayout places each object, Transitions and ScreenShake move and fade
// it, TextFitter sizes its text, and what it looks like is recorded in a display list, which the frame
// cache compares with the last frame's to draw only what changed. The hit map keeps where everything went.
//
// Notifications and message boxes (clones of the shared templates in assets/templates placed under the
// "Canvas" root) are drawn after everything else, so they stay on top of whatever a scene adds later.
//
// It owns the fonts, the text shaper, the sprite library and the painter of the window's renderer:
// destroy it before the window.

#include <SDL_rect.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "render/DisplayList.h"
#include "render/FontLibrary.h"
#include "render/FrameCache.h"
#include "render/HitMap.h"
#include "render/InputEvent.h"
#include "render/Painter.h"
#include "render/PointerInput.h"
#include "render/SceneLayout.h"
#include "render/ScreenShake.h"
#include "render/SpriteLibrary.h"
#include "render/TextFitter.h"
#include "render/TextShaper.h"
#include "render/Transitions.h"
#include "render/Window.h"

namespace Engine {
class Object;
class Image;
class InputField;
}  // namespace Engine

namespace Render {

struct ObjectParts;

class SceneRenderer {
public:
    explicit SceneRenderer(Window& window);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Draws the active scene onto the window (nothing but the background without a runtime). The caller
    // presents.
    void Draw();

    // One event from the window; see PointerInput. The back key is pressed at once. Returns false for Quit.
    bool HandleEvent(const InputEvent& event);

    // The interactable object a press at (x, y) (design units from the top left) reaches in the last
    // frame drawn; null when nothing is there or what is there blocks presses.
    Engine::Object* HitTest(float x, float y) const { return hits_.HitTest(x, y); }
    // Whether `object` was drawn in the last frame, and where (window pixels).
    bool WasDrawn(const Engine::Object* object) const { return hits_.WasDrawn(object); }
    std::optional<SDL_Rect> DrawnRect(const Engine::Object* object) const { return hits_.DrawnRect(object); }
    size_t DrawnCount() const { return hits_.Count(); }
    Engine::InputField* FocusedField() const { return input_.FocusedField(); }

    TextShaper& Shaper() { return shaper_; }
    SpriteLibrary& Sprites() { return sprites_; }
    Window& GetWindow() { return window_; }
    const FrameCache::Stats& FrameStats() const { return frames_.GetStats(); }

private:
    // What a parent hands down to its children.
    struct Context {
        Box parent;
        Engine::Vector2 scale{1, 1};
        float alpha = 1;
        std::optional<DesignRect> clip;  // design units from the top left
        bool hittable = true;
    };
    struct TextResult {
        std::shared_ptr<const ShapedText> shaped;
        int x = 0;
        int y = 0;
    };

    void DrawObject(Engine::Object& object, const Context& context);
    void UseClip(const std::optional<DesignRect>& clip);
    bool IsOverlay(const Engine::Object& object);

    void DrawImage(const Engine::Image& image, const SDL_Rect& rect, float alpha, float unitsToPixels,
                   bool pressed, double angle);
    void DrawSlider(float value, const SDL_Rect& rect, float alpha);
    void DrawSwitch(bool on, const SDL_Rect& rect, float alpha);
    void DrawInputField(Engine::Object& object, const Engine::InputField& field, const SDL_Rect& rect,
                        Engine::Vector2 scale, float alpha);
    TextResult DrawString(const std::string& text, const TextLook& look, const SDL_Rect& rect, float scale,
                          float alpha);

    Window& window_;
    FontLibrary fonts_;
    TextShaper shaper_;
    SpriteLibrary sprites_;
    Painter painter_;
    TextFitter fitter_;
    SceneLayout layout_;
    Transitions transitions_;
    ScreenShake shake_;
    HitMap hits_;
    PointerInput input_;
    DisplayList list_;
    FrameCache frames_;

    // This frame's state.
    std::vector<std::pair<Engine::Object*, Context>> overlay_;
    std::shared_ptr<Engine::Object> pressed_;
    std::shared_ptr<Engine::Object> focused_;
    double now_ = 0;
    // Which root children are shared overlay templates, by name.
    std::map<std::string, bool, std::less<>> overlayNames_;
};

}  // namespace Render
