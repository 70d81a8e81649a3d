// The path's strokes (picture.h): each view's track of path data, its
// points merged by the view's simplifier and written as they come, in
// pieces that fit the track's room; arcs that face a view written as arcs.
#include <algorithm>
#include <cmath>

#include "svg.h"
#include "view/picture/picture.h"

namespace ranvek::view {
using namespace svg;

void Picture::put(Track& track, std::string_view bytes) {
  if (track.size + bytes.size() > track.data.size()) return;  // never: flushed before it fills
  bytes.copy(track.data.data() + track.size, bytes.size());
  track.size += bytes.size();
}

void Picture::putNumber(Track& track, double value) {
  std::array<char, 32> digits;
  put(track, {digits.data(), formatCoordinate(digits, value)});
}

void Picture::beginPath(Track& track) {
  track.size = 0;
  put(track, "<path class=\"t");
  putNumber(track, static_cast<double>(colourOf(tool_)));
  put(track, "\" d=\"");
  track.open = true;
}

void Picture::flushTrack(Track& track) {
  if (!track.open) return;
  put(track, "\"/>\n");
  output_.write({track.data.data(), track.size});
  track.size = 0;
  track.open = false;
}

void Picture::writePoint(Track& track, char command, Point2 p) {
  if (track.size + kLongestCommand > track.data.size()) {
    flushTrack(track);
    if (command != 'M') {
      beginPath(track);
      put(track, "M");
      putNumber(track, track.last.x);
      put(track, " ");
      putNumber(track, track.last.y);
    }
  }
  if (!track.open) beginPath(track);
  if (command == 'L' && std::llround(p.x * 10) == std::llround(track.last.x * 10) &&
      std::llround(p.y * 10) == std::llround(track.last.y * 10)) {
    return;
  }
  const char letter[1] = {command};
  put(track, {letter, 1});
  putNumber(track, p.x);
  put(track, " ");
  putNumber(track, p.y);
  track.last = p;
}

void Picture::endRun(Track& track) {
  Point2 held;
  if (track.simplifier.finish(held)) writePoint(track, 'L', held);
}

void Picture::closeTracks() {
  drawPending();
  for (Track& track : tracks_) {
    endRun(track);
    flushTrack(track);
    track.placed = false;
  }
}

void Picture::toolStarted(const Statement&) {
  closeTracks();
  ++tool_;
}

void Picture::resume(std::size_t tools, const StartPoint& start) {
  tool_ = tools;
  start_ = start;
}

void Picture::jump(Point to) {
  drawPending();
  // A pen move draws nothing. One to a point far off the page (a start point
  // a world away, or at a scale of thousands to one) is written at most this
  // far out: no line is ever drawn from it, as a move from a start point is
  // drawn on its own, cut at the frame, and any other move's ends lie in the
  // frame.
  static constexpr double kFarthestPen = 1e7;
  const auto withinReach = [](Point2 p) {
    return Point2{std::clamp(p.x, -kFarthestPen, kFarthestPen), std::clamp(p.y, -kFarthestPen, kFarthestPen)};
  };
  for (std::size_t view = 0; view < kViews; ++view) {
    Track& track = tracks_[view];
    endRun(track);
    const Point2 page = withinReach(sheet_.layout.views[view].toPage(to));
    writePoint(track, 'M', page);
    track.simplifier.restart(page);
    track.placed = true;
  }
}

void Picture::drawLine(std::size_t view, Point2 page) {
  Track& track = tracks_[view];
  if (!track.placed) {
    writePoint(track, 'M', page);
    track.simplifier.restart(page);
    track.placed = true;
    return;
  }
  Point2 kept;
  if (track.simplifier.add(page, kept)) writePoint(track, 'L', kept);
}

void Picture::line(Point from, Point to, std::uint64_t) {
  if (start_.approach(from, to)) {
    drawPending();
    drawApproach(from, to);
    return;
  }
  if (tracks_[kTop].placed && tracks_[kFront].placed && tracks_[kSide].placed && tracks_[kIso].placed) {
    pending_[pendingCount_++] = to;
    if (pendingCount_ == pending_.size()) drawPending();
    return;
  }
  drawPending();
  for (std::size_t view = 0; view < kViews; ++view) {
    if (!tracks_[view].placed) drawLine(view, sheet_.layout.views[view].toPage(from));
    drawLine(view, sheet_.layout.views[view].toPage(to));
  }
}

void Picture::drawPending() {
  // Point by point, each through the four views: the views' merging runs
  // side by side in the processor, and the tracks go out in the order of
  // the points, as a track that fills up within the batch needs.
  for (std::size_t i = 0; i < pendingCount_; ++i) {
    for (std::size_t view = 0; view < kViews; ++view) drawLine(view, sheet_.layout.views[view].toPage(pending_[i]));
  }
  pendingCount_ = 0;
}

void Picture::arc(const Arc& arc, std::uint64_t) {
  drawPending();
  // Chords no farther from the arc than a fifth of a unit.
  constexpr double kChordError = 0.2;
  const double radius = std::max(arc.startRadius, arc.endRadius) * sheet_.layout.unitsPerMm;
  const double step = radius > kChordError ? 2 * std::acos(1 - kChordError / radius) : arc.sweep;
  const int chords = std::clamp(static_cast<int>(std::ceil(arc.sweep / step)), 1, kMostChords);
  // The chords' ends, worked out once for the views that draw them.
  std::array<Point, kMostChords>& ends = chordEnds_;
  bool endsKnown = false;
  for (std::size_t view = 0; view < kViews; ++view) {
    Track& track = tracks_[view];
    const ViewPlace& place = sheet_.layout.views[view];
    const double facing = dot(arc.axis, place.towardsViewer);
    // An arc a few units long is no rounder drawn as one: it joins the
    // merged points, so that a file of many small arcs stays small.
    constexpr double kShortestRound = 4;
    const bool round = std::fabs(facing) > 1 - 1e-9 && std::fabs(arc.startRadius - arc.endRadius) * sheet_.layout.unitsPerMm < 0.1 &&
                       radius * arc.sweep >= kShortestRound;
    if (!track.placed) drawLine(view, place.toPage(arc.start));
    if (!round || chords < 4) {
      for (int i = 1; !endsKnown && i <= chords; ++i) {
        ends[static_cast<std::size_t>(i - 1)] = i == chords ? arc.end : arc.at(arc.sweep * i / chords);
      }
      endsKnown = true;
      for (std::size_t i = 0; i < static_cast<std::size_t>(chords); ++i) drawLine(view, place.toPage(ends[i]));
      continue;
    }
    writeRoundArc(track, place, arc, facing);
  }
}

// An arc round the line of sight as SVG arcs, `facing` the viewer (> 0) or
// away from it.
void Picture::writeRoundArc(Track& track, const ViewPlace& place, const Arc& arc, double facing) {
  endRun(track);
  // A full circle is two halves: an SVG arc cannot end where it starts.
  const int halves = arc.sweep > kPi * 1.999 ? 2 : 1;
  const double drawn = std::max(arc.startRadius, arc.endRadius) * place.facingScale;
  for (int half = 1; half <= halves; ++half) {
    const Point2 end = place.toPage(half == halves ? arc.end : arc.at(kPi));
    writePoint(track, 'L', track.last);  // makes room and opens the path; writes nothing
    // The radius as written must not exceed half the chord between the
    // ends as written where the arc is about a half circle: a renderer
    // takes a radius too short for its ends as just long enough (a half
    // circle), one a little too long as a flatter arc.
    const double halfChord = 0.5 * std::hypot(std::round(end.x * 10) - std::round(track.last.x * 10),
                                              std::round(end.y * 10) - std::round(track.last.y * 10)) / 10;
    const double written = drawn < halfChord + 0.15 ? std::floor(halfChord * 10) / 10 : drawn;
    put(track, "A");
    putNumber(track, written);
    put(track, " ");
    putNumber(track, written);
    put(track, halves == 1 && arc.sweep > kPi ? " 0 1 " : " 0 0 ");
    put(track, facing > 0 ? "1 " : "0 ");
    putNumber(track, end.x);
    put(track, " ");
    putNumber(track, end.y);
    track.last = end;
  }
  track.simplifier.restart(track.last);
}

}  // namespace ranvek::view
