/*
 * Moves a body by one step, with its pose kept in the object's RectTransform. Step takes the
 * gathered force, updates the velocities, applies the frozen axes, and writes the pose through the
 * setters. Without a RectTransform the getters return defaults and the setters do nothing.
 */
#include "engine/Rigidbody.h"

#include <cmath>

#include "engine/Physics.h"
#include "engine/RectTransform.h"
#include "engine/VectorMath.h"

namespace Engine {

Vector3 Rigidbody::position() const { return rectTransform() ? rectTransform()->localPosition() : Vector3{}; }

void Rigidbody::SetPosition(Vector3 position) {
    if (RectTransform* rect = rectTransform()) rect->SetLocalPosition(position);
}

Quaternion Rigidbody::rotation() const {
    return rectTransform() ? rectTransform()->localRotation() : Quaternion{};
}

void Rigidbody::SetRotation(const Quaternion& rotation) {
    if (RectTransform* rect = rectTransform()) rect->SetLocalRotation(rotation);
}

void Rigidbody::Step(float dt) {
    const Vector3 force = force_;
    // Cleared before the early return, so forces on a kinematic body do not pile up and fire
    // later.
    force_ = {};
    if (isKinematic || dt <= 0) return;
    using C = RigidbodyConstraints;

    velocity = Physics::StepVelocity(velocity, Physics::gravity, gravityScale, force, mass, drag, dt);
    if (HasFlag(constraints, C::FreezePositionX)) velocity.x = 0;
    if (HasFlag(constraints, C::FreezePositionY)) velocity.y = 0;
    if (HasFlag(constraints, C::FreezePositionZ)) velocity.z = 0;
    if (velocity != Vector3{}) SetPosition(position() + velocity * dt);

    angularVelocity = angularVelocity * (1 / (1 + angularDrag * dt));
    if (HasFlag(constraints, C::FreezeRotationX)) angularVelocity.x = 0;
    if (HasFlag(constraints, C::FreezeRotationY)) angularVelocity.y = 0;
    if (HasFlag(constraints, C::FreezeRotationZ)) angularVelocity.z = 0;
    const float speed = Length(angularVelocity);
    // The axis must have unit length, hence the division and its guard against zero. With (0, 0,
    // 3) and dt 0.02 the turn is 0.06 radians about z.
    if (speed > 0)
        SetRotation(
            (Quaternion::AngleAxis(speed * dt, angularVelocity * (1 / speed)) * rotation()).Normalized());
}

}  // namespace Engine
