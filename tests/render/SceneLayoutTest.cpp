/*
 * Checks the layout arithmetic on plain values, without a runtime or a window. A rect is resolved
 * against its parent's box and then scaled about its pivot; grids and stacks first report their
 * size and then place their cells. Boxes are given as left, bottom, right, top with y pointing up,
 * so cells that run downwards have falling y values.
 */
#include <gtest/gtest.h>

#include "engine/RectTransform.h"
#include "engine/Ui.h"
#include "render/SceneLayout.h"

namespace Render {
namespace {

void ExpectBox(const Box& got, const Box& want, const char* what) {
    EXPECT_FLOAT_EQ(got.x0, want.x0) << what;
    EXPECT_FLOAT_EQ(got.y0, want.y0) << what;
    EXPECT_FLOAT_EQ(got.x1, want.x1) << what;
    EXPECT_FLOAT_EQ(got.y1, want.y1) << what;
}

TEST(SceneLayout, RectsResolveAgainstTheirParent) {
    struct Case {
        const char* name;
        Engine::Vector2 anchorMin, anchorMax, offsetMin, offsetMax, pivot;
        Engine::Vector3 scale;
        Engine::Vector2 parentScale;
        Box want;
    };
    // The parent starts at x = 100, so a result that forgets its origin fails.
    const Box parent{100, 0, 1100, 2000};
    const Case cases[] = {
        {"stretched with margins",
         {0, 0},
         {1, 1},
         {10, 20},
         {-30, -40},
         {0.5f, 0.5f},
         {1, 1, 1},
         {1, 1},
         {110, 20, 1070, 1960}},
        {"a point anchor with a size",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {-50, -25},
         {50, 25},
         {0.5f, 0.5f},
         {1, 1, 1},
         {1, 1},
         {550, 975, 650, 1025}},
        {"the bottom band",
         {0, 0},
         {1, 0.1f},
         {0, 0},
         {0, 0},
         {0.5f, 0.5f},
         {1, 1, 1},
         {1, 1},
         {100, 0, 1100, 200}},
        {"offsets follow the parent's scale",
         {0, 0},
         {1, 1},
         {10, 20},
         {-30, -40},
         {0.5f, 0.5f},
         {1, 1, 1},
         {0.5f, 2},
         {105, 40, 1085, 1920}},
        {"scaled about a top-left pivot",
         {0, 1},
         {0, 1},
         {0, -100},
         {200, 0},
         {0, 1},
         {2, 0.5f, 1},
         {1, 1},
         {100, 1950, 500, 2000}},
    };
    for (const Case& c : cases) {
        Engine::RectTransform rt;
        rt.anchorMin = c.anchorMin;
        rt.anchorMax = c.anchorMax;
        rt.offsetMin = c.offsetMin;
        rt.offsetMax = c.offsetMax;
        rt.pivot = c.pivot;
        // The parent's scale acts on the offsets: 10 times 0.5 puts the left edge at 105. The
        // rect's own scale comes last: a box of 100, 1900, 300, 2000 scaled by 2 and 0.5 about its
        // top left becomes 100, 1950, 500, 2000.
        const Box box = ScaleAbout(ResolveRect(parent, c.parentScale, rt), c.pivot, {c.scale.x, c.scale.y});
        ExpectBox(box, c.want, c.name);
    }
}

TEST(SceneLayout, GridsAndStacksSizeToTheirChildren) {
    Engine::GridLayoutGroup grid;
    grid.cellSize = {200, 100};
    grid.spacing = {25, 10};
    grid.padding = {50, 50, 20, 30};
    // Padding leaves 900; four cells and three gaps take 875, and a fifth would not fit.
    EXPECT_EQ(GridColumns(1000, grid), 4) << "as many as fit the padded width";
    EXPECT_EQ(GridColumns(100, grid), 1) << "never fewer than one";
    // Nine cells in four columns need three rows.
    EXPECT_FLOAT_EQ(GridPreferredHeight(grid, 1000, 9), 20 + 30 + 3 * 100 + 2 * 10);
    EXPECT_FLOAT_EQ(GridPreferredHeight(grid, 1000, 0), 50);
    grid.constraintCount = 2;
    EXPECT_EQ(GridColumns(1000, grid), 2);

    Engine::VerticalLayoutGroup stack;
    stack.spacing = 8;
    stack.padding = {4, 6, 10, 12};
    EXPECT_FLOAT_EQ(StackPreferredSize(stack, {100, 50, 25}), 10 + 12 + 175 + 16);
    const auto cells = StackCells({0, 0, 500, 1000}, {1, 1}, stack, {100, 50});
    ASSERT_EQ(cells.size(), 2u);
    // The top edge is 1000 less the padding of 10, and the next cell starts a spacing of 8 below
    // the first.
    ExpectBox(cells[0], {4, 890, 494, 990}, "first from the top");
    ExpectBox(cells[1], {4, 832, 494, 882}, "then downwards");
    stack.horizontal = true;
    EXPECT_FLOAT_EQ(StackPreferredSize(stack, {100, 50}), 4 + 6 + 150 + 8);
    const auto row = StackCells({0, 0, 500, 1000}, {1, 1}, stack, {100, 50});
    ExpectBox(row[0], {394, 12, 494, 990}, "a row starts at the right");
    ExpectBox(row[1], {336, 12, 386, 990}, "and goes leftwards");

    // Zero returns the grid to fitting its columns to the width, so the fifth cell opens a second
    // row.
    grid.constraintCount = 0;
    const auto gridCells = GridCells({0, 0, 1000, 500}, {1, 1}, grid, 5);
    ASSERT_EQ(gridCells.size(), 5u);
    ExpectBox(gridCells[0], {750, 380, 950, 480}, "the first cell is the top right one");
    ExpectBox(gridCells[1], {525, 380, 725, 480}, "the row fills leftwards");
    ExpectBox(gridCells[4], {750, 270, 950, 370}, "the next row starts at the right again");
}

}  // namespace
}  // namespace Render
