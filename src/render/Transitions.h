#pragma once
// The slides and fades that animator effects declare: a target that an animator shows comes in from its
// `slideFrom` offset and fades in; one it hides slides back and fades out, drawn (never pressed) until
// the transition ends. The change is timed from the parameter's change on the game clock.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/Math.h"

namespace Engine {
class Animator;
class Object;
}  // namespace Engine

namespace Render {

// What a transition does to its target in this frame.
struct TransitionEffect {
    Engine::Vector2 offset{0, 0};  // canvas units of the parent
    float alpha = 1;
    bool drawHidden = false;  // going out: drawn although inactive, never pressed
};

class Transitions {
public:
    // Starts a frame at `now` (unscaled seconds); the effects of the last frame are dropped.
    void BeginFrame(double now, uint64_t frameCount);
    // Looks at the targets of an animator that is drawn in this frame.
    void Note(const Engine::Animator& animator);
    // The effect on `object` in this frame, or null.
    const TransitionEffect* EffectOn(const Engine::Object& object) const;

private:
    struct Transition {
        std::weak_ptr<Engine::Object> object;
        bool shown = false;
        double start = -1e9;  // unscaled seconds
        float seconds = 0;
        Engine::Vector2 slide{0, 0};
    };

    double now_ = 0;
    // Keyed by address only while the weak reference says the object is the one noted.
    std::unordered_map<const Engine::Object*, Transition> transitions_;
    std::unordered_map<const Engine::Object*, TransitionEffect> effects_;
};

}  // namespace Render
