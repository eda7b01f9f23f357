#pragma once
// Where objects go: rect transforms resolved against their parent's rectangle, and the cells that layout
// groups hand their children. Everything here is in canvas units with y pointing up, as scene files are
// written; the renderer turns the results into window pixels.

#include <cstddef>
#include <vector>

#include "engine/Math.h"

namespace Engine {
class RectTransform;
class GridLayoutGroup;
class VerticalLayoutGroup;
}  // namespace Engine

namespace Render {

struct Box {
    float x0 = 0;  // left
    float y0 = 0;  // bottom
    float x1 = 0;  // right
    float y1 = 0;  // top

    float Width() const { return x1 - x0; }
    float Height() const { return y1 - y0; }
    bool Contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    Box Moved(float dx, float dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
    bool operator==(const Box&) const = default;
};

// The rectangle of `rect` inside `parent` before its own scale. `parentScale` is the scale accumulated
// by the ancestors: offsets are canvas units of the parent, so they shrink and grow with it.
Box ResolveRect(const Box& parent, Engine::Vector2 parentScale, const Engine::RectTransform& rect);

// `box` scaled about its pivot (fractions of the box).
Box ScaleAbout(const Box& box, Engine::Vector2 pivot, Engine::Vector2 scale);

// The same box with a new height (width), keeping the pivot point where it was.
Box WithHeight(const Box& box, float height, float pivotY);
Box WithWidth(const Box& box, float width, float pivotX);

// The cells of a grid's `count` active children, left to right and top to bottom. `scale` is the grid's
// accumulated scale.
std::vector<Box> GridCells(const Box& grid, Engine::Vector2 scale, const Engine::GridLayoutGroup& layout, size_t count);
int GridColumns(float width, const Engine::GridLayoutGroup& layout);  // width in the grid's own units
// Height the grid needs for `count` children at `width` (both in the grid's own units).
float GridPreferredHeight(const Engine::GridLayoutGroup& layout, float width, size_t count);

// A vertical stack from the top (or a horizontal row from the left) of children whose sizes along the
// stacking axis are `sizes` (own units); across it each child fills the padded group.
std::vector<Box> StackCells(const Box& group, Engine::Vector2 scale, const Engine::VerticalLayoutGroup& layout,
                            const std::vector<float>& sizes);
float StackPreferredSize(const Engine::VerticalLayoutGroup& layout, const std::vector<float>& sizes);

}  // namespace Render
