#include "view/picture/picture.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <span>
#include <tuple>

#include "text/format.h"
#include "text/cp866.h"
#include "platform/text_file.h"
#include "view/path/describe.h"

namespace ranvek::view {
namespace {

constexpr double kMargin = Sheet::kMargin;
constexpr double kFooter = Sheet::kFooter;
constexpr double kPanelGap = Sheet::kPanelGap;
constexpr double kPanelWidth = Sheet::kPanelWidth;
constexpr double kLine = Sheet::kLine;
constexpr std::size_t kLineChars = 66;      // a panel line longer than this is cut short
// Text boxes: a character's advance and a line's height at the fonts used.
constexpr double kCharWidth = 7.2;   // at 12 units
constexpr double kSmallCharWidth = 6.6;  // at 11 units
constexpr double kTextHeight = 12;

// The sizes of a tool, named as the tool dialogue asks them.
constexpr std::array<std::string_view, 5> kMillSizes = {"D", "CR", "L", "b", "a"};
constexpr std::array<std::string_view, 8> kBarrelSizes = {"D", "R", "R1", "R2", "L", "FL", "Y", "SD"};

// A page coordinate to a tenth of a unit, without the ".0": the same digits
// on every platform.
std::size_t formatCoordinate(std::span<char> out, double value) {
  // Points lie on the page; a file that changed between the two passes
  // could still put one anywhere (or nowhere: NaN), and llround must stay
  // within its range.
  constexpr double kFarthest = 1e12;
  const double kept = value > -kFarthest && value < kFarthest ? value : std::copysign(kFarthest, value);
  long long tenths = std::llround(kept * 10);
  std::size_t size = 0;
  if (tenths < 0) {
    out[size++] = '-';
    tenths = -tenths;
  }
  size = static_cast<std::size_t>(std::to_chars(out.data() + size, out.data() + out.size(), tenths / 10).ptr - out.data());
  if (tenths % 10 != 0) {
    out[size++] = '.';
    out[size++] = static_cast<char>('0' + tenths % 10);
  }
  return size;
}

void text(TextOutput& output, std::string_view bytes) { output.write(bytes); }

void number(TextOutput& output, double value) {
  std::array<char, 32> digits;
  output.write({digits.data(), formatCoordinate(digits, value)});
}

// A path command and its point: "M12 3.5".
void pathPoint(TextOutput& output, std::string_view command, Point2 p) {
  output.write(command);
  number(output, p.x);
  output.write(" ");
  number(output, p.y);
}

}  // namespace

namespace {

// `yes` when `take`, else `no`, without a jump: which one it is follows the
// path's turns, too irregular for a processor to guess.
Point2 choose(bool take, Point2 yes, Point2 no) {
  const std::uint64_t mask = std::uint64_t{0} - static_cast<std::uint64_t>(take);
  const auto pick = [mask](double a, double b) {
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & mask) | (std::bit_cast<std::uint64_t>(b) & ~mask));
  };
  return {pick(yes.x, no.x), pick(yes.y, no.y)};
}

}  // namespace

namespace {

// The directions from the anchor to `d` (away from it by more than the
// sleeve's half width) turned either way by the angle whose sine is the half
// width over the distance: the rays that pass within the half width of the
// point, scaled by the distance, which changes no sign where they are used.
void sleeveOf(double dx, double dy, double squared, Point2& left, Point2& right) {
  constexpr double kAcross = Simplifier::kAcross;
  const double root = std::sqrt(squared - kAcross * kAcross);
  left = {dx * root - dy * kAcross, dx * kAcross + dy * root};
  right = {dx * root + dy * kAcross, dy * root - dx * kAcross};
}

}  // namespace

