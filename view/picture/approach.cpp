// The moves to and from the start point (picture.h): dashed, and where the
// frames hold only the work, cut at the frame with the point they go on to
// written there.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "svg.h"
#include "view/picture/picture.h"

namespace ranvek::view {
using namespace svg;
namespace {

// The part of the segment a-b inside `frame` as shares along it; false when
// none of it is.
bool clip(Point2 a, Point2 b, const Rect& frame, double& first, double& last) {
  first = 0;
  last = 1;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const std::array<double, 4> towards = {-dx, dx, -dy, dy};
  const std::array<double, 4> room = {a.x - frame.left, frame.right() - a.x, a.y - frame.top, frame.bottom() - a.y};
  for (std::size_t i = 0; i < 4; ++i) {
    if (towards[i] == 0) {
      if (room[i] < 0) return false;
      continue;
    }
    const double share = room[i] / towards[i];
    if (towards[i] < 0) {
      first = std::max(first, share);
    } else {
      last = std::min(last, share);
    }
  }
  return first <= last;
}

bool finite(Point2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

void Picture::takeCutsOf(const Picture& second) {
  for (std::size_t i = 0; i < second.cutCount_; ++i) keepCut(second.cuts_[i].view, second.cuts_[i].at, second.cuts_[i].beyond);
}

// A move cut at a frame: its end written there once, however many moves
// lead to it, as room allows.
void Picture::keepCut(std::size_t view, Point2 at, Point beyond) {
  bool known = false;
  for (std::size_t i = 0; i < cutCount_; ++i) {
    const Point gap = cuts_[i].beyond - beyond;
    known = known || (cuts_[i].view == view && std::fabs(gap.x) < kSamePoint && std::fabs(gap.y) < kSamePoint &&
                      std::fabs(gap.z) < kSamePoint);
  }
  if (!known && cutCount_ < cuts_.size()) cuts_[cutCount_++] = {view, at, beyond};
}

// A move to or from the start point: dashed, a path of its own, and when the
// frames hold only the work, cut where it leaves the frame with the point it
// goes on to written there.
void Picture::drawApproach(Point from, Point to) {
  TextOutput& o = output_;
  for (std::size_t view = 0; view < kViews; ++view) {
    Track& track = tracks_[view];
    endRun(track);
    track.placed = false;
    const ViewPlace& place = sheet_.layout.views[view];
    const Point2 a = place.toPage(from);
    const Point2 b = place.toPage(to);
    double first = 0, last = 1;
    if (!finite(a) || !finite(b) || (sheet_.layout.cut && !clip(a, b, place.frame, first, last))) continue;
    const Point2 d{b.x - a.x, b.y - a.y};
    const Point2 begin{a.x + d.x * first, a.y + d.y * first};
    const Point2 end{a.x + d.x * last, a.y + d.y * last};
    text(o, "<path class=\"a t");
    number(o, static_cast<double>(colourOf(tool_)));
    text(o, "\" d=\"");
    pathPoint(o, "M", begin);
    pathPoint(o, "L", end);
    text(o, "\"/>\n");
    for (const auto& [share, at, beyond] : {std::tuple{first, begin, from}, std::tuple{1 - last, end, to}}) {
      if (share > 0) keepCut(view, at, beyond);
    }
  }
}

}  // namespace ranvek::view
