#pragma once
// Placement of an object inside its parent's rectangle, as anchors (fractions of the parent) plus
// offsets in canvas units. The renderer resolves these to screen rectangles; the game only sets them.

#include "engine/Object.h"
#include "engine/Quaternion.h"

namespace Engine {

class RectTransform : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 offsetMin{-50, -50};  // lower-left corner relative to the lower-left anchor
    Vector2 offsetMax{50, 50};    // upper-right corner relative to the upper-right anchor
    Vector2 pivot{0.5f, 0.5f};
    Vector3 localScale{1, 1, 1};
    float rotation = 0;  // degrees about the depth axis
    // For objects that live in space (3D physics bodies, streamed objects): depth and the tilt about the
    // other two axes. The window draws the plane only.
    float localPositionZ = 0;
    float rotationX = 0, rotationY = 0;  // degrees; see Quaternion::Euler for the order

    // Size when both anchors of an axis coincide: offsetMax - offsetMin.
    Vector2 sizeDelta() const { return {offsetMax.x - offsetMin.x, offsetMax.y - offsetMin.y}; }
    // Keeps the centre, sets the size.
    void SetSize(Vector2 size);
    // Anchors at both corners of the parent, zero offsets, scale one.
    void Stretch();

    // Where the pivot sits relative to the anchors (both anchors of an axis coinciding); setting it moves
    // the rectangle and keeps its size.
    Vector2 anchoredPosition() const {
        const Vector2 size = sizeDelta();
        return {offsetMin.x + size.x * pivot.x, offsetMin.y + size.y * pivot.y};
    }
    void SetAnchoredPosition(Vector2 position) {
        const Vector2 now = anchoredPosition();
        const Vector2 delta{position.x - now.x, position.y - now.y};
        offsetMin = {offsetMin.x + delta.x, offsetMin.y + delta.y};
        offsetMax = {offsetMax.x + delta.x, offsetMax.y + delta.y};
    }
    // The same placement read in space: the anchored position with the depth, and the three angles.
    Vector3 localPosition() const { return {anchoredPosition().x, anchoredPosition().y, localPositionZ}; }
    void SetLocalPosition(Vector3 position) {
        SetAnchoredPosition({position.x, position.y});
        localPositionZ = position.z;
    }
    Quaternion localRotation() const { return Quaternion::Euler(rotationX, rotationY, rotation); }
    void SetLocalRotation(const Quaternion& q) {
        const Vector3 angles = q.EulerAngles();
        rotationX = angles.x;
        rotationY = angles.y;
        rotation = angles.z;
    }

    std::unique_ptr<Component> Clone() const override { return std::make_unique<RectTransform>(*this); }
};

}  // namespace Engine
