// Where the four views of a path lie on a page, laid out as a drawing is
// read here (first-angle projection): the front view (XZ) is the main view,
// the view from above (XY) lies below it, the view from the left (YZ) to its
// right, and the isometric view in the free corner below that.  All four are
// drawn at one scale, a standard drawing scale, so that a page printed at
// 96 page units to the inch measures true.
//
// Everything that draws views (the SVG picture, a page, shaded views) places
// them through placeViews() and maps points with ViewPlace::toPage, so that
// the views agree wherever they are drawn.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "view/path/geometry.h"
#include "view/path/survey.h"

namespace ranvek::view {

struct Point2 {
  double x = 0, y = 0;
};

inline constexpr std::size_t kViews = 4;
// The views by index; the order is the frames' ids in the picture.
enum ViewIndex : std::size_t { kTop, kFront, kSide, kIso };

// Page units (CSS pixels) in a millimetre of paper.
inline constexpr double kPageUnitsPerMm = 96 / 25.4;

// A rectangle on the page, y downwards.
struct Rect {
  double left = 0, top = 0, width = 0, height = 0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
  bool contains(Point2 p) const { return p.x >= left && p.x <= right() && p.y >= top && p.y <= bottom(); }
  bool overlaps(const Rect& other) const {
    return left < other.right() && other.left < right() && top < other.bottom() && other.top < bottom();
  }
};

// An affine map from the part's millimetres to page units: a 2x3 matrix and
// an offset.  page.x = m[0]·p + offset[0], page.y = m[1]·p + offset[1].
struct Projection {
  std::array<std::array<double, 3>, 2> m{};
  std::array<double, 2> offset{};
  Point2 operator()(Point p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + offset[0],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + offset[1]};
  }
  // Where a direction of the part points on the page (no offset).
  Point2 direction(Point d) const {
    return {m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z, m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z};
  }
};

struct ViewPlace {
  Rect frame;          // the box's projection with a margin for marks and strokes
  Projection toPage;   // mm of the part to page units
  Point2 origin;       // where the axis arrows start: the frame's corner the axes leave from
  Point towardsViewer;  // unit; an arc about this axis looks like a circle
  double facingScale = 1;  // page units per mm in the planes that face the viewer
  std::string_view name;  // UTF-8, with the direction the view looks from
};

// A drawing scale of the standard series, as part : paper or paper : part.
struct StandardScale {
  double paperPerPart = 1;  // paper millimetres for a millimetre of the part
  std::array<char, 16> text{};  // "М 1:2", "М 2.5:1" in UTF-8
  std::size_t size = 0;
  std::string_view view() const { return {text.data(), size}; }
};

// The largest standard scale not above `paperPerPart` (the smallest one when
// every one is above it).
StandardScale standardScaleAtMost(double paperPerPart);

struct Layout {
  std::array<ViewPlace, kViews> views{};
  StandardScale scale;
  double unitsPerMm = 1;  // page units per millimetre of the part
  double width = 0, height = 0;  // the room the views take, from the area's corner
  bool cut = false;  // the frames hold the work box; moves beyond it are cut at the frames
};

// Lays the views out in `area` for the path's whole box and its work box
// (the cutting moves alone, without the moves to and from the start point).
// The frames hold the whole box unless that would draw the work at less than
// half the scale it gets alone; then they hold the work box, and `cut` says
// so.  An empty box lays out a point at the origin.
Layout placeViews(const Box& whole, const Box& work, Rect area);

// How far from the path as drawn a point merged away may lie, in page
// units: the picture's merging and the page's.
inline constexpr double kMergeTolerance = 0.25;

// The room a view's name and its axis arrows take above and beside a frame.
inline constexpr double kViewNameHeight = 22;
inline constexpr double kFrameMargin = 12;
inline constexpr double kViewGap = 48;

}  // namespace ranvek::view
