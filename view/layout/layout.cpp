#include "view/layout/layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ranvek::view {
namespace {

constexpr double kCos30 = 0.86602540378443864676;

// Each view's horizontal and vertical page directions (vertical upwards) as
// rows over X, Y, Z.  The view from the left looks along +X, so Y grows to
// the left in it; the isometric view looks from the front, left and above.
struct Axes {
  Point across, up;
};
constexpr std::array<Axes, kViews> kAxes = {{
    {{1, 0, 0}, {0, 1, 0}},                // from above
    {{1, 0, 0}, {0, 0, 1}},                // from the front
    {{0, -1, 0}, {0, 0, 1}},               // from the left
    {{kCos30, -kCos30, 0}, {0.5, 0.5, 1}},  // isometric
}};
constexpr std::array<std::string_view, kViews> kNames = {
    "Вид сверху (XY)", "Главный вид, спереди (XZ)", "Вид слева (YZ)", "Изометрия (спереди слева сверху)"};

// A smaller extent of the box than this share of the largest is drawn at it,
// so that a flat part still shows as a band.
constexpr double kLeastShare = 0.02;

struct Extent {
  double lowH = 0, highH = 0, lowV = 0, highV = 0;
  double width() const { return highH - lowH; }
  double height() const { return highV - lowV; }
};

std::array<Extent, kViews> extentsOf(const Box& box) {
  const Point low = box.empty ? Point{} : box.low;
  const Point high = box.empty ? Point{} : box.high;
  std::array<Extent, kViews> extents{};
  double largest = 0;
  for (std::size_t view = 0; view < kViews; ++view) {
    Extent& e = extents[view];
    e = {1e300, -1e300, 1e300, -1e300};
    for (int corner = 0; corner < 8; ++corner) {
      const Point p{corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y, corner & 4 ? high.z : low.z};
      const double h = dot(kAxes[view].across, p);
      const double v = dot(kAxes[view].up, p);
      e = {std::min(e.lowH, h), std::max(e.highH, h), std::min(e.lowV, v), std::max(e.highV, v)};
    }
    largest = std::max({largest, e.width(), e.height()});
  }
  if (largest < 1e-6) largest = 1;
  // A thin extent is widened about its middle.
  const double least = largest * kLeastShare;
  for (Extent& e : extents) {
    for (auto [lowEnd, highEnd] : {std::pair{&e.lowH, &e.highH}, std::pair{&e.lowV, &e.highV}}) {
      if (*highEnd - *lowEnd < least) {
        const double middle = (*highEnd + *lowEnd) / 2;
        *lowEnd = middle - least / 2;
        *highEnd = middle + least / 2;
      }
    }
  }
  return extents;
}

// The two columns (X, then the wider of the side and isometric views) and
// the two rows (Z, then the taller of the top and isometric views), in mm.
struct Grid {
  double left, right, upper, lower;
};

Grid gridOf(const std::array<Extent, kViews>& e) {
  return {e[kFront].width(), std::max(e[kSide].width(), e[kIso].width()), e[kFront].height(),
          std::max(e[kTop].height(), e[kIso].height())};
}

// Page units per mm that fill the area with the views, margins and gaps.
double fittingScale(const Grid& grid, Rect area) {
  const double across = area.width - 4 * kFrameMargin - kViewGap;
  const double down = area.height - 4 * kFrameMargin - 2 * kViewNameHeight - kViewGap;
  return std::max(1e-12, std::min(across / (grid.left + grid.right), down / (grid.upper + grid.lower)));
}

void writeScaleText(StandardScale& scale, double part, double paper) {
  constexpr std::string_view kLetter = "М ";
  std::size_t size = kLetter.copy(scale.text.data(), kLetter.size());
  char* const end = scale.text.data() + scale.text.size();
  size = static_cast<std::size_t>(std::to_chars(scale.text.data() + size, end, paper, std::chars_format::fixed).ptr -
                                  scale.text.data());
  scale.text[size++] = ':';
  size = static_cast<std::size_t>(std::to_chars(scale.text.data() + size, end, part, std::chars_format::fixed).ptr -
                                  scale.text.data());
  scale.size = size;
}

}  // namespace

