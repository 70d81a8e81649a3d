/*
 * Writes an SVG page that shows a path in four views (top, front, side and isometric), with a
 * legend, marks, optional image panels and a scale bar. The constructor lays the views out from a
 * finished Survey's box, so the survey must be complete before drawing starts. begin writes the
 * page head, the sink calls then draw the path, and end writes the rest and closes the page. Each
 * view has a Track whose Simplifier merges points within its tolerance, with a fixed buffer that
 * holds one SVG path element. Arcs that face a view are written as SVG arcs and all others as
 * chords.
 */
#include "view/picture.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "cls/format.h"
#include "platform/cp866.h"
#include "platform/text_file.h"
#include "view/report.h"

namespace ranvek::view {
namespace {

enum ViewIndex { kTop, kFront, kSide, kIso };

constexpr double kMargin = 40;
constexpr double kGap = 60;
constexpr double kTitle = 30;
constexpr double kDrawingWidth = 1000;
constexpr double kDrawingHeight = 760;
constexpr double kFooter = 60;
constexpr double kLegendWidth = 720;
constexpr double kLegendLine = 16;
// A smaller extent of the box than this share of the largest is drawn at it,
// so that a flat part still shows as a band.
constexpr double kLeastShare = 0.02;
constexpr double kCos30 = 0.86602540378443864676;

// Ten colours, used in turn by tool number; begin writes a .tN style for each one.
constexpr std::array<std::string_view, 10> kColours = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#8c564b",
                                                       "#e377c2", "#17becf", "#bcbd22", "#7f7f7f", "#ff7f0e"};
constexpr std::array<std::string_view, kViews> kViewNames = {"Вид сверху (XY)", "Вид спереди (XZ)",
                                                             "Вид сбоку (YZ)", "Изометрия"};
// Towards the viewer of each view: an arc about this axis looks like a circle.
// The isometric view draws lengths in the planes that face it this many
// times longer than the other views (its two axes are sqrt(1.5) long).
constexpr double kIsoStretch = 1.2247448713915889;

// The isometric direction is the unit vector (-1, -1, 1)/sqrt(3), the view from which the
// isometric projection below looks.
constexpr std::array<Point, kViews> kTowardsViewer = {
    {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {-0.57735026918962576, -0.57735026918962576, 0.57735026918962576}}};

// A page coordinate to a tenth of a unit, without the ".0": the same digits
// on every platform.
std::size_t formatCoordinate(std::span<char> out, double value) {
  // Points lie on the page; a file that changed between the two passes
  // could still put one anywhere (or nowhere: NaN), and llround must stay
  // within its range.
  constexpr double kFarthest = 1e12;
  // Clamps to plus or minus 1e12 before scaling by ten, which keeps the tenths well inside the
  // long long range. A NaN fails both tests and becomes a clamped value with its own sign.
  const double kept = value > -kFarthest && value < kFarthest ? value : std::copysign(kFarthest, value);
  // Rounding to whole tenths first means the integer and tenth digits come from one integer. For
  // example, -12.34 gives -123, which prints as "-12.3", while 5.0 gives 50, which prints as "5".
  // A value such as -0.04 rounds to 0 and prints without a sign.
  long long tenths = std::llround(kept * 10);
  std::size_t size = 0;
  if (tenths < 0) {
    out[size++] = '-';
    tenths = -tenths;
  }
  // to_chars writes after any sign, and the returned end minus the buffer start is the total
  // length so far.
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

// The UTF-8 of the code page 866 letters beyond ASCII; other bytes give '?'.
std::string_view cp866Utf8(unsigned char c) {
  static constexpr std::array<std::string_view, 64> kLower = {
      "А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "Й", "К", "Л", "М", "Н", "О", "П",
      "Р", "С", "Т", "У", "Ф", "Х", "Ц", "Ч", "Ш", "Щ", "Ъ", "Ы", "Ь", "Э", "Ю", "Я",
      "а", "б", "в", "г", "д", "е", "ж", "з", "и", "й", "к", "л", "м", "н", "о", "п",
      "р", "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я"};
  // Bytes 0x80 to 0xAF index the first 48 entries, and bytes 0xE0 to 0xEF index the last 16.
  if (c >= 0x80 && c < 0xB0) return kLower[c - 0x80];
  if (c >= 0xE0 && c < 0xF0) return kLower[c - 0xE0 + 48];
  if (c == 0xF0) return "Ё";
  if (c == 0xF1) return "ё";
  if (c == 0xFC) return "№";
  return "?";
}

}  // namespace

void writeXmlText(TextOutput& output, std::string_view cp866) {
  for (const char ch : cp866) {
    const auto c = static_cast<unsigned char>(ch);
    // Every byte of 0x80 or more goes through the code-page table, so the output is always UTF-8
    // even for bytes the table does not know.
    if (c >= 0x80) {
      output.write(cp866Utf8(c));
    } else if (c == '&') {
      output.write("&amp;");
    } else if (c == '<') {
      output.write("&lt;");
    } else if (c == '>') {
      output.write("&gt;");
    } else if (c < 0x20 || c == 0x7F) {
      output.write("?");
    } else {
      output.write({&ch, 1});
    }
  }
}

namespace {

// `yes` when `take`, else `no`, without a jump: which one it is follows the
// path's turns, too irregular for a processor to guess.
Point2 choose(bool take, Point2 yes, Point2 no) {
  // The mask is all ones when `take` is true (0 - 1 wraps round) and zero otherwise, so each
  // coordinate's bits come wholly from one side.
  const std::uint64_t mask = std::uint64_t{0} - static_cast<std::uint64_t>(take);
  const auto pick = [mask](double a, double b) {
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & mask) | (std::bit_cast<std::uint64_t>(b) & ~mask));
  };
  return {pick(yes.x, no.x), pick(yes.y, no.y)};
}

}  // namespace

