#pragma once
// Named boolean and integer parameters of a panel. What a parameter does on screen is declared in the
// scene file as effects: while the condition holds, the effect's target is shown (or hidden), optionally
// sliding in from an offset. Panel commands therefore stay pure state changes, and headless tests see
// the result as the targets' active flags.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace Engine {

struct AnimatorEffect {
    std::string param;
    std::optional<int> equals;  // for an integer parameter; a boolean parameter compares with `whenTrue`
    bool whenTrue = true;
    std::string target;       // path relative to the animator's object
    bool show = true;         // condition holds: target active = show, otherwise !show
    Vector2 slideFrom{0, 0};  // for the renderer: where the target comes in from
    float seconds = 0.25f;    // for the renderer: how long the transition takes
};

class Animator : public Component {
public:
    std::vector<AnimatorEffect> effects;

    bool HasParameter(const std::string& name) const;
    bool GetBool(const std::string& name) const;  // false for an unknown name
    int GetInteger(const std::string& name) const;
    void SetBool(const std::string& name, bool value);
    void SetInteger(const std::string& name, int value);
    // Declares parameters without applying effects (used by scene loading).
    void DeclareBool(const std::string& name, bool value) { bools_[name] = value; }
    void DeclareInteger(const std::string& name, int value) { ints_[name] = value; }
    const std::map<std::string, bool>& bools() const { return bools_; }
    const std::map<std::string, int>& integers() const { return ints_; }
    // Game time of the last change of each parameter, for the renderer's transitions.
    double ChangedAt(const std::string& name) const;

    void Awake() override { ApplyEffects(); }
    void ApplyEffects();
    std::unique_ptr<Component> Clone() const override;

private:
    void Apply(const std::string& param);
    std::map<std::string, bool> bools_;
    std::map<std::string, int> ints_;
    std::map<std::string, double> changedAt_;
};

}  // namespace Engine
