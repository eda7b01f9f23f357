/*
 * Stores panel parameters and turns them into active flags on target objects. The setters record
 * the value and the time, then call Apply for that name alone. ApplyEffects replays booleans first
 * and integers second, so if several effects share a target, the last one applied wins.
 */
#include "engine/Animator.h"

#include "engine/Runtime.h"

namespace Engine {

bool Animator::HasParameter(const std::string& name) const { return bools_.count(name) || ints_.count(name); }

bool Animator::GetBool(const std::string& name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
}

int Animator::GetInteger(const std::string& name) const {
    auto it = ints_.find(name);
    return it == ints_.end() ? 0 : it->second;
}

void Animator::SetBool(const std::string& name, bool value) {
    bools_[name] = value;
    if (Runtime* rt = Runtime::TryCurrent()) changedAt_[name] = rt->time();
    Apply(name);
}

void Animator::SetInteger(const std::string& name, int value) {
    ints_[name] = value;
    if (Runtime* rt = Runtime::TryCurrent()) changedAt_[name] = rt->time();
    Apply(name);
}

// A parameter never set reports a time far in the past.
double Animator::ChangedAt(const std::string& name) const {
    auto it = changedAt_.find(name);
    return it == changedAt_.end() ? -1e9 : it->second;
}

void Animator::ApplyEffects() {
    for (const auto& [name, value] : bools_) Apply(name);
    for (const auto& [name, value] : ints_) Apply(name);
}

void Animator::Apply(const std::string& param) {
    if (!gameObject()) return;
    for (const AnimatorEffect& e : effects) {
        if (e.param != param) continue;
        // The target is set either way: with show false it is hidden while the condition holds and
        // shown otherwise.
        const bool holds = e.equals ? GetInteger(param) == *e.equals : GetBool(param) == e.whenTrue;
        if (Object* target = gameObject()->Find(e.target)) target->SetActive(holds ? e.show : !e.show);
    }
}

// Change times are not copied, so the copy's parameters count as never changed.
std::unique_ptr<Component> Animator::Clone() const {
    auto a = std::make_unique<Animator>();
    a->effects = effects;
    a->bools_ = bools_;
    a->ints_ = ints_;
    return a;
}

}  // namespace Engine
