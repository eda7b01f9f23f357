#pragma once
// The components of one object that drawing and layout look at, found once per object and frame.

#include "engine/Object.h"
#include "engine/Ui.h"

namespace Engine {
class Animator;
}

namespace Render {

struct ObjectParts {
    Engine::Image* image = nullptr;
    Engine::Text* text = nullptr;
    Engine::Button* button = nullptr;
    Engine::Toggle* toggle = nullptr;
    Engine::Slider* slider = nullptr;
    Engine::InputField* input = nullptr;
    Engine::GridLayoutGroup* grid = nullptr;
    Engine::VerticalLayoutGroup* stack = nullptr;
    Engine::ContentSizeFitter* fitter = nullptr;
    Engine::ScrollRect* scroll = nullptr;
    Engine::Animator* animator = nullptr;
};

// The enabled components of `object` (the first of each kind).
ObjectParts PartsOf(const Engine::Object& object);

// The component of type T of `object` when it is enabled, else null.
template <typename T>
T* Enabled(const Engine::Object& object) {
    T* c = object.GetComponent<T>();
    return c != nullptr && c->enabled ? c : nullptr;
}

}  // namespace Render
