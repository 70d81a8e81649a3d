// The cut stock's pictures: the size of the shaded images whatever the
// field's shape, and the marks of the findings on them.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/unit/view/cut/cutting.h"
#include "view/cut/shade.h"

namespace ranvek::view::cut {
namespace {

// No image has a side longer than 1,024 pixels, however long and thin the
// field: the top view takes a square of cells a pixel, the isometric view
// its longer side at 1,024 at most; a small field is drawn larger.
TEST(CutPanels, ImagesNoLongerThan1024Pixels) {
  struct Case {
    const char* what;
    double width, depth;  // mm, in cells of 0.5 mm
    int topWidth, topHeight, isoWidth, isoHeight;
  };
  const Case cases[] = {
      {"4,096 cells along X, 2 across", 2048, 1, 1024, 1, 1024, 592},
      {"4,096 cells along Y, 2 across", 1, 2048, 1, 1024, 1024, 592},
      {"4,095 cells along X, 3 across", 2047.5, 1.5, 1024, 1, 1024, 592},
      // Isometric: two pixels a millimetre, a pixel a cell, within the bound.
      {"1,025 cells along X: two cells a pixel", 512.5, 0.5, 513, 1, 889, 515},
      {"1,024 cells along X: a cell a pixel", 512, 0.5, 1024, 1, 888, 515},
      {"100 cells by 2: four pixels a cell", 50, 1, 400, 8, 480, 288},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cutting run({0, 0, -1}, {c.width, c.depth, 0}, 0.5);
    run.simulation->finish();
    const ShadedImage top = shadeTop(*run.simulation);
    const ShadedImage iso = shadeIsometric(*run.simulation);
    EXPECT_EQ(top.width, c.topWidth);
    EXPECT_EQ(top.height, c.topHeight);
    EXPECT_EQ(iso.width, c.isoWidth);
    EXPECT_EQ(iso.height, c.isoHeight);
    EXPECT_EQ(top.rgb.size(), static_cast<std::size_t>(top.width) * static_cast<std::size_t>(top.height) * 3);
    EXPECT_EQ(iso.rgb.size(), static_cast<std::size_t>(iso.width) * static_cast<std::size_t>(iso.height) * 3);
  }
}

// A finding whose place lies above the stock's top or below its bottom (the
// end of the move that did it) is marked in the isometric view at that top
// or bottom, where a finding at the same X and Y on it is marked: on the
// stock's picture, not beside it.  The top view marks X and Y alone.
TEST(CutPanels, MarksOfFindingsOutsideTheStockAtItsTopOrBottom) {
  struct Case {
    const char* what;
    Point from, outside, onStock;
  };
  const Case cases[] = {
      {"above the top", {0, 0, -5}, {40, 0, 6}, {40, 0, 0}},
      {"below the bottom", {0, 0, -5}, {40, 0, -16}, {40, 0, -10}},
  };
  const auto marks = [](Point from, Point to, ShadedPanels& panels) {
    Cutting run({-20, -20, -10}, {60, 20, 0}, 0.5);
    run.tool("DRILL", {5});  // no shape: a finding where it cuts
    run.simulation->jump(from);
    run.simulation->line(from, to, 7);
    run.simulation->finish();
    EXPECT_EQ(run.simulation->findings().size(), 1u);
    if (run.simulation->findings().empty()) return;
    EXPECT_EQ(run.simulation->findings()[0].where.z, to.z);
    makePanels(*run.simulation, 3, panels);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShadedPanels outside, onStock;
    marks(c.from, c.outside, outside);
    marks(c.from, c.onStock, onStock);
    for (std::size_t k = 0; k < 2; ++k) {
      SCOPED_TRACE(k == 0 ? "top view" : "isometric view");
      ASSERT_EQ(outside.marks[k].size(), 1u);
      ASSERT_EQ(onStock.marks[k].size(), 1u);
      const PanelMark& mark = outside.marks[k][0];
      EXPECT_EQ(mark.number, 3u);
      EXPECT_EQ(mark.x, onStock.marks[k][0].x);
      EXPECT_EQ(mark.y, onStock.marks[k][0].y);
      EXPECT_GE(mark.y, 0);
      EXPECT_LE(mark.y, outside.panels[k].height);
    }
  }
}

}  // namespace
}  // namespace ranvek::view::cut
