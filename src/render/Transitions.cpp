/*
 * Tracks when an animator's targets switch between shown and hidden, and turns each switch into an
 * offset and an alpha for the current frame. BeginFrame sets the clock and empties the frame's
 * effects, Note then fills them for one animator, and EffectOn reads them, so calls must come in
 * that order. The longer-lived transitions_ map remembers each target's last state and start time
 * between frames.
 */
#include "render/Transitions.h"

#include <algorithm>

#include "engine/Animator.h"
#include "engine/Object.h"
#include "engine/Runtime.h"

namespace Render {
namespace {

float EaseOut(double p) {
    const double q = 1 - std::clamp(p, 0.0, 1.0);
    return static_cast<float>(1 - q * q * q);
}

}  // namespace

void Transitions::BeginFrame(double now, uint64_t frameCount) {
    now_ = now;
    effects_.clear();
    // Note checks for expired entries itself, so this sweep only keeps the map from growing.
    if (frameCount % 120 == 0) {
        std::erase_if(transitions_, [](const auto& entry) { return entry.second.object.expired(); });
    }
}

const TransitionEffect* Transitions::EffectOn(const Engine::Object& object) const {
    const auto it = effects_.find(&object);
    return it == effects_.end() ? nullptr : &it->second;
}

void Transitions::Note(const Engine::Animator& animator) {
    Engine::Object* owner = animator.gameObject();
    Engine::Runtime* runtime = Engine::Runtime::TryCurrent();
    if (owner == nullptr || runtime == nullptr) return;
    for (const Engine::AnimatorEffect& effect : animator.effects) {
        Engine::Object* target = owner->Find(effect.target);
        if (target == nullptr) continue;
        const bool shown = target->activeSelf();
        auto [it, fresh] = transitions_.try_emplace(target);
        Transition& t = it->second;
        if (fresh || t.object.expired()) {
            // First sight: whatever state it is in now is where it rests.
            t = Transition{};
            t.object = target->weak_from_this();
            t.shown = shown;
            continue;
        }
        if (t.shown != shown) {
            t.shown = shown;
            // The change happened at the parameter's change on the game clock, if that was recent.
            const double elapsed = runtime->time() - animator.ChangedAt(effect.param);
            // With now_ at 50, a change 0.1 s ago and a length of 0.3 s, start is 49.9 and p is
            // 0.333. EaseOut gives 0.704, so a shown target still has 29.6% of its slide to go.
            t.start = now_ - (elapsed >= 0 && elapsed < effect.seconds ? elapsed : 0);
            t.seconds = effect.seconds;
            t.slide = effect.slideFrom;
        }
        // Targets that have not switched since first sight have zero seconds; leaving here also
        // avoids dividing by zero.
        if (t.seconds <= 0) continue;
        const double p = (now_ - t.start) / t.seconds;
        if (p < 0 || p >= 1) continue;
        const float e = EaseOut(p);
        TransitionEffect fx;
        if (shown) {
            fx.offset = {t.slide.x * (1 - e), t.slide.y * (1 - e)};
            fx.alpha = e;
        } else {
            fx.offset = {t.slide.x * e, t.slide.y * e};
            fx.alpha = 1 - e;
            fx.drawHidden = true;
        }
        effects_[target] = fx;
    }
}

}  // namespace Render
