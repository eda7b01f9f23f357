#include "render/SceneLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/RectTransform.h"
#include "engine/Ui.h"

namespace Render {

Box ResolveRect(const Box& parent, Engine::Vector2 parentScale, const Engine::RectTransform& rect) {
    const float w = parent.Width();
    const float h = parent.Height();
    return {parent.x0 + rect.anchorMin.x * w + rect.offsetMin.x * parentScale.x,
            parent.y0 + rect.anchorMin.y * h + rect.offsetMin.y * parentScale.y,
            parent.x0 + rect.anchorMax.x * w + rect.offsetMax.x * parentScale.x,
            parent.y0 + rect.anchorMax.y * h + rect.offsetMax.y * parentScale.y};
}

Box ScaleAbout(const Box& box, Engine::Vector2 pivot, Engine::Vector2 scale) {
    if (scale.x == 1 && scale.y == 1) return box;
    const float px = box.x0 + pivot.x * box.Width();
    const float py = box.y0 + pivot.y * box.Height();
    return {px + (box.x0 - px) * scale.x, py + (box.y0 - py) * scale.y, px + (box.x1 - px) * scale.x,
            py + (box.y1 - py) * scale.y};
}

Box WithHeight(const Box& box, float height, float pivotY) {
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
    if (layout.constraintCount > 0) return layout.constraintCount;
    const float inner = width - layout.padding.left - layout.padding.right;
    const float step = layout.cellSize.x + layout.spacing.x;
    if (step <= 0) return 1;
    return std::max(1, static_cast<int>(std::floor((inner + layout.spacing.x) / step)));
}

std::vector<Box> GridCells(const Box& grid, Engine::Vector2 scale, const Engine::GridLayoutGroup& layout, size_t count) {
    std::vector<Box> cells;
    cells.reserve(count);
    const float sx = scale.x == 0 ? 1 : scale.x;
    const int columns = GridColumns(grid.Width() / sx, layout);
    const float left = grid.x0 + layout.padding.left * scale.x;
    const float top = grid.y1 - layout.padding.top * scale.y;
    const float cw = layout.cellSize.x * scale.x;
    const float ch = layout.cellSize.y * scale.y;
    for (size_t i = 0; i < count; ++i) {
        const int col = static_cast<int>(i % columns);
        const int row = static_cast<int>(i / columns);
        const float x0 = left + col * (cw + layout.spacing.x * scale.x);
        const float y1 = top - row * (ch + layout.spacing.y * scale.y);
        cells.push_back({x0, y1 - ch, x0 + cw, y1});
    }
    return cells;
}

float GridPreferredHeight(const Engine::GridLayoutGroup& layout, float width, size_t count) {
    const int columns = GridColumns(width, layout);
    const size_t rows = (count + columns - 1) / columns;
    float h = layout.padding.top + layout.padding.bottom;
    if (rows > 0) h += rows * layout.cellSize.y + (rows - 1) * layout.spacing.y;
    return h;
}

std::vector<Box> StackCells(const Box& group, Engine::Vector2 scale, const Engine::VerticalLayoutGroup& layout,
                            const std::vector<float>& sizes) {
    std::vector<Box> cells;
    cells.reserve(sizes.size());
    const Engine::Padding& p = layout.padding;
    if (layout.horizontal) {
        float x = group.x0 + p.left * scale.x;
        const float y0 = group.y0 + p.bottom * scale.y;
        const float y1 = group.y1 - p.top * scale.y;
        for (float size : sizes) {
            const float w = size * scale.x;
            cells.push_back({x, y0, x + w, y1});
            x += w + layout.spacing * scale.x;
        }
    } else {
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
    if (!sizes.empty()) total += layout.spacing * static_cast<float>(sizes.size() - 1);
    return total;
}

}  // namespace Render
