#pragma once
// Placement of an object inside its parent's rectangle, as anchors (fractions of the parent) plus
// offsets in canvas units. The renderer resolves these to screen rectangles; the game only sets them.

#include "engine/Object.h"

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

    // Size when both anchors of an axis coincide: offsetMax - offsetMin.
    Vector2 sizeDelta() const { return {offsetMax.x - offsetMin.x, offsetMax.y - offsetMin.y}; }
    // Keeps the centre, sets the size.
    void SetSize(Vector2 size);
    // Anchors at both corners of the parent, zero offsets, scale one.
    void Stretch();

    std::unique_ptr<Component> Clone() const override { return std::make_unique<RectTransform>(*this); }
};

}  // namespace Engine
