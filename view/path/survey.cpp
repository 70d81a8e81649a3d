#include "view/path/survey.h"

#include <algorithm>
#include <cmath>

namespace ranvek::view {

void Box::add(Point p) {
  if (empty) {
    low = high = p;
    empty = false;
    return;
  }
  low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
  high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
}

void Survey::toolStarted(const Statement& statement) {
  if (toolCount++ >= tools.size()) return;
  ToolRecord& tool = tools[toolCount - 1];
  tool.line = statement.line;
  if (statement.word == Word::ToolPath) {
    tool.named = true;
    tool.name.assign(statement.text);
  }
}

void Survey::toolData(const Statement& statement) {
  if (toolCount == 0 || toolCount > tools.size()) return;
  ToolRecord& tool = tools[toolCount - 1];
  tool.kind.assign(statement.kind);
  tool.values = statement.values;
  tool.valueCount = statement.valueCount;
}

void Survey::moved(double distance, std::uint64_t line) {
  ToolRecord* tool = toolCount > 0 && toolCount <= tools.size() ? &tools[toolCount - 1] : nullptr;
  totalLength += distance;
  if (tool != nullptr) tool->length += distance;
  if (feed_ >= kLeastFeed) {
    totalMinutes += distance / feed_;
    if (tool != nullptr) tool->minutes += distance / feed_;
  } else {
    unfedLength += distance;
    if (tool != nullptr) tool->unfedLength += distance;
    if (unfedMoves == 0) firstUnfedLine = line;
    ++unfedMoves;
  }
}

void Survey::line(Point from, Point to, std::uint64_t line) {
  box.add(to);
  if (!start_.at(from)) workBox.add(from);
  if (!start_.at(to)) workBox.add(to);
  moved(length(to - from), line);
}

void addArcExtremes(const Arc& arc, Box& box) {
  // Radii closer than this (twice the default tolerance: the most a file
  // without findings can have) are taken as one: the spiral then lies within
  // half of it of the points found here, well inside the frame's margin at
  // any scale up to М 100:1, at the cost of the circle's, not of a search.
  constexpr double kCircleLike = 0.02;
  if (std::fabs(arc.endRadius - arc.startRadius) < kCircleLike) {
    // On a circle or a helix each coordinate is c + (t / sweep) rise a +
    // r (cos(t) u - sin(t) v); it turns where u sin(t) + v cos(t), that is
    // |u, v| sin(t + atan2(v, u)), equals rise a / (sweep r).
    const double radius = 0.5 * (arc.startRadius + arc.endRadius);
    const std::array<std::array<double, 3>, 3> directions = {
        {{arc.u.x, arc.v.x, arc.axis.x}, {arc.u.y, arc.v.y, arc.axis.y}, {arc.u.z, arc.v.z, arc.axis.z}}};
    for (const auto& [along, across, up] : directions) {
      const double size = std::hypot(along, across);
      if (size == 0) continue;
      const double lift = arc.rise * up / (arc.sweep * radius);
      if (!(std::fabs(lift) <= size)) continue;  // it climbs faster than it turns
      double first = std::atan2(-across, along);
      double second = first + kPi;
      if (lift != 0) {
        const double phase = std::atan2(across, along);
        const double shift = std::asin(lift / size);
        first = shift - phase;
        second = kPi - shift - phase;
      }
      for (double angle : {first, second}) {
        angle = std::fmod(angle + 4 * kPi, 2 * kPi);
        if (angle <= arc.sweep) box.add(arc.at(angle));
      }
    }
    return;
  }
  // A spiral: each coordinate sampled finely enough that no two
  // of its turning points fall between neighbours (they lie near half a turn
  // apart), and each turning point found by golden-section search: between
  // the neighbours of a sample that is higher (or lower) than both, and in
  // the first and the last step, where one may lie just beside an end.
  constexpr double kSampleStep = kPi / 16;
  constexpr int kMostSamples = 64 * 16;
  constexpr int kSearchSteps = 60;
  constexpr double kGolden = 0.61803398874989484820;
  const int samples = std::clamp(static_cast<int>(std::ceil(arc.sweep / kSampleStep)), 4, kMostSamples);
  const double step = arc.sweep / samples;
  for (int axis = 0; axis < 3; ++axis) {
    const auto coordinate = [&](double angle) {
      const Point p = arc.at(angle);
      return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
    };
    // sign 1: the highest point between low and high; -1: the lowest.
    const auto search = [&](double low, double high, double sign) {
      for (int k = 0; k < kSearchSteps; ++k) {
        const double a = high - kGolden * (high - low);
        const double b = low + kGolden * (high - low);
        if (sign * coordinate(a) > sign * coordinate(b)) {
          high = b;
        } else {
          low = a;
        }
      }
      box.add(arc.at(0.5 * (low + high)));
    };
    for (const double sign : {1.0, -1.0}) {
      search(0, step, sign);
      search(arc.sweep - step, arc.sweep, sign);
    }
    double before = coordinate(0);
    double here = coordinate(step);
    for (int i = 1; i < samples; ++i) {
      const double after = coordinate(step * (i + 1));
      if ((here - before) * (after - here) <= 0 && (here != before || after != here)) {
        search(step * (i - 1), step * (i + 1), here >= before ? 1 : -1);
      }
      before = here;
      here = after;
    }
  }
}

void Survey::arc(const Arc& arc, std::uint64_t line) {
  box.add(arc.end);
  workBox.add(arc.start);
  workBox.add(arc.end);
  Box extremes;
  addArcExtremes(arc, extremes);
  if (!extremes.empty) {
    for (const Point p : {extremes.low, extremes.high}) {
      box.add(p);
      workBox.add(p);
    }
  }
  moved(arc.pathLength(), line);
}

void Survey::mark(Mark mark, Point where) {
  if (markCount < marks.size()) marks[markCount++] = {mark, where};
}

void Survey::found(const Finding& finding) {
  ++byCheck[static_cast<std::size_t>(finding.check)];
  if (findingCount++ < findings.size()) findings[findingCount - 1] = finding;
}

}  // namespace ranvek::view
