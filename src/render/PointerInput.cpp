/*
 * Turns input events into clicks, typing and scrolling on the objects that the hit map holds. A
 * pointer press records the target and the scroll area under it, moves either keep that press or
 * turn it into a drag, and the release decides whether a click follows. Clicks, focus flags and
 * text edits are posted to the main dispatcher, while scrolling changes the scroll position at
 * once. Objects are remembered through weak pointers, so one that dies between two events is
 * skipped.
 */
#include "render/PointerInput.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/Dispatcher.h"
#include "engine/Platform.h"
#include "engine/Ui.h"
#include "engine/UiDriver.h"
#include "render/BidiText.h"
#include "render/HitMap.h"
#include "render/ObjectParts.h"

namespace Render {
namespace {

constexpr float kDragThreshold = 24;  // design units a finger moves before a press becomes a scroll
constexpr float kWheelStep = 90;      // design units per wheel notch
constexpr std::string_view LayerKey = "LayerKey";

// Runs `step` on the next engine frame with the object, if it still lives then.
void Later(const std::shared_ptr<Engine::Object>& object, std::function<void(Engine::Object&)> step) {
    // A queued step must not keep its object alive, so the queue holds a weak pointer. IsDestroyed
    // is asked as well, because a destroyed object can still have an owner.
    std::weak_ptr<Engine::Object> weak = object;
    Engine::Dispatcher::Main().Post([weak, step = std::move(step)] {
        if (auto o = weak.lock(); o && !o->IsDestroyed()) step(*o);
    });
}

// The name is looked up when the queue runs, so the press reaches whatever bears that name then.
void PressLater(std::string name) {
    Engine::Dispatcher::Main().Post([name = std::move(name)] { Engine::UiDriver::TryPress(name); });
}

// A typed letter presses the on-screen key of the same letter. A key on the keyboard's other layer (the
// hamza forms) is reached as a thumb reaches it: the layer key, the letter, and the layer key again.
void PressKeyLater(std::string key) {
    Engine::Dispatcher::Main().Post([key = std::move(key)] {
        // The layer key is pressed only when no active key has this name. If that press fails, the
        // key is still tried directly.
        if (Engine::UiDriver::FindActive(key) || !Engine::UiDriver::TryPress(LayerKey)) {
            Engine::UiDriver::TryPress(key);
            return;
        }
        Engine::UiDriver::TryPress(key);
        // The second press puts the keyboard back on the layer it showed before, whether or not
        // the letter was found.
        Engine::UiDriver::TryPress(LayerKey);
    });
}

}  // namespace

std::shared_ptr<Engine::Object> PointerInput::Pressed() const {
    // Sliding off the object hides the pressed look but keeps pressed_, so sliding back on brings
    // it back. A drag ends it for good.
    if (!pointerDown_ || !pointerInside_ || dragging_) return nullptr;
    return pressed_.lock();
}

Engine::InputField* PointerInput::FocusedField() const {
    const std::shared_ptr<Engine::Object> o = focused_.lock();
    // focused_ can outlast the field's usefulness: a field that was hidden, disabled or made
    // non-interactable since then no longer receives typing.
    if (!o || o->IsDestroyed() || !o->ActiveInHierarchy()) return nullptr;
    Engine::InputField* field = Enabled<Engine::InputField>(*o);
    return field != nullptr && field->interactable ? field : nullptr;
}

bool PointerInput::HandleEvent(const InputEvent& event) {
    using Type = InputEvent::Type;
    switch (event.type) {
        case Type::Quit:
            return false;
        case Type::PointerDown:
            OnPointerDown(event.x, event.y);
            break;
        case Type::PointerMove:
            OnPointerMove(event.x, event.y);
            break;
        case Type::PointerUp:
            OnPointerUp(event.x, event.y);
            break;
        case Type::Wheel:
            OnWheel(event.x, event.y, event.wheel);
            break;
        case Type::Back:
            Engine::Input::PressBackKey();
            break;
        case Type::Text:
            OnText(event.text);
            break;
        case Type::Backspace:
            if (FocusedField() != nullptr) {
                Later(focused_.lock(), [](Engine::Object& o) {
                    if (auto* f = o.GetComponent<Engine::InputField>()) f->Backspace();
                });
            } else {
                PressLater("BackspaceKey");
            }
            break;
        case Type::Enter:
            if (FocusedField() != nullptr) {
                Later(focused_.lock(), [](Engine::Object& o) {
                    if (auto* f = o.GetComponent<Engine::InputField>()) f->EndEdit();
                });
                // Focus goes at once, before the queued EndEdit runs, so text arriving in between
                // is already sent to the on-screen keys.
                focused_.reset();
            } else {
                PressLater("SendBtn");
            }
            break;
        case Type::Resized:
            break;
    }
    return true;
}

void PointerInput::OnPointerDown(float x, float y) {
    pointerDown_ = true;
    dragging_ = false;
    downX_ = lastX_ = x;
    downY_ = lastY_ = y;
    Engine::Object* target = hits_.HitTest(x, y);
    pressed_ = target ? target->weak_from_this() : std::weak_ptr<Engine::Object>();
    pointerInside_ = target != nullptr;
    // Pressing anywhere but the field being edited ends its editing.
    if (const auto field = focused_.lock(); field && field.get() != target) {
        // isFocused is read when the step runs, so a field whose editing has ended by then is not
        // ended twice.
        Later(field, [](Engine::Object& o) {
            if (auto* f = o.GetComponent<Engine::InputField>(); f && f->isFocused) f->EndEdit();
        });
        focused_.reset();
    }
    // The area's values are copied because the hit map is cleared and refilled with each drawn
    // frame. A drag therefore keeps the range it had at the press.
    const ScrollArea* area = hits_.ScrollAt(x, y);
    dragArea_ = area ? area->object : std::weak_ptr<Engine::Object>();
    dragRange_ = area ? area->range : 0;
    dragVertical_ = area ? area->vertical : true;
}

void PointerInput::OnPointerMove(float x, float y) {
    if (!pointerDown_) return;
    if (const auto pressed = pressed_.lock()) pointerInside_ = hits_.HitTest(x, y) == pressed.get();
    if (!dragging_ && !dragArea_.expired()) {
        // Movement across the area's axis does not count. In a vertical list pressed at y = 100, a
        // move to 124 is still a press and a move to 125 starts the drag.
        const float moved = dragVertical_ ? y - downY_ : x - downX_;
        if (std::fabs(moved) > kDragThreshold) {
            dragging_ = true;
            pressed_.reset();
        }
    }
    // The step is measured from the last event, not from the press, so the content does not jump
    // by the threshold when a drag begins.
    if (dragging_) Scroll(dragArea_, dragRange_, dragVertical_ ? y - lastY_ : x - lastX_);
    lastX_ = x;
    lastY_ = y;
}

void PointerInput::OnPointerUp(float x, float y) {
    const bool wasDragging = dragging_;
    const std::shared_ptr<Engine::Object> target = pressed_.lock();
    // The state is reset before the early return, so every release ends the press, whether it
    // clicks or not.
    pointerDown_ = dragging_ = pointerInside_ = false;
    pressed_.reset();
    dragArea_.reset();
    if (wasDragging || !target || hits_.HitTest(x, y) != target.get()) return;
    // An object with both an enabled toggle and an enabled button is treated as a toggle, and its
    // button is not clicked.
    if (Enabled<Engine::Toggle>(*target)) {
        Later(target, [](Engine::Object& o) {
            if (auto* t = o.GetComponent<Engine::Toggle>()) t->Click();
        });
    } else if (Enabled<Engine::Button>(*target)) {
        Later(target, [](Engine::Object& o) {
            if (auto* b = o.GetComponent<Engine::Button>()) b->Click();
        });
    } else if (Enabled<Engine::InputField>(*target)) {
        Focus(target.get());
    }
}

void PointerInput::Focus(Engine::Object* field) {
    if (const auto previous = focused_.lock(); previous && previous.get() != field) {
        Later(previous, [](Engine::Object& o) {
            if (auto* f = o.GetComponent<Engine::InputField>(); f && f->isFocused) f->EndEdit();
        });
    }
    // focused_ is set now and isFocused in the queued step, so letters typed before the queue runs
    // already go to this field.
    focused_ = field->weak_from_this();
    Later(field->shared_from_this(), [](Engine::Object& o) {
        if (auto* f = o.GetComponent<Engine::InputField>(); f && f->interactable) f->isFocused = true;
    });
}

void PointerInput::OnWheel(float x, float y, float notches) {
    if (const ScrollArea* area = hits_.ScrollAt(x, y))
        Scroll(area->object, area->range, notches * kWheelStep);
}

void PointerInput::Scroll(const std::weak_ptr<Engine::Object>& area, float range, float designDelta) {
    const auto object = area.lock();
    // A range of zero means the content fits its view; leaving here also avoids dividing by it.
    if (!object || range <= 0) return;
    if (auto* scroll = Enabled<Engine::ScrollRect>(*object)) {
        // A position of 1 is the start of the content. With a range of 600, dragging down by 60
        // adds 0.1, which moves the content down by the same 60.
        scroll->normalizedPosition = std::clamp(scroll->normalizedPosition + designDelta / range, 0.0f, 1.0f);
    }
}

void PointerInput::OnText(const std::string& text) {
    if (FocusedField() != nullptr) {
        // The text is captured by value, since the step runs after the event is gone.
        Later(focused_.lock(), [text](Engine::Object& o) {
            if (auto* f = o.GetComponent<Engine::InputField>()) f->AppendTextFromInput(text);
        });
        return;
    }
    // Without a field to type into, typed letters press the on-screen keys of the same letters.
    for (char32_t c : Utf8ToUtf32(text)) {
        if (c == U' ')
            PressLater("SpaceKey");
        else
            PressKeyLater("Key_" + Utf32ToUtf8(std::u32string(1, c)));
    }
}

}  // namespace Render
