#pragma once
// The player's input on the last frame drawn: a press reaches the topmost interactable button, toggle or
// input field under the pointer (and clicks it when released over it), typed text goes to the focused
// field or else presses the on-screen letter keys, Escape is the back key, the wheel and drags scroll.
// Game handlers run on the next engine frame, through the main-thread queue, so a handler that loads a
// scene does it inside a frame as the engine expects.

#include <memory>
#include <string>

#include "render/InputEvent.h"

namespace Engine {
class Object;
class InputField;
}  // namespace Engine

namespace Render {

class HitMap;

class PointerInput {
public:
    explicit PointerInput(const HitMap& hits) : hits_(hits) {}

    // Returns false for Quit.
    bool HandleEvent(const InputEvent& event);

    // The object held down under the finger (drawn pressed), or null.
    std::shared_ptr<Engine::Object> Pressed() const;
    // The field being edited, or null.
    Engine::InputField* FocusedField() const;
    // The object of the field last focused (drawn with a ring), or null.
    std::shared_ptr<Engine::Object> Focused() const { return focused_.lock(); }

private:
    void OnPointerDown(float x, float y);
    void OnPointerMove(float x, float y);
    void OnPointerUp(float x, float y);
    void OnWheel(float x, float y, float notches);
    void OnText(const std::string& text);
    void Focus(Engine::Object* field);
    void Scroll(const std::weak_ptr<Engine::Object>& area, float range, float designDelta);

    const HitMap& hits_;
    bool pointerDown_ = false;
    bool pointerInside_ = false;  // the pointer is still over the pressed object
    bool dragging_ = false;
    float downX_ = 0, downY_ = 0, lastY_ = 0, lastX_ = 0;
    std::weak_ptr<Engine::Object> pressed_;
    std::weak_ptr<Engine::Object> dragArea_;
    float dragRange_ = 0;
    bool dragVertical_ = true;
    std::weak_ptr<Engine::Object> focused_;
};

}  // namespace Render
