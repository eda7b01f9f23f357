/*
 * Turns dotted text commands into parameter changes on a panel's animator. Each command is split
 * at the dots, its first part is looked up as an active object, and the rest is checked before the
 * animator is touched, so a refused command changes nothing. Delayed changes run through Invoke,
 * when the panel may already be gone, so they handle that case themselves instead of throwing.
 */
#include "ui/AnimatorController.h"

#include <vector>

#include "engine/Animator.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "ui/FeedbackEnums.h"

namespace Brenvo::Controllers {

// Null before Awake and after OnDestroy, so users have to test it.
AnimatorController* AnimatorController::Instance = nullptr;

namespace {

// Empty parts are kept: "A..true" gives three parts with an empty middle, and "" gives one empty
// part. At the last part dot is npos, and substr clips the oversized count to the end of the
// string.
std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Never returns null. The command is passed along only to be quoted in the error.
Engine::Animator* PanelAnimator(const std::string& command, const std::string& panel) {
    Engine::Object* object = Engine::Runtime::Current().Find(panel);
    if (!object)
        throw PanelCommandError("panel command \"" + command + "\": no active object \"" + panel + "\"");
    auto* animator = object->GetComponent<Engine::Animator>();
    if (!animator)
        throw PanelCommandError("panel command \"" + command + "\": \"" + panel + "\" has no animator");
    return animator;
}

}  // namespace

void AnimatorController::Awake() { Instance = this; }

void AnimatorController::OnDestroy() {
    // Another controller may have woken since and taken the slot; clearing it regardless would cut
    // that one off.
    if (Instance == this) Instance = nullptr;
}

void AnimatorController::SetBool(const std::string& StatusValue) {
    const auto parts = Split(StatusValue);
    if (parts.size() < 3)
        throw PanelCommandError("panel command \"" + StatusValue + "\": expected panel.parameter.value");
    Engine::Animator* animator = PanelAnimator(StatusValue, parts[0]);
    const auto value = ParseBool(parts[2]);
    if (!value) throw PanelCommandError("panel command \"" + StatusValue + "\": value must be true or false");
    animator->SetBool(parts[1], *value);
    // "WinLosePanel.Win.true.1" sets Win now and clears it half a second later. The pulse always
    // ends at false, whatever value was set, and needs exactly four parts.
    if (parts.size() == 4 && parts[3] == "1") DisableAnimatorParameter(parts[1], animator, 0.5f);
}

bool AnimatorController::GetBoolValue(const std::string& StatusValue) const {
    const auto parts = Split(StatusValue);
    if (parts.size() < 2)
        throw PanelCommandError("panel command \"" + StatusValue + "\": expected panel.parameter");
    return PanelAnimator(StatusValue, parts[0])->GetBool(parts[1]);
}

void AnimatorController::SetInt(const std::string& StatusValue) {
    const auto parts = Split(StatusValue);
    if (parts.size() < 3)
        throw PanelCommandError("panel command \"" + StatusValue + "\": expected panel.parameter.number");
    Engine::Animator* animator = PanelAnimator(StatusValue, parts[0]);
    int number = 0;
    try {
        size_t used = 0;
        number = std::stoi(parts[2], &used);
        // stoi stops at the first non-digit: "12ab" yields 12 with used at 2 of 4. The throw lands
        // in the handler below, together with stoi's own errors for text without a number and for
        // overflow.
        if (used != parts[2].size()) throw std::invalid_argument("trailing characters");
    } catch (const std::exception&) {
        throw PanelCommandError("panel command \"" + StatusValue + "\": value must be a whole number");
    }
    // The animator's integers are cleared first, so at most the named one stays non-zero: with A
    // at 2, "P.B.3" leaves A at 0 and B at 3.
    for (const auto& [name, value] : animator->integers()) animator->SetInteger(name, 0);
    animator->SetInteger(parts[1], number);
}

void AnimatorController::SetAnimationFalse(float time, const std::string& goName,
                                           const std::string& ParameterName) {
    // The panel is looked up by name when the time is up, not now. No caller is left by then to
    // catch a PanelCommandError, so it is logged.
    Invoke(time, [this, command = goName + "." + ParameterName + ".false"] {
        try {
            SetBool(command);
        } catch (const std::exception& e) {
            Engine::Log::Error(std::string("[AnimatorController] ") + e.what());
        }
    });
}

void AnimatorController::DisableAnimatorParameter(const std::string& paramName, Engine::Animator* anim,
                                                  float time) {
    if (!anim || !anim->gameObject()) return;
    // A weak reference lets the panel be destroyed during the wait without being kept alive by the
    // timer.
    std::weak_ptr<Engine::Object> panel = anim->gameObject()->shared_from_this();
    Invoke(time, [panel, anim, paramName] {
        auto alive = panel.lock();
        if (!alive || alive->IsDestroyed()) return;
        // anim is a raw pointer that may have gone stale; it is only compared here, and used once
        // the live panel proves to hold that same animator.
        if (alive->GetComponent<Engine::Animator>() != anim) return;
        anim->SetBool(paramName, false);
    });
}

}  // namespace Brenvo::Controllers
