// The viewer's drawing layout: the standard scales, where the views lie and
// how points map onto them, labels kept apart, and the arcs' lengths and
// boxes along the curve drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "view/path/geometry.h"
#include "view/layout/layout.h"
#include "view/picture/picture.h"
#include "view/path/survey.h"

namespace ranvek::view {
namespace {

TEST(ViewLayout, TheLargestStandardScaleNotAboveTheFit) {
  struct Row {
    double paperPerPart;
    const char* text;
  };
  const Row rows[] = {
      {1, "М 1:1"},          {0.999, "М 1:2"},     {0.5, "М 1:2"},       {0.45, "М 1:2.5"},
      {0.3, "М 1:4"},        {0.07, "М 1:15"},     {0.014, "М 1:75"},    {0.0011, "М 1:1000"},
      {0.0009, "М 1:2000"},  {1e-4, "М 1:10000"},  {1.99, "М 1:1"},      {2, "М 2:1"},
      {3.9, "М 2.5:1"},      {4, "М 4:1"},         {19, "М 10:1"},       {150, "М 100:1"},
      {450, "М 400:1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.paperPerPart);
    const StandardScale scale = standardScaleAtMost(row.paperPerPart);
    EXPECT_EQ(scale.view(), row.text);
    EXPECT_LE(scale.paperPerPart, std::max(row.paperPerPart, 1e-12) * (1 + 1e-9));
  }
}

Box boxOf(Point low, Point high) {
  Box box;
  box.add(low);
  box.add(high);
  return box;
}

// A part 100 x 50 x 20 in an area 1000 x 800, worked by hand: the columns
// are X (100) and the isometric width ((100 + 50) cos 30 = 129.9), the rows Z
// (20) and the isometric height (20 + 75 = 95); the fit is (1000 - 4 * 12 -
// 48) / 229.9 = 3.93 units per mm, 1.04 paper mm per mm, so М 1:1 at 96 units
// to the inch (3.7795 units per mm).
TEST(ViewLayout, ViewsPlacedAsADrawingAtOneScale) {
  const Box box = boxOf({0, 0, 0}, {100, 50, 20});
  const Layout layout = placeViews(box, box, {0, 0, 1000, 800});
  const double s = 96 / 25.4;
  EXPECT_EQ(layout.scale.view(), "М 1:1");
  EXPECT_NEAR(layout.unitsPerMm, s, 1e-12);
  EXPECT_FALSE(layout.cut);
  struct Row {
    std::size_t view;
    Rect frame;
    Point point;
    Point2 page;
  };
  const double right = 100 * s + 24 + 48;  // the second column
  const double lower = 22 + 20 * s + 24 + 48 + 22;  // the second row
  const Row rows[] = {
      {kFront, {0, 22, 100 * s + 24, 20 * s + 24}, {100, 0, 20}, {12 + 100 * s, 34}},
      {kTop, {0, lower, 100 * s + 24, 50 * s + 24}, {0, 0, 0}, {12, lower + 12 + 50 * s}},
      // From the left, Y grows leftwards: Y 0 is the frame's right side.
      {kSide, {right, 22, 50 * s + 24, 20 * s + 24}, {0, 0, 0}, {right + 12 + 50 * s, 34 + 20 * s}},
      {kIso, {right, lower, 150 * 0.8660254037844386 * s + 24, 95 * s + 24}, {0, 0, 0},
       {right + 12 + 50 * 0.8660254037844386 * s, lower + 12 + 95 * s}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.view);
    const ViewPlace& place = layout.views[row.view];
    EXPECT_NEAR(place.frame.left, row.frame.left, 1e-9);
    EXPECT_NEAR(place.frame.top, row.frame.top, 1e-9);
    EXPECT_NEAR(place.frame.width, row.frame.width, 1e-9);
    EXPECT_NEAR(place.frame.height, row.frame.height, 1e-9);
    const Point2 page = place.toPage(row.point);
    EXPECT_NEAR(page.x, row.page.x, 1e-9);
    EXPECT_NEAR(page.y, row.page.y, 1e-9);
  }
  // The axes leave from the frames' corners; across the isometric view from
  // the box's lowest corner.
  EXPECT_NEAR(layout.views[kFront].origin.x, 0, 1e-9);
  EXPECT_NEAR(layout.views[kFront].origin.y, 22 + 20 * s + 24, 1e-9);
  EXPECT_NEAR(layout.views[kSide].origin.x, right + 50 * s + 24, 1e-9);
  EXPECT_NEAR(layout.views[kIso].origin.x, rows[3].page.x, 1e-9);
  EXPECT_NEAR(layout.views[kIso].origin.y, lower + 95 * s + 24, 1e-9);
}

// The frames hold the work alone when the whole box would draw it at less
// than half the scale.
TEST(ViewLayout, FramesHoldTheWorkWhenTheApproachWouldShrinkIt) {
  const Box work = boxOf({10, 10, 0}, {30, 30, 5});
  struct Row {
    Point far;
    bool cut;
  };
  const Row rows[] = {{{0, 0, 100}, true}, {{0, 0, 20}, false}, {{32, 30, 5}, false}, {{-200, 0, 0}, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.far.z);
    Box whole = work;
    whole.add(row.far);
    const Layout layout = placeViews(whole, work, {0, 0, 900, 700});
    EXPECT_EQ(layout.cut, row.cut);
    // What the frames hold fits the area.
    EXPECT_LE(layout.width, 900 + 1e-9);
    EXPECT_LE(layout.height, 700 + 1e-9);
    const Point2 corner = layout.views[kTop].toPage(row.cut ? Point{30, 10, 0} : row.far);
    EXPECT_TRUE(layout.views[kTop].frame.contains(corner));
  }
}

TEST(ViewLayout, LabelsPlacedWhereNoneCoversAnother) {
  LabelPlacer placer;
  const Rect page{0, 0, 200, 200};
  placer.take({95, 95, 10, 10});  // a mark at (100, 100)
  std::vector<Rect> placed;
  for (int i = 0; i < 12; ++i) {
    Rect box;
    if (placer.place({100, 100}, 14, 12, page, box)) placed.push_back(box);
  }
  EXPECT_GE(placed.size(), 8u);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(placed[i].overlaps({95, 95, 10, 10}));
    EXPECT_TRUE(placed[i].left >= 0 && placed[i].right() <= 200 && placed[i].top >= 0 && placed[i].bottom() <= 200);
    for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(placed[i].overlaps(placed[j])) << j;
  }
  // A corner of the page leaves fewer places; none outside it.
  Rect box;
  ASSERT_TRUE(placer.place({2, 2}, 14, 12, page, box));
  EXPECT_GE(box.left, 0);
  EXPECT_GE(box.top, 0);
}

// The length and the box of an arc along the curve at() draws, against a
// polyline of a million chords.
TEST(ViewGeometry, ArcsMeasuredAlongTheCurveDrawn) {
  struct Row {
    const char* name;
    Point start, end, centre, axis;
  };
  const Row rows[] = {
      {"circle", {10, 0, 0}, {0, -10, 0}, {0, 0, 0}, {0, 0, 1}},
      {"helix", {10, 0, 0}, {10, 0, -5}, {0, 0, 0}, {0, 0, -1}},
      // About X = Y, rising 3 along it: X and Y turn where the rise offsets the turn.
      {"tilted helix", {0, 0, 10}, {9.1924, -4.9497, 0}, {0, 0, 0}, {1, 1, 0}},
      {"spiral out", {1, 0, 0}, {0, -60, 0}, {0, 0, 0}, {0, 0, 1}},
      {"spiral in", {0, 30, 0}, {10, 0, 0}, {0, 0, 0}, {0, 0, 1}},
      {"tilted spiral", {0, 10, 0}, {0, 0, 12}, {0, 0, 0}, {1, 0, 0}},
      {"helical spiral", {5, 0, 0}, {-20, 0, 3}, {0, 0, 0}, {0.3, 0.2, 1}},
      {"almost a circle", {10, 0, 0}, {-10.0002, 0, 0}, {0, 0, 0}, {0, 0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Arc arc;
    ASSERT_TRUE(makeArc(row.start, row.end, row.centre, row.axis, arc));
    constexpr int kChords = 1000000;
    double length = 0;
    Box brute;
    Point last = arc.start;
    brute.add(last);
    for (int i = 1; i <= kChords; ++i) {
      const Point p = arc.at(arc.sweep * i / kChords);
      length += view::length(p - last);
      brute.add(p);
      last = p;
    }
    EXPECT_NEAR(arc.pathLength(), length, 1e-6 * length);
    Box box;
    box.add(arc.start);
    box.add(arc.end);
    addArcExtremes(arc, box);
    for (const auto& [got, wanted] : {std::pair{box.low, brute.low}, std::pair{box.high, brute.high}}) {
      EXPECT_NEAR(got.x, wanted.x, 1e-7);
      EXPECT_NEAR(got.y, wanted.y, 1e-7);
      EXPECT_NEAR(got.z, wanted.z, 1e-7);
    }
  }
  // An Archimedean spiral from radius 10 to 20 in one turn, worked by hand:
  // with k = 10 / (2 pi), its length is (F(20) - F(10)) / k where
  // F(r) = (r sqrt(r^2 + k^2) + k^2 asinh(r / k)) / 2: 94.7975 (within 0.0001).
  Arc spiral;
  ASSERT_TRUE(makeArc({10, 0, 0}, {20, 0, 0}, {0, 0, 0}, {0, 0, 1}, spiral));
  EXPECT_NEAR(spiral.sweep, 2 * kPi, 1e-12);
  EXPECT_NEAR(spiral.pathLength(), 94.7975, 1e-4);
}

}  // namespace
}  // namespace ranvek::view
