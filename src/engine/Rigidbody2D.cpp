/*
 * Moves a body in the plane by one step, reading and writing its pose through the RectTransform.
 * Step consumes the gathered force, then handles position and angle separately. Without a
 * RectTransform, changes of pose are dropped.
 */
#include "engine/Rigidbody2D.h"

#include "engine/Physics.h"
#include "engine/RectTransform.h"
#include "engine/VectorMath.h"

namespace Engine {

Vector2 Rigidbody2D::position() const {
    return rectTransform() ? rectTransform()->anchoredPosition() : Vector2{};
}

void Rigidbody2D::SetPosition(Vector2 position) {
    if (RectTransform* rect = rectTransform()) rect->SetAnchoredPosition(position);
}

float Rigidbody2D::rotation() const { return rectTransform() ? rectTransform()->rotation : 0.0f; }

void Rigidbody2D::SetRotation(float degrees) {
    if (RectTransform* rect = rectTransform()) rect->rotation = degrees;
}

void Rigidbody2D::Step(float dt) {
    const Vector2 force = force_;
    force_ = {};
    if (isKinematic || dt <= 0) return;
    using C = RigidbodyConstraints2D;

    velocity = Physics::StepVelocity(velocity, Physics::gravity2D, gravityScale, force, mass, drag, dt);
    // Zeroed after gravity and force were added, so neither can move a frozen axis.
    if (HasFlag(constraints, C::FreezePositionX)) velocity.x = 0;
    if (HasFlag(constraints, C::FreezePositionY)) velocity.y = 0;
    if (velocity != Vector2{}) SetPosition(position() + velocity * dt);

    // Dividing cannot reverse the spin while the divisor is positive: drag 0.05 and dt 0.02 divide
    // by 1.001.
    angularVelocity /= 1 + angularDrag * dt;
    if (HasFlag(constraints, C::FreezeRotation)) angularVelocity = 0;
    if (angularVelocity != 0) SetRotation(rotation() + angularVelocity * dt);
}

}  // namespace Engine
