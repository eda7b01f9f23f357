/*
 * Resolves anchored rectangles, arranges grids and stacks, and sizes objects to their content. The
 * free functions are plain geometry, and SceneLayout adds the state of one frame to them.
 * PlanChildren stores boxes and slider values that Place reads when the children's turn comes, so
 * a parent has to be planned before its children are placed. Measuring content can recurse through
 * nested stacks. Text is measured in window pixels and the result divided by the window scale to
 * get back to canvas units.
 */
#include "render/SceneLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/Object.h"
#include "engine/RectTransform.h"
#include "engine/Ui.h"
#include "render/ObjectParts.h"
#include "render/TextFitter.h"

namespace Render {

Box ResolveRect(const Box& parent, Engine::Vector2 parentScale, const Engine::RectTransform& rect) {
    // Anchors are fractions of a parent box that is already scaled, so only the offsets take the
    // scale. In a parent from 0 to 1000 at scale 0.5, anchors 0 and 1 with offsets 20 and -20 give
    // 10 to 990.
    const float w = parent.Width();
    const float h = parent.Height();
    return {parent.x0 + rect.anchorMin.x * w + rect.offsetMin.x * parentScale.x,
            parent.y0 + rect.anchorMin.y * h + rect.offsetMin.y * parentScale.y,
            parent.x0 + rect.anchorMax.x * w + rect.offsetMax.x * parentScale.x,
            parent.y0 + rect.anchorMax.y * h + rect.offsetMax.y * parentScale.y};
}

Box ScaleAbout(const Box& box, Engine::Vector2 pivot, Engine::Vector2 scale) {
    if (scale.x == 1 && scale.y == 1) return box;
    // The pivot point stays still and each edge moves relative to it. A box from 0 to 100 with
    // pivot 0.25 and scale 2 has its pivot at 25 and becomes -25 to 175.
    const float px = box.x0 + pivot.x * box.Width();
    const float py = box.y0 + pivot.y * box.Height();
    return {px + (box.x0 - px) * scale.x, py + (box.y0 - py) * scale.y, px + (box.x1 - px) * scale.x,
            py + (box.y1 - py) * scale.y};
}

Box WithHeight(const Box& box, float height, float pivotY) {
    // With pivotY 1 the top edge stays: a box from 0 to 100 given height 40 becomes 60 to 100.
    const float py = box.y0 + pivotY * box.Height();
    const float y0 = py - pivotY * height;
    return {box.x0, y0, box.x1, y0 + height};
}

Box WithWidth(const Box& box, float width, float pivotX) {
    const float px = box.x0 + pivotX * box.Width();
    const float x0 = px - pivotX * width;
    return {x0, box.y0, x0 + width, box.y1};
}

int GridColumns(float width, const Engine::GridLayoutGroup& layout) {
    // A fixed column count wins over whatever the width would allow.
    if (layout.constraintCount > 0) return layout.constraintCount;
    const float inner = width - layout.padding.left - layout.padding.right;
    const float step = layout.cellSize.x + layout.spacing.x;
    if (step <= 0) return 1;
    // n columns need only n - 1 gaps, so one spacing is added to make whole steps. Width 330 with
    // paddings of 10, cells of 100 and spacing 5 gives (310 + 5) / 105 = 3. The result is at least
    // 1 because callers divide by it.
    return std::max(1, static_cast<int>(std::floor((inner + layout.spacing.x) / step)));
}

std::vector<Box> GridCells(const Box& grid, Engine::Vector2 scale, const Engine::GridLayoutGroup& layout,
                           size_t count) {
    std::vector<Box> cells;
    cells.reserve(count);
    // A grid scaled to zero would divide by zero here. Its columns are counted as if unscaled, and
    // its cells still come out with no width.
    const float sx = scale.x == 0 ? 1 : scale.x;
    const int columns = GridColumns(grid.Width() / sx, layout);
    // Persian reads from the right: the first cell is the top right one, and a row fills leftwards.
    const float right = grid.x1 - layout.padding.right * scale.x;
    const float top = grid.y1 - layout.padding.top * scale.y;
    const float cw = layout.cellSize.x * scale.x;
    const float ch = layout.cellSize.y * scale.y;
    for (size_t i = 0; i < count; ++i) {
        // With 3 columns, child 4 gets column 1 and row 1, the middle of the second row.
        const int col = static_cast<int>(i % columns);
        const int row = static_cast<int>(i / columns);
        // Columns count from the right edge: with right at 400, cells of 100 and spacing 10,
        // column 1 starts at 190.
        const float x0 = right - cw - col * (cw + layout.spacing.x * scale.x);
        const float y1 = top - row * (ch + layout.spacing.y * scale.y);
        cells.push_back({x0, y1 - ch, x0 + cw, y1});
    }
    return cells;
}

float GridPreferredHeight(const Engine::GridLayoutGroup& layout, float width, size_t count) {
    const int columns = GridColumns(width, layout);
    // Rounds up, so a part-filled row counts as a whole one: 7 children in 3 columns need 3 rows.
    const size_t rows = (count + columns - 1) / columns;
    float h = layout.padding.top + layout.padding.bottom;
    // rows is unsigned, so without the check rows - 1 would wrap for an empty grid. Such a grid is
    // as tall as its paddings.
    if (rows > 0) h += rows * layout.cellSize.y + (rows - 1) * layout.spacing.y;
    return h;
}

std::vector<Box> StackCells(const Box& group, Engine::Vector2 scale,
                            const Engine::VerticalLayoutGroup& layout, const std::vector<float>& sizes) {
    std::vector<Box> cells;
    cells.reserve(sizes.size());
    const Engine::Padding& p = layout.padding;
    if (layout.horizontal) {
        // A row of cards starts at the right, as the text around it does.
        float x = group.x1 - p.right * scale.x;
        const float y0 = group.y0 + p.bottom * scale.y;
        const float y1 = group.y1 - p.top * scale.y;
        for (float size : sizes) {
            const float w = size * scale.x;
            // x is the right edge of the next cell. From a group edge at 500 with padding 10 and
            // spacing 20, sizes 100 and 50 take 390 to 490 and 320 to 370.
            cells.push_back({x - w, y0, x, y1});
            x -= w + layout.spacing * scale.x;
        }
    } else {
        // y points up, so the first child hangs from the top edge and y falls with each one.
        float y = group.y1 - p.top * scale.y;
        const float x0 = group.x0 + p.left * scale.x;
        const float x1 = group.x1 - p.right * scale.x;
        for (float size : sizes) {
            const float h = size * scale.y;
            cells.push_back({x0, y - h, x1, y});
            y -= h + layout.spacing * scale.y;
        }
    }
    return cells;
}

float StackPreferredSize(const Engine::VerticalLayoutGroup& layout, const std::vector<float>& sizes) {
    const Engine::Padding& p = layout.padding;
    float total = layout.horizontal ? p.left + p.right : p.top + p.bottom;
    for (float s : sizes) total += s;
    // There is one gap fewer than children; the check keeps size() - 1 from wrapping when there
    // are none.
    if (!sizes.empty()) total += layout.spacing * static_cast<float>(sizes.size() - 1);
    return total;
}

void SceneLayout::BeginFrame(Engine::Vector2 shake) {
    shake_ = shake;
    // Place prefers these entries to an object's own rect, so one left from the last frame would
    // pin an object that no longer has a cell.
    forced_.clear();
    sliderFill_.clear();
}

DesignRect SceneLayout::ToDesign(const Box& box) const {
    // Flips the y axis: at a design height of 1000, a box whose top is at 900 starts 100 from the
    // top. The shake is added after the flip, so a positive y moves the picture down.
    return {box.x0 + shake_.x, static_cast<float>(window_.DesignHeight()) - box.y1 + shake_.y, box.Width(),
            box.Height()};
}

float SceneLayout::PreferredHeight(Engine::Object& object, const ObjectParts& parts, const Box& box,
                                   Engine::Vector2 scale) {
    if (parts.grid) {
        size_t count = 0;
        // Only active children count, the same ones PlanChildren gives cells to.
        for (const auto& child : object.children()) count += child->activeSelf() ? 1 : 0;
        return GridPreferredHeight(*parts.grid, box.Width() / scale.x, count) * scale.y;
    }
    if (parts.stack) {
        const std::vector<float> sizes = StackSizes(object, *parts.stack, box, scale);
        // In a vertical stack the sizes are heights and add up. In a row they are widths, so the
        // height comes from the tallest child instead.
        if (!parts.stack->horizontal) return StackPreferredSize(*parts.stack, sizes) * scale.y;
        float tallest = 0;
        for (const auto& child : object.children())
            if (child->activeSelf())
                tallest = std::max(tallest, ResolveRect(box, scale, *child->rect()).Height() / scale.y);
        return (tallest + parts.stack->padding.top + parts.stack->padding.bottom) * scale.y;
    }
    if (parts.text && !parts.text->text.empty()) {
        const SDL_Rect pixels = window_.ToPixels(ToDesign(box));
        const TextLook look = LookOf(*parts.text);
        // The font is measured at its rounded pixel size, the way DrawString starts out.
        const int size =
            std::max(1, static_cast<int>(std::lround(look.fontSize * window_.Scale() * scale.y)));
        return fitter_.Layout(parts.text->text, look, pixels, size)->Height() / window_.Scale();
    }
    return box.Height();
}

std::vector<float> SceneLayout::StackSizes(Engine::Object& object, const Engine::VerticalLayoutGroup& stack,
                                           const Box& box, Engine::Vector2 scale) {
    std::vector<float> sizes;
    for (const auto& child : object.children()) {
        // Skipping inactive children keeps this list in step with the active list in PlanChildren,
        // which pairs sizes and objects by index.
        if (!child->activeSelf()) continue;
        Box childBox = ResolveRect(box, scale, *child->rect());
        if (stack.horizontal) {
            sizes.push_back(childBox.Width() / scale.x);
            continue;
        }
        // A child that fits its content is as tall as that content at the group's width.
        childBox.x0 = box.x0 + stack.padding.left * scale.x;
        childBox.x1 = box.x1 - stack.padding.right * scale.x;
        const ObjectParts childParts = PartsOf(*child);
        const bool fits =
            childParts.fitter && childParts.fitter->verticalFit == Engine::FitMode::PreferredSize;
        // Both branches give scaled heights. Dividing by the scale returns own units, which
        // StackCells multiplies again.
        sizes.push_back((fits ? PreferredHeight(*child, childParts, childBox, scale) : childBox.Height()) /
                        scale.y);
    }
    return sizes;
}

Box SceneLayout::Place(Engine::Object& object, const ObjectParts& parts, const Box& parent,
                       Engine::Vector2 parentScale) {
    // A box decided by the parent is final: neither the object's own anchors nor its fitter
    // changes it. StackSizes has already taken a stack child's vertical fit into account.
    if (const auto forced = forced_.find(&object); forced != forced_.end()) return forced->second;
    const Engine::RectTransform& rt = *object.rect();
    Box box = ResolveRect(parent, parentScale, rt);
    if (const auto fill = sliderFill_.find(&object); fill != sliderFill_.end()) {
        // A slider's fill spans from the left edge to the value, as a slider lays out its fill.
        const float w = parent.Width();
        // The horizontal anchors are replaced by 0 and the value. In a parent from 0 to 200 with
        // no offsets, a value of 0.25 gives 0 to 50.
        box.x0 = parent.x0 + rt.offsetMin.x * parentScale.x;
        box.x1 = parent.x0 + fill->second * w + rt.offsetMax.x * parentScale.x;
    }
    if (parts.fitter) {
        // Height is fitted first, so wrapped text is measured at the width the object had before
        // any horizontal fit.
        if (parts.fitter->verticalFit == Engine::FitMode::PreferredSize)
            box = WithHeight(box, PreferredHeight(object, parts, box, parentScale), rt.pivot.y);
        if (parts.fitter->horizontalFit == Engine::FitMode::PreferredSize && parts.text &&
            !parts.text->text.empty()) {
            const TextLook look = LookOf(*parts.text);
            const int size =
                std::max(1, static_cast<int>(std::lround(look.fontSize * window_.Scale() * parentScale.y)));
            box =
                WithWidth(box, fitter_.LineWidth(parts.text->text, look, size) / window_.Scale(), rt.pivot.x);
        }
    }
    return box;
}

std::optional<ScrollArea> SceneLayout::PlanChildren(Engine::Object& object, const ObjectParts& parts,
                                                    const Box& box, Engine::Vector2 scale,
                                                    const std::optional<DesignRect>& clip) {
    if (parts.grid || parts.stack) {
        std::vector<Engine::Object*> active;
        for (const auto& child : object.children())
            if (child->activeSelf()) active.push_back(child.get());
        std::vector<Box> cells;
        if (parts.grid) {
            cells = GridCells(box, scale, *parts.grid, active.size());
        } else {
            cells = StackCells(box, scale, *parts.stack, StackSizes(object, *parts.stack, box, scale));
        }
        // Cells and active children have the same count and order, so the index pairs them.
        for (size_t i = 0; i < active.size(); ++i) forced_[active[i]] = cells[i];
    }

    if (parts.slider) {
        const float value = std::clamp(parts.slider->normalizedValue(), 0.0f, 1.0f);
        // The fill may lie deeper than a direct child. Its value is kept by object, so Place finds
        // it whenever the walk gets there.
        Engine::Object* fill = object.Find("Fill Area/Fill");
        if (fill == nullptr) fill = object.Find("Fill");
        if (fill != nullptr) sliderFill_[fill] = value;
    }

    if (!parts.scroll || object.ChildCount() == 0) return std::nullopt;
    Engine::Object& content = *object.Child(0);
    // The first child is the scrolled content. It is placed in the ordinary way to learn its size,
    // then shifted along the scroll axis below.
    Box contentBox = Place(content, PartsOf(content), box, scale);
    // This is a reference, so the clamped position is written back to the component.
    float& position = parts.scroll->normalizedPosition;
    position = std::clamp(position, 0.0f, 1.0f);
    ScrollArea area;
    area.object = object.weak_from_this();
    area.design = ToDesign(box);
    area.clip = clip;
    area.vertical = parts.scroll->vertical;
    if (area.vertical) {
        const float h = contentBox.Height();
        // Content of 1000 in a view of 400 has a range of 600. Position 1 lines up the tops, and
        // position 0 raises the content by 600 so that the bottoms meet. Content shorter than the
        // view has range 0 and stays at the top.
        area.range = std::max(0.0f, h - box.Height());
        const float top = box.y1 + (1 - position) * area.range;
        contentBox.y1 = top;
        contentBox.y0 = top - h;
    } else {
        const float w = contentBox.Width();
        area.range = std::max(0.0f, w - box.Width());
        // Position 1 shows the left end of the content and position 0 the right end.
        const float left = box.x0 - (1 - position) * area.range;
        contentBox.x0 = left;
        contentBox.x1 = left + w;
    }
    forced_[&content] = contentBox;
    return area;
}

}  // namespace Render
