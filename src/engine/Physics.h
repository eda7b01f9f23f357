#pragma once
// The physics step: every fixed step of the runtime moves the active, enabled bodies (Rigidbody and
// Rigidbody2D) by their velocity under gravity and drag. There are no collisions.

#include <memory>
#include <vector>

#include "engine/Math.h"

namespace Engine {

class Object;

struct Physics {
    // Gravity of the 3D bodies and of the 2D bodies, in units per second squared.
    static inline Vector3 gravity{0, -9.81f, 0};
    static inline Vector2 gravity2D{0, -9.81f};

    // One step of `dt` seconds for the bodies under `roots` (inactive subtrees are skipped).
    static void Simulate(const std::vector<std::shared_ptr<Object>>& roots, float dt);
};

}  // namespace Engine
