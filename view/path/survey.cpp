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

void Survey::statement(const Statement& statement) {
  ++statements;
  if (statement.word == Word::Unreadable) {
    ++unreadable;
    return;
  }
  if (statement.word != Word::Other) {
    ++known[static_cast<std::size_t>(statement.word)];
    return;
  }
  for (std::size_t i = 0; i < otherCount; ++i) {
    if (others[i].word.view() == statement.major) {
      ++others[i].count;
      return;
    }
  }
  if (otherCount == others.size() || statement.major.size() > others[0].word.bytes.size()) {
    ++otherUnlisted;
    return;
  }
  others[otherCount].word.assign(statement.major);
  others[otherCount++].count = 1;
}

MoveLog::MoveLog(std::size_t moves, std::size_t changes)
    : moveMemory_(moves * sizeof(double)),
      changeMemory_(changes * sizeof(Change)),
      distances_(moveMemory_.as<double>()),
      moveRoom_(moves),
      changes_(changeMemory_.as<Change>()),
      changeRoom_(changes) {}

void MoveLog::move(double distance, std::uint64_t line) {
  if (moveCount_ == moveRoom_) {
    overflowed_ = true;
    return;
  }
  if (moveCount_ == 0) firstLine_ = line;
  // The changes just before this move learn its line: the first move at a
  // feed is where moves without one may begin.
  for (std::size_t i = changeCount_; i > 0 && changes_[i - 1].before == moveCount_; --i) changes_[i - 1].line = line;
  distances_[moveCount_++] = distance;
}

void MoveLog::change(double feed, bool tool) {
  if (changeCount_ == changeRoom_) {
    overflowed_ = true;
    return;
  }
  changes_[changeCount_++] = Change{moveCount_, tool, feed, 0};
}

void Survey::surveyAfterToolStart(MoveLog& log) {
  log_ = &log;
  toolCount = 1;
}

bool Survey::takeOn(const Survey& after, const MoveLog& log, std::uint64_t toolLine) {
  if (log.overflowed() || after.otherUnlisted > 0) return false;
  const std::uint64_t before = toolLine - 1;  // lines before the part's first
  statements += after.statements;
  for (std::size_t i = 0; i < known.size(); ++i) known[i] += after.known[i];
  unreadable += after.unreadable;
  // The words come in the order of their first statements, this part's
  // first: as one pass lists them.
  for (std::size_t k = 0; k < after.otherCount; ++k) {
    const OtherWord& word = after.others[k];
    std::size_t i = 0;
    while (i < otherCount && others[i].word.view() != word.word.view()) ++i;
    if (i < otherCount) {
      others[i].count += word.count;
    } else if (otherCount < others.size()) {
      others[otherCount++] = word;
    } else {
      otherUnlisted += word.count;
    }
  }
  // The part's first tool is the one this survey started last; the rest
  // follow it, their sums added up below.
  const std::size_t first = toolCount;
  if (first <= tools.size()) {
    ToolRecord& tool = tools[first - 1];
    tool.kind = after.tools[0].kind;
    tool.values = after.tools[0].values;
    tool.valueCount = after.tools[0].valueCount;
  }
  for (std::size_t k = 1; k < after.toolCount && first + k <= tools.size(); ++k) {
    ToolRecord& tool = tools[first + k - 1];
    tool = after.tools[k];
    tool.line += before;
    tool.length = tool.minutes = tool.unfedLength = 0;
  }
  if (!after.box.empty) {
    box.add(after.box.low);
    box.add(after.box.high);
  }
  if (!after.workBox.empty) {
    workBox.add(after.workBox.low);
    workBox.add(after.workBox.high);
  }
  // Only the first move without a feed has its line kept, and it is the
  // first move of the part or the first after a change.
  std::size_t change = 0;
  for (std::size_t i = 0;;) {
    std::uint64_t line = i == 0 ? log.firstLine_ : 0;
    for (; change < log.changeCount_ && log.changes_[change].before == i; ++change) {
      const MoveLog::Change& at = log.changes_[change];
      if (at.tool) {
        ++toolCount;
      } else {
        feed_ = at.feed;
      }
      line = at.line;
    }
    if (i == log.moveCount_) break;
    // The moves up to the next change.
    const std::size_t next = change < log.changeCount_ ? log.changes_[change].before : log.moveCount_;
    movedAlong(log.distances_ + i, next - i, line + before);
    i = next;
  }
  for (std::size_t k = 0; k < after.findingCount && k < after.findings.size(); ++k) {
    Finding finding = after.findings[k];
    finding.line += before;
    if (findingCount < findings.size()) findings[findingCount] = finding;
    ++findingCount;
  }
  findingCount += after.findingCount - std::min(after.findingCount, after.findings.size());
  for (std::size_t i = 0; i < byCheck.size(); ++i) byCheck[i] += after.byCheck[i];
  for (std::size_t k = 0; k < after.markCount && markCount < marks.size(); ++k) marks[markCount++] = after.marks[k];
  if (after.startGiven_) start_ = after.start_;
  return true;
}

void Survey::toolStarted(const Statement& statement) {
  if (log_ != nullptr) log_->toolStarted();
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
  if (log_ != nullptr) {
    log_->move(distance, line);
    return;
  }
  movedAlong(&distance, 1, line);
}

inline void Survey::movedAlong(const double* distances, std::size_t count, std::uint64_t line) {
  if (count == 0) return;
  ToolRecord* tool = toolCount > 0 && toolCount <= tools.size() ? &tools[toolCount - 1] : nullptr;
  // The sums held apart from the survey while the moves are added: the same
  // additions in the same order, without a store and a load between them.
  std::array<double, 3> none{};  // length, minutes, unfed length of no tool
  double& toolSum = tool != nullptr ? tool->length : none[0];
  double& toolMinutes = tool != nullptr ? tool->minutes : none[1];
  double& toolUnfed = tool != nullptr ? tool->unfedLength : none[2];
  double total = totalLength, toolLength = toolSum;
  const auto add = [&](double& all, double& forTool, auto share) {
    double a = all, t = forTool;
    for (std::size_t i = 0; i < count; ++i) {
      const double distance = distances[i];
      total += distance;
      toolLength += distance;
      a += share(distance);
      t += share(distance);
    }
    all = a;
    forTool = t;
  };
  const double feed = feed_;
  if (feed >= kLeastFeed) {
    add(totalMinutes, toolMinutes, [feed](double distance) { return distance / feed; });
  } else {
    add(unfedLength, toolUnfed, [](double distance) { return distance; });
    if (unfedMoves == 0) firstUnfedLine = line;
    unfedMoves += count;
  }
  totalLength = total;
  toolSum = toolLength;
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