bool Simplifier::add(Point2 p, Point2& kept) {
  constexpr double kAcrossSquared = kAcross * kAcross;
  const auto turn = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };  // > 0: b left of a
  const double dx = p.x - anchor_.x;
  const double dy = p.y - anchor_.y;
  const double squared = dx * dx + dy * dy;
  // Back by more than kBack from the farthest point held so far, or back
  // near the anchor after leaving it: the path turns round, and the point
  // held last stays.
  bool keep = false;
  if (holding_ && coneSet_ && squared <= kAcrossSquared) {
    keep = true;
  } else if (holding_ && squared < farthestSquared_) {  // a path going on leaves this out
    const double farthest = std::sqrt(farthestSquared_);
    keep = farthest > kBack && squared < (farthest - kBack) * (farthest - kBack);
  }
  if (!keep && squared > kAcrossSquared) {
    Point2 left, right;
    sleeveOf(dx, dy, squared, left, right);
    if (!coneSet_) {
      coneSet_ = true;
      left_ = left;
      right_ = right;
    } else if (turn(right_.x, right_.y, dx, dy) < 0 || turn(dx, dy, left_.x, left_.y) < 0) {
      keep = true;
    } else {
      left_ = choose(turn(left_.x, left_.y, left.x, left.y) < 0, left, left_);
      right_ = choose(turn(right_.x, right_.y, right.x, right.y) > 0, right, right_);
    }
  }
  if (keep) {
    kept = held_;
    restart(held_);
    holdFirst(p);
    return true;
  }
  held_ = p;
  holding_ = true;
  farthestSquared_ = std::max(farthestSquared_, squared);
  return false;
}

void Simplifier::holdFirst(Point2 p) {
  const double dx = p.x - anchor_.x;
  const double dy = p.y - anchor_.y;
  const double squared = dx * dx + dy * dy;
  if (squared > kAcross * kAcross) {
    sleeveOf(dx, dy, squared, left_, right_);
    coneSet_ = true;
  }
  held_ = p;
  holding_ = true;
  farthestSquared_ = squared;
}

bool Simplifier::finish(Point2& kept) {
  const bool had = holding_;
  kept = held_;
  restart(held_);
  return had;
}

void Simplifier::restart(Point2 anchor) {
  anchor_ = anchor;
  holding_ = false;
  farthestSquared_ = 0;
  coneSet_ = false;
}

void LabelPlacer::take(Rect box) {
  if (count_ < taken_.size()) taken_[count_++] = box;
}

bool LabelPlacer::free(const Rect& box) const {
  for (std::size_t i = 0; i < count_; ++i) {
    if (taken_[i].overlaps(box)) return false;
  }
  return true;
}

bool LabelPlacer::place(Point2 anchor, double width, double height, Rect bounds, Rect& placed) {
  if (count_ == taken_.size()) return false;
  // Above right first, as a drawing writes a callout; then round the anchor,
  // farther out ring by ring.
  constexpr std::array<std::array<double, 2>, 8> kSides = {
      {{1, -1}, {1, 0}, {-1, -1}, {1, 1}, {-1, 1}, {-1, 0}, {0, -1}, {0, 1}}};
  // Farther out a label no longer reads as its anchor's: none is better.
  for (const double distance : {6.0, 12.0, 20.0}) {
    for (const auto& [sideX, sideY] : kSides) {
      const double left = sideX > 0 ? anchor.x + distance : sideX < 0 ? anchor.x - distance - width : anchor.x - width / 2;
      const double top = sideY > 0 ? anchor.y + distance : sideY < 0 ? anchor.y - distance - height : anchor.y - height / 2;
      const Rect box{left, top, width, height};
      if (box.left < bounds.left || box.top < bounds.top || box.right() > bounds.right() || box.bottom() > bounds.bottom() ||
          !free(box)) {
        continue;
      }
      taken_[count_++] = box;
      placed = box;
      return true;
    }
  }
  return false;
}

