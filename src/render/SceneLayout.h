#pragma once
// Where objects go: rect transforms resolved against their parent's rectangle, and the cells that layout
// groups hand their children. Everything here is in canvas units with y pointing up, as scene files are
// written; the renderer turns the results into window pixels.

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "render/HitMap.h"
#include "render/Window.h"

namespace Engine {
class Object;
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
std::vector<Box> GridCells(const Box& grid, Engine::Vector2 scale, const Engine::GridLayoutGroup& layout,
                           size_t count);
int GridColumns(float width, const Engine::GridLayoutGroup& layout);  // width in the grid's own units
// Height the grid needs for `count` children at `width` (both in the grid's own units).
float GridPreferredHeight(const Engine::GridLayoutGroup& layout, float width, size_t count);

// A vertical stack from the top (or a horizontal row from the left) of children whose sizes along the
// stacking axis are `sizes` (own units); across it each child fills the padded group.
std::vector<Box> StackCells(const Box& group, Engine::Vector2 scale,
                            const Engine::VerticalLayoutGroup& layout, const std::vector<float>& sizes);
float StackPreferredSize(const Engine::VerticalLayoutGroup& layout, const std::vector<float>& sizes);

struct ObjectParts;
class TextFitter;

// The layout of one frame's object tree, parent before children: an object's box from its rect
// transform, or the cell its parent's layout group or scroll view gave it; sizes that fit their content;
// a slider's fill. The boxes handed down are kept for the frame only.
class SceneLayout {
public:
    SceneLayout(const Window& window, TextFitter& fitter) : window_(window), fitter_(fitter) {}

    // Starts a frame whose whole picture is moved by `shake` (design units).
    void BeginFrame(Engine::Vector2 shake);
    // Design units from the top left, moved by the frame's shake.
    DesignRect ToDesign(const Box& box) const;
    // The box of `object` inside its parent's box before its own scale.
    Box Place(Engine::Object& object, const ObjectParts& parts, const Box& parent,
              Engine::Vector2 parentScale);
    // Hands the children of `object` (at `box`, accumulated scale `scale`) their boxes where a layout
    // group, a scroll view or a slider decides them. A scroll view's area comes back for the hit map.
    std::optional<ScrollArea> PlanChildren(Engine::Object& object, const ObjectParts& parts, const Box& box,
                                           Engine::Vector2 scale, const std::optional<DesignRect>& clip);

private:
    float PreferredHeight(Engine::Object& object, const ObjectParts& parts, const Box& box,
                          Engine::Vector2 scale);
    // Sizes of a stack's active children along its direction, in the stack's own units.
    std::vector<float> StackSizes(Engine::Object& object, const Engine::VerticalLayoutGroup& stack,
                                  const Box& box, Engine::Vector2 scale);

    const Window& window_;
    TextFitter& fitter_;
    Engine::Vector2 shake_{0, 0};
    // Cleared every frame, so an address cannot outlive its object here.
    std::unordered_map<const Engine::Object*, Box> forced_;
    std::unordered_map<const Engine::Object*, float> sliderFill_;
};

}  // namespace Render
