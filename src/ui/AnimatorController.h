#pragma once
// The panel command service. Panels are switched by boolean parameters of their animators; callers
// name the panel, the parameter and the value in one dotted string ("WinLosePanel.Win.true"), with an
// optional fourth part "1" that turns the change into a half-second pulse.

#include <stdexcept>
#include <string>

#include "engine/Object.h"

namespace Engine {
class Animator;
}

namespace Brenvo::Controllers {

class PanelCommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AnimatorController : public Engine::Component {
public:
    static AnimatorController* Instance;

    void Awake() override;
    void OnDestroy() override;

    // Throws PanelCommandError naming the command when the panel is not an active object, has no
    // animator, the command has fewer than three parts or the value is neither "true" nor "false".
    void SetBool(const std::string& StatusValue);
    bool GetBoolValue(const std::string& StatusValue) const;
    void SetInt(const std::string& StatusValue);
    // After `time` seconds: SetBool(goName + "." + ParameterName + ".false").
    void SetAnimationFalse(float time, const std::string& goName, const std::string& ParameterName);
    // After `time` seconds sets the boolean `paramName` of `anim` to false (if the animator still lives).
    void DisableAnimatorParameter(const std::string& paramName, Engine::Animator* anim, float time);
};

}  // namespace Brenvo::Controllers