namespace {

// A number as a drawing writes a size: no trailing zeros.
std::string_view trimmed(std::span<char> out, double value) {
  std::size_t size = formatFixed4(out, value);
  while (size > 0 && out[size - 1] == '0') --size;
  if (size > 0 && out[size - 1] == '.') --size;
  if (size == 2 && out[0] == '-' && out[1] == '0') return "0";
  return {out.data(), size};
}

void trimmedNumber(TextLine& line, double value) {
  std::array<char, 340> digits;
  line.text(trimmed(digits, value));
}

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

Picture::Picture(TextOutput& output, const Survey& survey, std::string_view title)
    : output_(output), survey_(survey), title_(title), sheet_(layOutSheet(survey)) {}

void Picture::begin() {
  TextOutput& o = output_;
  text(o, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"");
  number(o, sheet_.width);
  text(o, "\" height=\"");
  number(o, sheet_.height);
  text(o, "\" viewBox=\"0 0 ");
  number(o, sheet_.width);
  text(o, " ");
  number(o, sheet_.height);
  text(o, "\" font-family=\"sans-serif\" font-size=\"12\">\n<style>\n"
          "path{fill:none;stroke-width:1;stroke-linejoin:round;stroke-linecap:round}\n"
          ".a{stroke-dasharray:6 4;stroke-linecap:butt}\n"
          ".frame{fill:none;stroke:#bbbbbb;stroke-width:0.5;stroke-dasharray:4 3}\n"
          ".axis{stroke:black;stroke-width:1}\n");
  for (std::size_t i = 0; i < kColours.size(); ++i) {
    text(o, ".t");
    number(o, static_cast<double>(i));
    text(o, "{stroke:");
    text(o, kColours[i]);
    text(o, "}\n");
  }
  text(o, "</style>\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n<text x=\"");
  number(o, kMargin);
  text(o, "\" y=\"28\" font-size=\"16\">ranvek-view: ");
  writeXmlText(o, title_);
  text(o, "</text>\n");
  for (std::size_t view = 0; view < kViews; ++view) {
    const ViewPlace& place = sheet_.layout.views[view];
    text(o, "<rect class=\"frame\" id=\"view");
    number(o, static_cast<double>(view));
    text(o, "\" x=\"");
    number(o, place.frame.left);
    text(o, "\" y=\"");
    number(o, place.frame.top);
    text(o, "\" width=\"");
    number(o, place.frame.width);
    text(o, "\" height=\"");
    number(o, place.frame.height);
    text(o, "\"/>\n<text x=\"");
    number(o, place.frame.left);
    text(o, "\" y=\"");
    number(o, place.frame.top - 6);
    text(o, "\">");
    text(o, place.name);
    text(o, "</text>\n");
    // The name counts its characters, not its UTF-8 bytes.
    const double letters = static_cast<double>(std::count_if(place.name.begin(), place.name.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
    labels_.take({place.frame.left, place.frame.top - 6 - kTextHeight, letters * kCharWidth, kTextHeight + 2});
  }
  // The title, the footer and the panel: no label goes over them.
  constexpr double kTitleBottom = 34;
  labels_.take({0, 0, sheet_.width, kTitleBottom});
  labels_.take({0, sheet_.footerTop, kMargin + sheet_.layout.width, kFooter});
  labels_.take({sheet_.panelLeft, sheet_.panelTop, static_cast<double>(sheet_.columns) * kPanelWidth,
                static_cast<double>(sheet_.rows) * kLine});
  writeAxes();
}

// Arrows along the axes from each view's origin corner, the corner where the
// box's least coordinates meet, with their letters at the tips.
void Picture::writeAxes() {
  TextOutput& o = output_;
  constexpr double kArrow = 30;
  constexpr double kHead = 6;
  constexpr std::array<std::string_view, 3> kLetters = {"X", "Y", "Z"};
  constexpr std::array<Point, 3> kUnits = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  for (std::size_t view = 0; view < kViews; ++view) {
    const ViewPlace& place = sheet_.layout.views[view];
    const Point2 origin = place.origin;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const Point2 d = place.toPage.direction(kUnits[axis]);
      const double size = std::hypot(d.x, d.y);
      if (size < 1e-9 * sheet_.layout.unitsPerMm) continue;  // along the line of sight
      const Point2 u{d.x / size, d.y / size};
      // Within the frame's extent, the letter included.
      const double extent = std::fabs(u.x) > std::fabs(u.y) ? place.frame.width : place.frame.height;
      const double arrow = std::clamp(extent - 16, 12.0, kArrow);
      const Point2 tip{origin.x + u.x * arrow, origin.y + u.y * arrow};
      // The head: two strokes back from the tip, 25 degrees either side.
      constexpr double kCos = 0.90630778703665, kSin = 0.42261826174070;
      text(o, "<path class=\"axis\" d=\"");
      pathPoint(o, "M", origin);
      pathPoint(o, "L", tip);
      for (const double side : {1.0, -1.0}) {
        pathPoint(o, "M", {tip.x - kHead * (u.x * kCos - side * u.y * kSin), tip.y - kHead * (u.y * kCos + side * u.x * kSin)});
        pathPoint(o, "L", tip);
      }
      text(o, "\"/>\n<text class=\"axis-name\" x=\"");
      const Point2 letter{tip.x + u.x * 9, tip.y + u.y * 9 + 4};
      number(o, letter.x);
      text(o, "\" y=\"");
      number(o, letter.y);
      text(o, "\" text-anchor=\"middle\" font-size=\"11\">");
      text(o, kLetters[axis]);
      text(o, "</text>\n");
      labels_.take({letter.x - 5, letter.y - 10, 10, 12});
    }
  }
}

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
}

void Picture::writeMarks() {
  TextOutput& o = output_;
  constexpr double kRing = 7;
  const std::size_t kept = std::min(survey_.findingCount, kMaxFindings);
  // Marks and rings first, so that no label covers them.
  for (std::size_t view = 0; view < kViews; ++view) {
    const ViewPlace& place = sheet_.layout.views[view];
    for (std::size_t i = 0; i < survey_.markCount; ++i) {
      const Marked& marked = survey_.marks[i];
      const Point2 p = place.toPage(marked.where);
      if (!place.frame.contains(p)) continue;  // cut off with a move to the start point
      labels_.take({p.x - 5, p.y - 5, 10, 10});
      if (marked.mark == Mark::Start) {
        text(o, "<circle class=\"start\" cx=\"");
        number(o, p.x);
        text(o, "\" cy=\"");
        number(o, p.y);
        text(o, "\" r=\"5\" fill=\"#2ca02c\" fill-opacity=\"0.6\" stroke=\"black\" stroke-width=\"0.5\"/>\n");
      } else {
        text(o, "<rect class=\"return\" x=\"");
        number(o, p.x - 4);
        text(o, "\" y=\"");
        number(o, p.y - 4);
        text(o, "\" width=\"8\" height=\"8\" fill=\"#ff7f0e\" fill-opacity=\"0.6\" stroke=\"black\" stroke-width=\"0.5\"/>\n");
      }
    }
    for (std::size_t i = 0; i < kept; ++i) {
      const Finding& finding = survey_.findings[i];
      const Point2 p = place.toPage(finding.where);
      if (!finding.placed || !place.frame.contains(p)) continue;
      labels_.take({p.x - kRing, p.y - kRing, 2 * kRing, 2 * kRing});
      text(o, "<circle class=\"problem\" cx=\"");
      number(o, p.x);
      text(o, "\" cy=\"");
      number(o, p.y);
      text(o, "\" r=\"7\" fill=\"none\" stroke=\"red\" stroke-width=\"1.5\"/>\n");
    }
  }
  const Rect page{0, 0, sheet_.width, sheet_.height};
  for (std::size_t view = 0; view < kViews; ++view) {
    const ViewPlace& place = sheet_.layout.views[view];
    for (std::size_t i = 0; i < kept; ++i) {
      const Finding& finding = survey_.findings[i];
      const Point2 p = place.toPage(finding.where);
      if (!finding.placed || !place.frame.contains(p)) continue;
      std::array<char, 24> digits;
      const auto size = static_cast<std::size_t>(std::to_chars(digits.data(), digits.data() + digits.size(), i + 1).ptr -
                                                 digits.data());
      Rect box;
      if (!labels_.place(p, static_cast<double>(size) * kCharWidth, kTextHeight, page, box)) continue;
      text(o, "<text class=\"problem\" x=\"");
      number(o, box.left);
      text(o, "\" y=\"");
      number(o, box.top + 10);
      text(o, "\" fill=\"red\">");
      text(o, {digits.data(), size});
      text(o, "</text>\n");
    }
  }
  for (std::size_t i = 0; i < cutCount_; ++i) {
    const Cut& cut = cuts_[i];
    TextLine line;
    line.text("X ");
    trimmedNumber(line, cut.beyond.x);
    line.text(" Y ");
    trimmedNumber(line, cut.beyond.y);
    line.text(" Z ");
    trimmedNumber(line, cut.beyond.z);
    Rect box;
    if (!labels_.place(cut.at, static_cast<double>(line.view().size()) * kSmallCharWidth, kTextHeight, page, box)) continue;
    text(o, "<text class=\"cut\" x=\"");
    number(o, box.left);
    text(o, "\" y=\"");
    number(o, box.top + 10);
    text(o, "\" font-size=\"11\" fill=\"#555555\">");
    writeXmlText(o, line.view());
    text(o, "</text>\n");
  }
}

void Picture::writeLegend() {
  TextOutput& o = output_;
  std::size_t at = 0;  // the panel's line
  double x = 0, y = 0;
  const auto row = [&](double indent, std::string_view attributes = {}) {
    x = sheet_.panelLeft + static_cast<double>(at / sheet_.rows) * kPanelWidth;
    y = sheet_.panelTop + static_cast<double>(at % sheet_.rows) * kLine + kLine - 4;
    ++at;
    text(o, "<text x=\"");
    number(o, x + indent);
    text(o, "\" y=\"");
    number(o, y);
    text(o, "\"");
    if (!attributes.empty()) text(o, attributes);  // an empty view may have no data to hand on
    text(o, ">");
  };
  if (sheet_.rows == 0) return;
  constexpr double kIndent = 26;
  row(0);
  text(o, "Инструменты:</text>\n");
  for (std::size_t i = 0; i < sheet_.tools; ++i) {
    const ToolRecord& tool = survey_.tools[i];
    at = toolStart(at, sheet_.rows);
    row(kIndent);
    TextLine line;
    line.number(i + 1).text(". ");
    describeToolName(tool, line);
    writeXmlText(o, line.view().substr(0, kLineChars));
    text(o, "</text>\n<line x1=\"");
    number(o, x);
    text(o, "\" y1=\"");
    number(o, y - 4);
    text(o, "\" x2=\"");
    number(o, x + 20);
    text(o, "\" y2=\"");
    number(o, y - 4);
    text(o, "\" stroke-width=\"3\" stroke=\"");
    text(o, kColours[colourOf(i + 1)]);
    text(o, "\"/>\n");
    row(kIndent);
    line.clear();
    const std::string_view kind = tool.kind.view();
    std::span<const std::string_view> names;
    if (tool.kind.size == 0) {
      line.text("без TLDATA/"_cp866);
    } else if (kind == "MILL") {
      line.text("фреза"_cp866);
      names = kMillSizes;
    } else if (kind == "BARREL") {
      line.text("бочкообразная фреза"_cp866);
      names = kBarrelSizes;
    } else {
      line.text("TLDATA/").text(kind);
    }
    // A mill's angles only when it has them, as a drawing leaves out a 0.
    constexpr std::size_t kMillAngles = 3;
    for (std::size_t k = 0, written = 0; k < tool.valueCount; ++k) {
      if (names.data() == kMillSizes.data() && k >= kMillAngles && tool.values[k] == 0) continue;
      line.text(written++ == 0 ? " " : ", ");
      if (k < names.size()) line.text(names[k]).text(" ");
      trimmedNumber(line, tool.values[k]);
    }
    writeXmlText(o, line.view().substr(0, kLineChars));
    text(o, "</text>\n");
    row(kIndent);
    line.clear();
    line.text("путь "_cp866).fixed(tool.length).text(" мм, время "_cp866).fixed(tool.minutes).text(" мин"_cp866);
    if (tool.unfedLength > 0) line.text(", без подачи "_cp866).fixed(tool.unfedLength).text(" мм"_cp866);
    writeXmlText(o, line.view().substr(0, kLineChars));
    text(o, "</text>\n");
  }
  if (survey_.toolCount > sheet_.tools) {
    row(0);
    writeXmlText(o, kAndMore);
    number(o, static_cast<double>(survey_.toolCount - sheet_.tools));
    text(o, " инструм.</text>\n");
  }
  ++at;
  row(0);
  text(o, survey_.findingCount == 0 ? "Замечаний нет</text>\n" : "Замечания:</text>\n");
  for (std::size_t i = 0; i < sheet_.findings; ++i) {
    TextLine head;
    head.number(i + 1).text(". ").text("строка "_cp866).number(survey_.findings[i].line).text(": ");
    TextLine line;
    describeFinding(survey_.findings[i], line);
    // The space after the colon is kept by every renderer: preserved.
    row(0, " xml:space=\"preserve\"");
    text(o, "<tspan fill=\"red\">");
    writeXmlText(o, head.view());
    text(o, "</tspan>");
    const std::size_t room = kLineChars > head.view().size() ? kLineChars - head.view().size() : 0;
    writeXmlText(o, line.view().substr(0, room));
    if (line.view().size() > room) text(o, "…");
    text(o, "</text>\n");
  }
  if (survey_.findingCount > sheet_.findings) {
    row(0);
    writeXmlText(o, kAndMore);
    number(o, static_cast<double>(survey_.findingCount - sheet_.findings));
    text(o, " замечаний</text>\n");
  }
}

void Picture::addPanels(std::span<const ExtraPanel> panels) {
  panels_ = panels;
  double across = 0, tallest = 0;
  for (const ExtraPanel& panel : panels) {
    across += panel.width + (across > 0 ? kPanelGap : 0);
    tallest = std::max(tallest, panel.height);
  }
  if (panels.empty()) return;
  // Side by side within the page's width, never enlarged.
  const double room = sheet_.width - 2 * kMargin;
  panelsScale_ = across > room ? room / across : 1;
  // Below the page as laid out, each under its title.
  constexpr double kPanelTitle = 30;
  panelsTop_ = sheet_.height + kPanelTitle;
  sheet_.height = panelsTop_ + tallest * panelsScale_ + kMargin;
}

void Picture::writePanels() {
  TextOutput& o = output_;
  double left = kMargin;
  for (const ExtraPanel& panel : panels_) {
    const double width = panel.width * panelsScale_, height = panel.height * panelsScale_;
    text(o, "<text x=\"");
    number(o, left);
    text(o, "\" y=\"");
    number(o, panelsTop_ - 8);
    text(o, "\">");
    writeXmlText(o, panel.title);
    text(o, "</text>\n<image class=\"cut\" x=\"");
    number(o, left);
    text(o, "\" y=\"");
    number(o, panelsTop_);
    text(o, "\" width=\"");
    number(o, width);
    text(o, "\" height=\"");
    number(o, height);
    text(o, "\" preserveAspectRatio=\"none\" href=\"data:image/png;base64,");
    text(o, panel.base64Png);
    text(o, "\"/>\n");
    for (const PanelMark& mark : panel.marks) {
      const double x = left + mark.x * panelsScale_, y = panelsTop_ + mark.y * panelsScale_;
      text(o, "<g class=\"problem\"><circle cx=\"");
      number(o, x);
      text(o, "\" cy=\"");
      number(o, y);
      text(o, "\" r=\"7\" fill=\"none\" stroke=\"red\" stroke-width=\"1.5\"/><text x=\"");
      number(o, x + 8);
      text(o, "\" y=\"");
      number(o, y - 8);
      text(o, "\" fill=\"red\">");
      number(o, static_cast<double>(mark.number));
      text(o, "</text></g>\n");
    }
    left += width + kPanelGap * panelsScale_;
  }
}

void Picture::writeFooter() {
  TextOutput& o = output_;
  // The scale bar: a round length near a hundred units long.
  const double scale = sheet_.layout.unitsPerMm;
  const double target = 100 / scale;
  double bar = std::pow(10.0, std::floor(std::log10(target)));
  if (bar * 5 <= target) {
    bar *= 5;
  } else if (bar * 2 <= target) {
    bar *= 2;
  }
  const double y = sheet_.footerTop + 20;
  text(o, "<path class=\"scale\" d=\"M");
  number(o, kMargin);
  text(o, " ");
  number(o, y);
  text(o, "h");
  number(o, bar * scale);
  text(o, "M");
  number(o, kMargin);
  text(o, " ");
  number(o, y - 4);
  text(o, "v8M");
  number(o, kMargin + bar * scale);
  text(o, " ");
  number(o, y - 4);
  text(o, "v8\" stroke=\"black\"/>\n<text x=\"");
  number(o, kMargin + bar * scale + 8);
  text(o, "\" y=\"");
  number(o, y + 4);
  text(o, "\">");
  {
    std::array<char, 340> digits;
    text(o, trimmed(digits, bar));
  }
  text(o, " мм</text>\n<text class=\"scale\" x=\"");
  number(o, kMargin + bar * scale + 70);
  text(o, "\" y=\"");
  number(o, y + 5);
  text(o, "\" font-size=\"14\">");
  text(o, sheet_.layout.scale.view());
  text(o, "</text>\n<text x=\"");
  number(o, kMargin);
  text(o, "\" y=\"");
  number(o, y + 24);
  text(o, "\">");
  if (survey_.box.empty) {
    text(o, "Габарит: точек нет");
  } else {
    TextLine line;
    const Point size = survey_.box.high - survey_.box.low;
    line.text("X ").fixed(size.x).text(" x Y ").fixed(size.y).text(" x Z ").fixed(size.z);
    text(o, "Габарит, мм: ");
    text(o, line.view());
  }
  if (sheet_.layout.cut) text(o, "; подвод и отвод обрезаны рамкой");
  text(o, "</text>\n");
}

void Picture::end() {
  drawPending();
  for (Track& track : tracks_) {
    endRun(track);
    flushTrack(track);
  }
  writeMarks();
  writeLegend();
  writeFooter();
  writePanels();
  text(output_, "</svg>\n");
}

}  // namespace ranvek::view