// Returns true, and sets `kept` to the point held before `p`, when that point must be drawn. The
// anchor is the last drawn point, and the cone holds the directions from it that pass within the
// tolerance of every point merged since. The held point is drawn and becomes the new anchor when p
// leaves the cone or the path turns back.
bool Simplifier::add(Point2 p, Point2& kept) {
  constexpr double kToleranceSquared = kTolerance * kTolerance;
  const auto turn = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };  // > 0: b left of a
  const double dx = p.x - anchor_.x;
  const double dy = p.y - anchor_.y;
  const double squared = dx * dx + dy * dy;
  // Back by more than the tolerance from the farthest point held so far, or
  // back near the anchor after leaving it: the path turns round, and the
  // point held last stays.
  bool keep = false;
  // Once the run has gone far enough to set a cone, a return to within the tolerance of the anchor
  // means a turn; merging it would hide the trip out and back.
  if (holding_ && coneSet_ && squared <= kToleranceSquared) {
    keep = true;
  } else if (holding_ && squared < farthestSquared_) {  // a path going on leaves this out
    const double farthest = std::sqrt(farthestSquared_);
    // A run whose farthest point is within the tolerance of the anchor never counts as turning
    // back.
    keep = farthest > kTolerance && squared < (farthest - kTolerance) * (farthest - kTolerance);
  }
  if (!keep && squared > kToleranceSquared) {
    // The directions from the anchor that pass within the tolerance of p:
    // its own turned either way by the angle whose sine is tolerance/distance
    // (scaled by the distance, which changes no sign below).
    const double root = std::sqrt(squared - kToleranceSquared);
    // For p at (d, 0), left is (d*root, d*t) and right is (d*root, -d*t), where t is the
    // tolerance. These are directions at plus and minus asin(t/d) about p's own.
    const Point2 left{dx * root - dy * kTolerance, dx * kTolerance + dy * root};
    const Point2 right{dx * root + dy * kTolerance, dy * root - dx * kTolerance};
    if (!coneSet_) {
      coneSet_ = true;
      left_ = left;
      right_ = right;
    } else if (turn(right_.x, right_.y, dx, dy) < 0 || turn(dx, dy, left_.x, left_.y) < 0) {
      keep = true;
    } else {
      // The cone only ever narrows: each edge moves inward to the new point's edge when that edge
      // is tighter.
      left_ = choose(turn(left_.x, left_.y, left.x, left.y) < 0, left, left_);
      right_ = choose(turn(right_.x, right_.y, right.x, right.y) > 0, right, right_);
    }
  }
  if (keep) {
    // The held point is drawn, becomes the anchor, and p starts the next run with its own cone.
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
  // A point within the tolerance of the anchor sets no cone, and the next point past the tolerance
  // sets it.
  if (squared > kTolerance * kTolerance) {
    const double root = std::sqrt(squared - kTolerance * kTolerance);
    left_ = {dx * root - dy * kTolerance, dx * kTolerance + dy * root};
    right_ = {dx * root + dy * kTolerance, dy * root - dx * kTolerance};
    coneSet_ = true;
  }
  held_ = p;
  holding_ = true;
  farthestSquared_ = squared;
}

