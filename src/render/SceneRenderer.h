#pragma once
// Draws the active scene's object tree from engine state every frame, and turns the player's input into
// engine events: a press reaches the topmost interactable button, toggle or input field under the
// pointer, typed text goes to the focused field, Escape is the back key, the wheel and drags scroll.
// Transitions declared on animators slide and fade their targets; the screen shakes while the device
// vibrates.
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
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "render/FontLibrary.h"
#include "render/InputEvent.h"
#include "render/Painter.h"
#include "render/SceneLayout.h"
#include "render/SpriteLibrary.h"
#include "render/TextShaper.h"
#include "render/Window.h"

namespace Engine {
class Object;
class Text;
class Image;
class InputField;
class Animator;
class VerticalLayoutGroup;
}  // namespace Engine

namespace Render {

class SceneRenderer {
public:
    explicit SceneRenderer(Window& window);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Clears the window and draws the active scene (nothing but the background without a runtime). The
    // caller presents.
    void Draw();

    // One event from the window. Presses and typing run their game handlers on the next engine frame,
    // through the main-thread queue, so a handler that loads a scene does it inside a frame as the engine
    // expects. The back key is pressed at once. Returns false for Quit.
    bool HandleEvent(const InputEvent& event);

    // The interactable object a press at (x, y) (design units from the top left) reaches in the last
    // frame drawn; null when nothing is there or what is there blocks presses.
    Engine::Object* HitTest(float x, float y) const;
    // Whether `object` was drawn in the last frame, and where (window pixels).
    bool WasDrawn(const Engine::Object* object) const;
    std::optional<SDL_Rect> DrawnRect(const Engine::Object* object) const;
    size_t DrawnCount() const { return drawn_.size(); }
    Engine::InputField* FocusedField() const;

    TextShaper& Shaper() { return shaper_; }
    SpriteLibrary& Sprites() { return sprites_; }
    Window& GetWindow() { return window_; }

private:
    // What a parent hands down to its children.
    struct Context {
        Box parent;
        Engine::Vector2 scale{1, 1};
        float alpha = 1;
        std::optional<DesignRect> clip;  // design units from the top left
        bool hittable = true;
    };
    struct Drawn {
        const Engine::Object* object = nullptr;
        std::weak_ptr<Engine::Object> weak;
        SDL_Rect pixels{};
        DesignRect design;
        std::optional<DesignRect> clip;
        bool takesPresses = false;  // an interactable control or a graphic that blocks presses
    };
    struct ScrollArea {
        std::weak_ptr<Engine::Object> object;
        DesignRect design;
        std::optional<DesignRect> clip;
        float range = 0;  // how far the content can move, in design units
        bool vertical = true;
    };
    // A target of an animator effect coming in or going out.
    struct Transition {
        std::weak_ptr<Engine::Object> object;
        bool shown = false;
        double start = -1e9;  // unscaled seconds
        float seconds = 0;
        Engine::Vector2 slide{0, 0};
    };
    struct Effect {
        Engine::Vector2 offset{0, 0};  // canvas units of the parent
        float alpha = 1;
        bool drawHidden = false;  // going out: drawn although inactive, never pressed
    };
    struct TextLook {
        int fontSize = 36;
        Engine::Color color{0.1f, 0.1f, 0.1f, 1};
        int align = 1;  // 0 left, 1 centre, 2 right
        bool rtl = true;
        bool bold = false;
        bool wrap = true;
    };
    struct TextResult {
        std::shared_ptr<const ShapedText> shaped;
        int x = 0;
        int y = 0;
    };

    struct Parts;
    static Parts PartsOf(const Engine::Object& object);
    static TextLook LookOf(const Engine::Text& text);
    void DrawObject(Engine::Object& object, const Context& context, const Box* forced);
    void PlanChildren(Engine::Object& object, const Parts& parts, const Box& box, const Context& inner);
    void NoteAnimator(const Engine::Animator& animator);
    float PreferredHeight(Engine::Object& object, const Parts& parts, const Box& box, Engine::Vector2 scale);
    // Sizes of a stack's active children along its direction, in the stack's own units.
    std::vector<float> StackSizes(Engine::Object& object, const Engine::VerticalLayoutGroup& stack, const Box& box,
                                  Engine::Vector2 scale);
    Box Place(Engine::Object& object, const Parts& parts, const Context& context, const Box* forced);

    DesignRect ToDesign(const Box& box) const;
    void UseClip(const std::optional<DesignRect>& clip);
    void DrawImage(const Engine::Image& image, const SDL_Rect& rect, float alpha, float unitsToPixels, bool pressed,
                   double angle);
    void DrawSlider(float value, const SDL_Rect& rect, float alpha);
    void DrawSwitch(bool on, const SDL_Rect& rect, float alpha);
    void DrawInputField(Engine::Object& object, const Engine::InputField& field, const SDL_Rect& rect,
                        Engine::Vector2 scale, float alpha);
    TextResult DrawString(const std::string& text, const TextLook& look, const SDL_Rect& rect, float scale,
                          float alpha);
    int FittedSize(const std::string& text, const TextLook& look, const SDL_Rect& rect, int size);
    std::shared_ptr<const ShapedText> Layout(const std::string& text, const TextLook& look, const SDL_Rect& rect,
                                             int size);
    TextStyle StyleOf(const TextLook& look, int size, const SDL_Rect& rect) const;
    bool IsOverlay(const Engine::Object& object);

    void OnPointerDown(float x, float y);
    void OnPointerMove(float x, float y);
    void OnPointerUp(float x, float y);
    void OnWheel(float x, float y, float notches);
    void OnText(const std::string& text);
    void Focus(Engine::Object* field);
    const ScrollArea* ScrollAt(float x, float y) const;
    void Scroll(const std::weak_ptr<Engine::Object>& area, float range, float designDelta);

    Window& window_;
    FontLibrary fonts_;
    TextShaper shaper_;
    SpriteLibrary sprites_;
    Painter painter_;

    std::vector<Drawn> drawn_;
    std::unordered_map<const Engine::Object*, size_t> drawnIndex_;
    std::vector<ScrollArea> scrollAreas_;
    std::vector<std::pair<Engine::Object*, Context>> overlay_;
    std::unordered_map<const Engine::Object*, Box> forced_;
    std::unordered_map<const Engine::Object*, float> sliderFill_;
    std::unordered_map<const Engine::Object*, Effect> effects_;
    std::unordered_map<const Engine::Object*, Transition> transitions_;
    std::unordered_map<std::string, int> fitted_;
    std::map<std::string, bool, std::less<>> overlayNames_;
    std::optional<SDL_Rect> clipApplied_;
    double now_ = 0;
    float shakeX_ = 0;
    float shakeY_ = 0;
    int vibrations_ = -1;
    double shakeStart_ = -1e9;

    bool pointerDown_ = false;
    bool pointerInside_ = false;  // the pointer is still over the pressed object
    bool dragging_ = false;
    float downX_ = 0, downY_ = 0, lastY_ = 0, lastX_ = 0;
    std::weak_ptr<Engine::Object> pressed_;
    const Engine::Object* pressedRaw_ = nullptr;  // for comparing while drawing
    std::weak_ptr<Engine::Object> dragArea_;
    float dragRange_ = 0;
    bool dragVertical_ = true;
    std::weak_ptr<Engine::Object> focused_;
};

}  // namespace Render
