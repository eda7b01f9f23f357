#pragma once
// The physics step: every fixed step of the runtime moves the active, enabled bodies (Rigidbody and
// Rigidbody2D) by their velocity under gravity and drag. There are no collisions.

#include <memory>
#include <vector>

#include "engine/VectorMath.h"

namespace Engine {

class Component;
class Object;

struct Physics {
    // Gravity of the 3D bodies and of the 2D bodies, in units per second squared.
    static inline Vector3 gravity{0, -9.81f, 0};
    static inline Vector2 gravity2D{0, -9.81f};

    // The enabled bodies under `roots`, inactive subtrees left out.
    static std::vector<Component*> Bodies(const std::vector<std::shared_ptr<Object>>& roots);
    // One step of `dt` seconds for those of `bodies` that are still active and enabled.
    static void Simulate(const std::vector<Component*>& bodies, float dt);

    // The velocity after one step of either kind of body: gravity and the force accelerate it, then drag
    // divides it by 1 + drag * dt.
    template <typename V>
    static V StepVelocity(V velocity, V gravity, float gravityScale, V force, float mass, float drag,
                          float dt) {
        V acceleration = gravity * gravityScale;
        if (mass > 0) acceleration = acceleration + force * (1 / mass);
        return (velocity + acceleration * dt) * (1 / (1 + drag * dt));
    }
};

}  // namespace Engine