bool Simplifier::finish(Point2& kept) {
  // Returns false when no point is held, so a finished run never draws a point twice.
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

Picture::Picture(TextOutput& output, const Survey& survey, std::string_view title)
    : output_(output), survey_(survey), title_(title) {
  // An empty box is drawn as the single point at the origin.
  const Box& box = survey.box;
  Point low = box.low;
  Point high = box.high;
  if (box.empty) low = high = {};
  // The box's extents in each view; the isometric one from its eight corners.
  std::array<double, kViews> lowH{}, highH{}, lowV{}, highV{};
  for (std::size_t view = 0; view < kViews; ++view) {
    // Each view's extents come from projecting all eight corners, because the isometric projection
    // mixes the axes. The other views would get the same values from two opposite corners.
    lowH[view] = lowV[view] = 1e300;
    highH[view] = highV[view] = -1e300;
    for (int corner = 0; corner < 8; ++corner) {
      const Point p{corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y, corner & 4 ? high.z : low.z};
      const Point2 q = project(view, p);
      lowH[view] = std::min(lowH[view], q.x);
      highH[view] = std::max(highH[view], q.x);
      lowV[view] = std::min(lowV[view], q.y);
      highV[view] = std::max(highV[view], q.y);
    }
  }
  double largest = 0;
  for (std::size_t view = 0; view < kViews; ++view) {
    largest = std::max({largest, highH[view] - lowH[view], highV[view] - lowV[view]});
  }
  // A path that is all one point still gets a scale, and each of its extents is then widened to
  // the least share.
  if (largest < 1e-6) largest = 1;
  std::array<double, kViews> width{}, height{};
  for (std::size_t view = 0; view < kViews; ++view) {
    // A thin extent is widened about its middle.
    const double least = largest * kLeastShare;
    for (auto [lowEnd, highEnd] : {std::pair{&lowH[view], &highH[view]}, std::pair{&lowV[view], &highV[view]}}) {
      if (*highEnd - *lowEnd < least) {
        const double middle = (*highEnd + *lowEnd) / 2;
        *lowEnd = middle - least / 2;
        *highEnd = middle + least / 2;
      }
    }
    width[view] = highH[view] - lowH[view];
    height[view] = highV[view] - lowV[view];
  }
  // Top view above the front view (one X), the side view right of the front
  // view (one Z), the isometric view right of the top view.
  const double across = width[kTop] + std::max(width[kSide], width[kIso]);
  const double down = std::max(height[kTop], height[kIso]) + height[kFront];
  // For the box above, across is 100 + 129.9 and down is 95 + 20. The scale is therefore
  // min(940/229.9, 700/115), about 4.09 page units per millimetre, and all four views share it.
  scale_ = std::min((kDrawingWidth - kGap) / across, (kDrawingHeight - kGap) / down);
  const double rightColumn = kMargin + width[kTop] * scale_ + kGap;
  const double firstRow = kMargin + kTitle + std::max(height[kTop], height[kIso]) * scale_;
  const double secondRow = firstRow + kGap + height[kFront] * scale_;
  const std::array<std::array<double, 2>, kViews> corners = {
      {{kMargin, firstRow}, {kMargin, secondRow}, {rightColumn, secondRow}, {rightColumn, firstRow}}};
  for (std::size_t view = 0; view < kViews; ++view) {
    places_[view] = {corners[view][0], corners[view][1], width[view] * scale_, height[view] * scale_, lowH[view],
                     lowV[view]};
  }
  drawingBottom_ = secondRow;
  // The legend starts to the right of the widest right-hand view, and never nearer the left margin
  // than 400 units.
  legendLeft_ = std::max(rightColumn + std::max(width[kSide], width[kIso]) * scale_, kMargin + 400) + kGap;
  pageWidth_ = legendLeft_ + kLegendWidth;
  // The legend uses six fixed lines plus two per tool and one per finding, counting only those
  // that are kept. The page is tall enough for whichever of the drawing and the legend is taller.
  const double legendLines = 6.0 + 2.0 * static_cast<double>(std::min(survey.toolCount, kMaxTools)) +
                             static_cast<double>(std::min(survey.findingCount, kMaxFindings));
  pageHeight_ = std::max(drawingBottom_ + kFooter + kMargin, kMargin + kTitle + legendLines * kLegendLine + kMargin);
}

Point2 Picture::project(std::size_t view, Point p) const {
  switch (view) {
    case kTop: return {p.x, p.y};
    case kFront: return {p.x, p.z};
    case kSide: return {p.y, p.z};
    // Isometric: x goes right and down and y goes left and down, at 30 degrees. For example, (1,
    // 0, 0) maps to (0.866, 0.5), and z is straight up.
    default: return {(p.x - p.y) * kCos30, p.z + (p.x + p.y) * 0.5};
  }
}

Point2 Picture::onPage(std::size_t view, Point2 projected) const {
  const ViewPlace& place = places_[view];
  // Page y grows downward, so heights are measured up from the view's bottom edge.
  return {place.left + (projected.x - place.lowH) * scale_, place.bottom - (projected.y - place.lowV) * scale_};
}

void Picture::begin() {
  TextOutput& o = output_;
  text(o, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"");
  number(o, pageWidth_);
  text(o, "\" height=\"");
  number(o, pageHeight_);
  text(o, "\" viewBox=\"0 0 ");
  number(o, pageWidth_);
  text(o, " ");
  number(o, pageHeight_);
  text(o, "\" font-family=\"sans-serif\" font-size=\"12\">\n<style>\n"
          "path{fill:none;stroke-width:1;stroke-linejoin:round;stroke-linecap:round}\n"
          ".frame{fill:none;stroke:#bbbbbb;stroke-width:0.5;stroke-dasharray:4 3}\n");
  // Class .tN for N from 0 to 9 is the colour that beginPath picks with tool_ modulo the palette
  // size.
  for (std::size_t i = 0; i < kColours.size(); ++i) {
    text(o, ".t");
    number(o, static_cast<double>(i));
    text(o, "{stroke:");
    text(o, kColours[i]);
    text(o, "}\n");
  }
  text(o, "</style>\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n<text x=\"");
  number(o, kMargin);
  text(o, "\" y=\"");
  number(o, kMargin);
  text(o, "\" font-size=\"16\">ranvek-view: ");
  writeXmlText(o, title_);
  text(o, "</text>\n");
  for (std::size_t view = 0; view < kViews; ++view) {
    const ViewPlace& place = places_[view];
    text(o, "<rect class=\"frame\" id=\"view");
    number(o, static_cast<double>(view));
    text(o, "\" x=\"");
    number(o, place.left);
    text(o, "\" y=\"");
    number(o, place.bottom - place.height);
    text(o, "\" width=\"");
    number(o, place.width);
    text(o, "\" height=\"");
    number(o, place.height);
    text(o, "\"/>\n<text x=\"");
    number(o, place.left);
    text(o, "\" y=\"");
    number(o, place.bottom - place.height - 8);
    text(o, "\">");
    text(o, kViewNames[view]);
    text(o, "</text>\n");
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
  // Each path element takes the colour of the current tool, so tool_ must not change while a path
  // is open; toolStarted flushes every track before it counts up.
  putNumber(track, static_cast<double>(tool_ % kColours.size()));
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
  // Room for the longest command: an arc with five numbers.
  constexpr std::size_t kLongest = 160;
  // Before the buffer could overflow, the element is closed and written out. For any command but a
  // move, a new element starts with a move to the last point, so the line continues unbroken.
  if (track.size + kLongest > track.data.size()) {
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
  // A line to a point that prints the same as the last point, to the tenth, would add nothing to
  // the drawing and is dropped.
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
  // The run's last held point is always drawn, because only the simplifier knows about it.
  if (track.simplifier.finish(held)) writePoint(track, 'L', held);
}

void Picture::toolStarted(const Statement&) {
  for (Track& track : tracks_) {
    endRun(track);
    // Each tool's moves go in their own elements, and the next move starts with a move command at
    // its own start point.
    flushTrack(track);
    track.placed = false;
  }
  ++tool_;
}

void Picture::jump(Point to) {
  for (std::size_t view = 0; view < kViews; ++view) {
    Track& track = tracks_[view];
    endRun(track);
    const Point2 page = onPage(view, project(view, to));
    writePoint(track, 'M', page);
    // The jump's target becomes the anchor, so the next run is merged from there and not from the
    // point before the jump.
    track.simplifier.restart(page);
    track.placed = true;
  }
}

void Picture::drawLine(std::size_t view, Point2 p) {
  Track& track = tracks_[view];
  const Point2 page = onPage(view, p);
  // The first point after a tool start or an arc start only places the pen, and no line is drawn
  // to it.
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
  for (std::size_t view = 0; view < kViews; ++view) {
    // Only the first move of a tool needs its start point; after that the pen is already at
    // `from`.
    if (!tracks_[view].placed) drawLine(view, project(view, from));
    drawLine(view, project(view, to));
  }
}

void Picture::arc(const Arc& arc, std::uint64_t) {
  // Chords no farther from the arc than a fifth of a unit.
  constexpr double kChordError = 0.2;
  constexpr int kMostChords = 720;
  const double radius = std::max(arc.startRadius, arc.endRadius) * scale_;
  // The step is the angle whose chord sags by kChordError on the page. For example, at a page
  // radius of 100, acos(0.998) is about 0.0632, so the step is about 0.1265 radians and a half
  // circle gets 25 chords.
  const double step = radius > kChordError ? 2 * std::acos(1 - kChordError / radius) : arc.sweep;
  const int chords = std::clamp(static_cast<int>(std::ceil(arc.sweep / step)), 1, kMostChords);
  for (std::size_t view = 0; view < kViews; ++view) {
    Track& track = tracks_[view];
    const double facing = dot(arc.axis, kTowardsViewer[view]);
    // An arc a few units long is no rounder drawn as one: it joins the
    // merged points, so that a file of many small arcs stays small.
    constexpr double kShortestRound = 4;
    // An SVG arc is used only when the arc's axis points straight at the view, its radii agree
    // within a tenth of a page unit, and it is at least 4 units long on the page. Any other arc is
    // drawn as chords through the simplifier.
    const bool round = std::fabs(facing) > 1 - 1e-9 && std::fabs(arc.startRadius - arc.endRadius) * scale_ < 0.1 &&
                       radius * arc.sweep >= kShortestRound;
    if (!track.placed) drawLine(view, project(view, arc.start));
    if (!round || chords < 4) {
      for (int i = 1; i <= chords; ++i) {
        drawLine(view, project(view, i == chords ? arc.end : arc.at(arc.sweep * i / chords)));
      }
      continue;
    }
    // The points merged so far must be drawn before the arc, because the arc starts from the last
    // drawn point.
    endRun(track);
    const auto page = [&](Point p) { return onPage(view, project(view, p)); };
    // A full circle is two halves: an SVG arc cannot end where it starts.
    const int halves = arc.sweep > kPi * 1.999 ? 2 : 1;
    // In the isometric view, the face this arc's axis points at is drawn sqrt(1.5) times larger
    // than in the other views, so the radius is scaled to match.
    const double drawn = view == kIso ? radius * kIsoStretch : radius;
    for (int half = 1; half <= halves; ++half) {
      const Point2 end = page(half == halves ? arc.end : arc.at(kPi));
      writePoint(track, 'L', track.last);  // makes room and opens the path; writes nothing
      put(track, "A");
      putNumber(track, drawn);
      put(track, " ");
      putNumber(track, drawn);
      // The large-arc flag is set only for a single piece that sweeps more than half a turn; each
      // half of a full circle is exactly half a turn.
      put(track, halves == 1 && arc.sweep > kPi ? " 0 1 " : " 0 0 ");
      // The sweep direction follows which way the axis faces the viewer, because page y points
      // downward.
      put(track, facing > 0 ? "1 " : "0 ");
      putNumber(track, end.x);
      put(track, " ");
      putNumber(track, end.y);
      track.last = end;
    }
    // The next points are merged from the arc's end.
    track.simplifier.restart(track.last);
  }
}

void Picture::writeMarks() {
  TextOutput& o = output_;
  for (std::size_t view = 0; view < kViews; ++view) {
    const auto page = [&](Point p) { return onPage(view, project(view, p)); };
    // Marks come from the Survey and not from the drawing calls, so they sit above every path in
    // every view.
    for (std::size_t i = 0; i < survey_.markCount; ++i) {
      const Marked& marked = survey_.marks[i];
      const Point2 p = page(marked.where);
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
    const std::size_t kept = std::min(survey_.findingCount, kMaxFindings);
    for (std::size_t i = 0; i < kept; ++i) {
      const Finding& finding = survey_.findings[i];
      // A finding with no place is left off the views but keeps its number, so numbers match the
      // legend's list.
      if (!finding.placed) continue;
      const Point2 p = page(finding.where);
      text(o, "<g class=\"problem\"><circle cx=\"");
      number(o, p.x);
      text(o, "\" cy=\"");
      number(o, p.y);
      text(o, "\" r=\"7\" fill=\"none\" stroke=\"red\" stroke-width=\"1.5\"/><text x=\"");
      number(o, p.x + 8);
      text(o, "\" y=\"");
      number(o, p.y - 8);
      text(o, "\" fill=\"red\">");
      number(o, static_cast<double>(i + 1));
      text(o, "</text></g>\n");
    }
  }
}

void Picture::writeLegend() {
  TextOutput& o = output_;
  double y = kMargin + kTitle;
  // Opens a text row at x on the current baseline, then moves down one legend line; the caller
  // writes the content and closes the tag.
  const auto row = [&](double x) {
    text(o, "<text x=\"");
    number(o, x);
    text(o, "\" y=\"");
    number(o, y);
    text(o, "\">");
    y += kLegendLine;
  };
  row(legendLeft_);
  text(o, "Инструменты:</text>\n");
  const std::size_t tools = std::min(survey_.toolCount, kMaxTools);
  for (std::size_t i = 0; i < tools; ++i) {
    const ToolRecord& tool = survey_.tools[i];
    text(o, "<line x1=\"");
    number(o, legendLeft_);
    text(o, "\" y1=\"");
    number(o, y - 4);
    text(o, "\" x2=\"");
    number(o, legendLeft_ + 20);
    text(o, "\" y2=\"");
    number(o, y - 4);
    text(o, "\" stroke-width=\"3\" stroke=\"");
    // The colour for tool i is the one paths use after tool_ has been counted up i+1 times.
    text(o, kColours[(i + 1) % kColours.size()]);
    text(o, "\"/>\n");
    row(legendLeft_ + 26);
    number(o, static_cast<double>(i + 1));
    text(o, ". ");
    TextLine line;
    describeToolName(tool, line);
    writeXmlText(o, line.view());
    text(o, "</text>\n");
    row(legendLeft_ + 26);
    line.clear();
    describeToolData(tool, line);
    writeXmlText(o, line.view());
    text(o, "</text>\n");
  }
  // Tools past the kept count are reported only by how many there are.
  if (survey_.toolCount > tools) {
    row(legendLeft_);
    writeXmlText(o, kAndMore);
    number(o, static_cast<double>(survey_.toolCount - tools));
    text(o, "</text>\n");
  }
  // A blank line separates the tools from the findings, which the constructor's six fixed lines
  // allow for.
  y += kLegendLine;
  row(legendLeft_);
  text(o, survey_.findingCount == 0 ? "Замечаний нет</text>\n" : "Замечания:</text>\n");
  const std::size_t findings = std::min(survey_.findingCount, kMaxFindings);
  for (std::size_t i = 0; i < findings; ++i) {
    TextLine line;
    // Each finding's number and line are shown in red and its description in the normal colour;
    // each number matches the number beside its mark on the views.
    line.number(i + 1).text(". ").text("строка "_cp866).number(survey_.findings[i].line).text(": ");
    row(legendLeft_);
    text(o, "<tspan fill=\"red\">");
    writeXmlText(o, line.view());
    text(o, "</tspan>");
    line.clear();
    describeFinding(survey_.findings[i], line);
    writeXmlText(o, line.view());
    text(o, "</text>\n");
  }
}

std::string_view toolColour(std::size_t tool) { return kColours[tool % kColours.size()]; }

void Picture::addPanels(std::span<const ExtraPanel> panels) {
  panels_ = panels;
  double across = 0, tallest = 0;
  for (const ExtraPanel& panel : panels) {
    // The gaps count in the total width, and writePanels scales them by the same factor. For
    // example, panels 800 and 700 wide need 1560 units; with 1420 of room, both are drawn at 0.91.
    across += panel.width + (across > 0 ? kGap : 0);
    tallest = std::max(tallest, panel.height);
  }
  if (panels.empty()) return;
  // Side by side within the page's width, never enlarged.
  const double room = pageWidth_ - 2 * kMargin;
  panelsScale_ = across > room ? room / across : 1;
  // Panels go below everything else, so the page height grows by the tallest scaled panel plus a
  // margin.
  panelsTop_ = pageHeight_ + kTitle;
  pageHeight_ = panelsTop_ + tallest * panelsScale_ + kMargin;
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
    left += width + kGap * panelsScale_;
  }
}

void Picture::end() {
  for (Track& track : tracks_) {
    // Held points are drawn and open elements are written out before anything else, so the paths
    // sit beneath the marks and the legend.
    endRun(track);
    flushTrack(track);
  }
  writeMarks();
  writeLegend();
  writePanels();
  TextOutput& o = output_;
  // The scale bar: a round length near a hundred units long.
  const double target = 100 / scale_;
  // The bar is the largest value of the form 1, 2 or 5 times a power of ten that is no longer than
  // 100 page units. For example, at scale 4.09 the target is 24.4 mm, so the bar is 20 mm, drawn
  // 81.8 units long.
  double bar = std::pow(10.0, std::floor(std::log10(target)));
  if (bar * 5 <= target) {
    bar *= 5;
  } else if (bar * 2 <= target) {
    bar *= 2;
  }
  const double y = drawingBottom_ + 35;
  text(o, "<path d=\"M");
  number(o, kMargin);
  text(o, " ");
  number(o, y);
  text(o, "h");
  number(o, bar * scale_);
  text(o, "M");
  number(o, kMargin);
  text(o, " ");
  number(o, y - 4);
  text(o, "v8M");
  number(o, kMargin + bar * scale_);
  text(o, " ");
  number(o, y - 4);
  text(o, "v8\" stroke=\"black\"/>\n<text x=\"");
  number(o, kMargin + bar * scale_ + 8);
  text(o, "\" y=\"");
  number(o, y + 4);
  text(o, "\">");
  {
    TextLine line;
    line.fixed(bar);
    std::string_view digits = line.view();
    while (digits.ends_with('0')) digits.remove_suffix(1);
    if (digits.ends_with('.')) digits.remove_suffix(1);
    text(o, digits);
  }
  text(o, " мм</text>\n<text x=\"");
  number(o, kMargin);
  text(o, "\" y=\"");
  number(o, y + 24);
  text(o, "\">");
  if (survey_.box.empty) {
    text(o, "Габарит: точек нет");
  } else {
    TextLine line;
    // The overall size comes from the survey's box, including the start points that the working
    // box leaves out.
    const Point size = survey_.box.high - survey_.box.low;
    line.text("X ").fixed(size.x).text(" x Y ").fixed(size.y).text(" x Z ").fixed(size.z);
    text(o, "Габарит, мм: ");
    text(o, line.view());
  }
  text(o, "</text>\n</svg>\n");
}

}  // namespace ranvek::view