StandardScale standardScaleAtMost(double paperPerPart) {
  // The series as listed; beyond its ends it goes on by tens.
  constexpr std::array<double, 18> kReductions = {1, 2, 2.5, 4, 5, 10, 15, 20, 25, 40, 50, 75, 100, 200, 400, 500, 800, 1000};
  constexpr std::array<double, 9> kEnlargements = {2, 2.5, 4, 5, 10, 20, 40, 50, 100};
  constexpr std::array<double, 4> kOnward = {2, 4, 5, 10};
  constexpr double kFarthest = 1e9;
  constexpr double kSlack = 1 + 1e-9;  // a scale computed as 2 may come out a hair below
  StandardScale scale;
  if (paperPerPart * kSlack >= 1) {
    double best = 1;
    for (const double e : kEnlargements) {
      if (e <= paperPerPart * kSlack) best = e;
    }
    for (double decade = kEnlargements.back(); decade < kFarthest; decade *= 10) {
      for (const double m : kOnward) {
        if (decade * m <= paperPerPart * kSlack) best = decade * m;
      }
    }
    scale.paperPerPart = best;
    writeScaleText(scale, 1, best);
    return scale;
  }
  const double wanted = 1 / std::max(paperPerPart, 1 / kFarthest);
  double best = -1;
  for (const double r : kReductions) {
    if (best < 0 && r * kSlack >= wanted) best = r;
  }
  for (double decade = kReductions.back(); best < 0 && decade < kFarthest; decade *= 10) {
    for (const double m : kOnward) {
      if (best < 0 && decade * m * kSlack >= wanted) best = decade * m;
    }
  }
  if (best < 0) best = kFarthest;
  scale.paperPerPart = 1 / best;
  writeScaleText(scale, best, 1);
  return scale;
}

Layout placeViews(const Box& whole, const Box& work, Rect area) {
  Layout layout;
  std::array<Extent, kViews> extents = extentsOf(whole);
  double fit = fittingScale(gridOf(extents), area);
  Box shown = whole;
  if (!work.empty) {
    const std::array<Extent, kViews> workExtents = extentsOf(work);
    const double workFit = fittingScale(gridOf(workExtents), area);
    if (fit < 0.5 * workFit) {
      extents = workExtents;
      fit = workFit;
      shown = work;
      layout.cut = true;
    }
  }
  layout.scale = standardScaleAtMost(fit / kPageUnitsPerMm);
  const double s = layout.scale.paperPerPart * kPageUnitsPerMm;
  layout.unitsPerMm = s;
  const Grid grid = gridOf(extents);
  const double columns[2] = {area.left, area.left + grid.left * s + 2 * kFrameMargin + kViewGap};
  const double rows[2] = {area.top + kViewNameHeight,
                          area.top + 2 * kViewNameHeight + grid.upper * s + 2 * kFrameMargin + kViewGap};
  constexpr std::array<std::array<int, 2>, kViews> kCell = {{{0, 1}, {0, 0}, {1, 0}, {1, 1}}};  // column, row
  for (std::size_t view = 0; view < kViews; ++view) {
    const Extent& e = extents[view];
    ViewPlace& place = layout.views[view];
    const double left = columns[kCell[view][0]];
    const double top = rows[kCell[view][1]];
    place.frame = {left, top, e.width() * s + 2 * kFrameMargin, e.height() * s + 2 * kFrameMargin};
    const Point a = kAxes[view].across;
    const Point u = kAxes[view].up;
    place.toPage.m = {{{s * a.x, s * a.y, s * a.z}, {-s * u.x, -s * u.y, -s * u.z}}};
    place.toPage.offset = {left + kFrameMargin - e.lowH * s, top + kFrameMargin + e.highV * s};
    // The origin corner: on the frame's edge that the axes leave from, or,
    // where they leave from no edge (across the isometric view), at the box's
    // lowest corner.
    const Point2 low = place.toPage(shown.empty ? Point{} : shown.low);
    const Point2 sum = place.toPage.direction({1, 1, 1});
    const double still = 1e-9 * s;
    place.origin = {sum.x > still ? place.frame.left : sum.x < -still ? place.frame.right() : low.x,
                    sum.y < -still ? place.frame.bottom() : sum.y > still ? place.frame.top : low.y};
    place.name = kNames[view];
    const Point normal = cross(a, u);
    place.towardsViewer = (1 / length(normal)) * normal;
    place.facingScale = s * length(a);
  }
  layout.width = columns[1] + std::max(layout.views[kSide].frame.width, layout.views[kIso].frame.width) - area.left;
  layout.height = rows[1] + std::max(layout.views[kTop].frame.height, layout.views[kIso].frame.height) - area.top;
  return layout;
}

}  // namespace ranvek::view
