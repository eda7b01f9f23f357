#pragma once
// A body in the plane that the physics step moves: its position is the object's anchored position and its
// rotation the object's plane angle (degrees), read and written back on every step. The step is the one
// of Rigidbody (see there) in two dimensions, with the angle turning by angularVelocity * dt.

#include <cstdint>

#include "engine/Object.h"

namespace Engine {

enum class RigidbodyConstraints2D : int32_t {
    None = 0,
    FreezePositionX = 1,
    FreezePositionY = 2,
    FreezeRotation = 4,
    FreezePosition = 3,
    FreezeAll = 7,
};

constexpr RigidbodyConstraints2D operator|(RigidbodyConstraints2D a, RigidbodyConstraints2D b) {
    return static_cast<RigidbodyConstraints2D>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr bool HasFlag(RigidbodyConstraints2D set, RigidbodyConstraints2D flag) {
    return (static_cast<int32_t>(set) & static_cast<int32_t>(flag)) == static_cast<int32_t>(flag);
}

class Rigidbody2D : public Component {
public:
    Vector2 velocity;
    float angularVelocity = 0;  // degrees per second
    float mass = 1;
    float drag = 0;
    float angularDrag = 0.05f;
    float gravityScale = 1;
    bool isKinematic = false;
    RigidbodyConstraints2D constraints = RigidbodyConstraints2D::None;

    Vector2 position() const;
    void SetPosition(Vector2 position);
    float rotation() const;  // degrees
    void SetRotation(float degrees);

    void AddForce(Vector2 force) { force_ = {force_.x + force.x, force_.y + force.y}; }

    void Step(float dt);

    std::unique_ptr<Component> Clone() const override { return std::make_unique<Rigidbody2D>(*this); }

private:
    Vector2 force_;
};

}  // namespace Engine
