/*
 * Tallies a walk's statements, a bounding box, path lengths and feed times, each per tool, and
 * keeps marks and findings in fixed tables. toolStarted opens the record that later toolData and
 * moved calls add to. The counts of tools and findings go on past their table's end, while the
 * entries beyond it are dropped.
 */
#include "view/survey.h"

#include <algorithm>

namespace ranvek::view {

void Box::add(Point p) {
  // The first point sets both corners; later points widen them axis by axis.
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
  // A new word that finds no free entry, or that is longer than an entry's fixed bytes, is counted
  // only as unlisted.
  if (otherCount == others.size() || statement.major.size() > others[0].word.bytes.size()) {
    ++otherUnlisted;
    return;
  }
  others[otherCount].word.assign(statement.major);
  others[otherCount++].count = 1;
}

void Survey::toolStarted(const Statement& statement) {
  // The count still rises past the table, so toolCount keeps the true number while the extra tools
  // are not recorded.
  if (toolCount++ >= tools.size()) return;
  ToolRecord& tool = tools[toolCount - 1];
  tool.line = statement.line;
  if (statement.word == Word::ToolPath) {
    tool.named = true;
    tool.name.assign(statement.text);
  }
}

void Survey::toolData(const Statement& statement) {
  // Only the latest tool, and only one that has a record, takes the data.
  if (toolCount == 0 || toolCount > tools.size()) return;
  ToolRecord& tool = tools[toolCount - 1];
  tool.kind.assign(statement.kind);
  tool.values = statement.values;
  tool.valueCount = statement.valueCount;
}

void Survey::moved(double distance, std::uint64_t line) {
  totalLength += distance;
  ToolRecord* tool = toolCount > 0 && toolCount <= tools.size() ? &tools[toolCount - 1] : nullptr;
  if (tool != nullptr) tool->length += distance;
  // Slower feeds give no time and are summed as unfed length instead; 10 units at feed 500 add
  // 0.02 minutes.
  if (feed_ >= kLeastFeed) {
    totalMinutes += distance / feed_;
    if (tool != nullptr) tool->minutes += distance / feed_;
    return;
  }
  unfedLength += distance;
  if (tool != nullptr) tool->unfedLength += distance;
  if (unfedMoves++ == 0) firstUnfedLine = line;
}

void Survey::line(Point from, Point to, std::uint64_t line) {
  box.add(to);
  moved(length(to - from), line);
}

void Survey::arc(const Arc& arc, std::uint64_t line) {
  box.add(arc.end);
  // The arc's extremes along each axis of coordinates: where the turning
  // part of the point, cos(t) u - sin(t) v, has its largest and smallest
  // component.
  const std::array<std::array<double, 2>, 3> directions = {
      {{arc.u.x, arc.v.x}, {arc.u.y, arc.v.y}, {arc.u.z, arc.v.z}}};
  for (const auto& [along, across] : directions) {
    if (along == 0 && across == 0) continue;
    // The component along*cos(t) - across*sin(t) peaks where tan(t) = -across/along, and the point
    // pi later is its minimum.
    const double peak = std::atan2(-across, along);
    for (double angle : {peak, peak + kPi}) {
      // Moves atan2's range into [0, 2pi), so that an extreme is added only when it lies within
      // the sweep.
      angle = std::fmod(angle + 4 * kPi, 2 * kPi);
      if (angle <= arc.sweep) box.add(arc.at(angle));
    }
  }
  moved(arc.pathLength(), line);
}

void Survey::mark(Mark mark, Point where) {
  if (markCount < marks.size()) marks[markCount++] = {mark, where};
}

void Survey::found(const Finding& finding) {
  ++byCheck[static_cast<std::size_t>(finding.check)];
  // byCheck counts every finding, even those beyond the table.
  if (findingCount++ < findings.size()) findings[findingCount - 1] = finding;
}

}  // namespace ranvek::view
