#pragma once
// A body in space that the physics step moves. Its position and rotation are the object's transform
// (RectTransform::localPosition and localRotation), read and written back on every step, so moving the
// object moves the body. Velocity, drag and gravity are its own.
//
// One step of dt seconds, for a body that is not kinematic (semi-implicit Euler):
//   velocity += (gravity * gravityScale + force / mass) * dt;  velocity /= 1 + drag * dt
//   position += velocity * dt
//   angularVelocity /= 1 + angularDrag * dt;  the rotation turns by angularVelocity * dt
// A frozen axis keeps its position (or angle) and has no velocity along it. A kinematic body is moved
// only by whoever sets its position; the step leaves it where it is.

#include <cstdint>

#include "engine/Object.h"
#include "engine/Quaternion.h"

namespace Engine {

enum class RigidbodyConstraints : int32_t {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 14,
    FreezeRotation = 112,
    FreezeAll = 126,
};

constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr bool HasFlag(RigidbodyConstraints set, RigidbodyConstraints flag) {
    return (static_cast<int32_t>(set) & static_cast<int32_t>(flag)) == static_cast<int32_t>(flag);
}

class Rigidbody : public Component {
public:
    Vector3 velocity;
    Vector3 angularVelocity;  // radians per second about the x, y and z axes
    float mass = 1;
    float drag = 0;
    float angularDrag = 0.05f;
    float gravityScale = 1;  // 0: no gravity
    bool isKinematic = false;
    RigidbodyConstraints constraints = RigidbodyConstraints::None;

    Vector3 position() const;
    void SetPosition(Vector3 position);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& rotation);

    // Pushes the body during the next step (units of mass times units per second squared).
    void AddForce(Vector3 force) { force_ = {force_.x + force.x, force_.y + force.y, force_.z + force.z}; }

    // One physics step; Physics::Simulate calls it.
    void Step(float dt);

    std::unique_ptr<Component> Clone() const override { return std::make_unique<Rigidbody>(*this); }

private:
    Vector3 force_;
};

}  // namespace Engine
