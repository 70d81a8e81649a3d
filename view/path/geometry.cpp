/*
 * Turns a stream of CLS statements into straight moves and arcs for a PathSink, and reports check
 * findings to it as they arise. walkStatements feeds each statement to a Walker. The Walker keeps
 * its Progress: the current point, the tool state, and a CIRCLE/ statement held until the GOTO/
 * that ends it. That GOTO/ becomes an arc built by makeArc, and an arc that cannot be built is
 * drawn as a straight move. finish must follow the last statement so that the whole-file checks
 * run.
 */
#include "view/path/geometry.h"

#include <memory>

#include "view/read/statement_stream.h"

namespace ranvek::view {
namespace {

// A CIRCLE/ radius written as 0.0000.
constexpr double kZeroRadius = 0.00005;
// Lengths below this count as zero, both for the axis and for the start's distance from it.
constexpr double kShortest = 1e-9;

// CIRCLE/ keeps its centre at values 0 to 2 and its axis at 3 to 5; FROM/ and GOTO/ keep their
// point at 0 to 2.
Point readPoint(const Statement& statement, std::size_t first) {
  return {statement.values[first], statement.values[first + 1], statement.values[first + 2]};
}

Finding makeFinding(Check check, std::uint64_t line, Point where, bool placed) {
  Finding finding;
  finding.check = check;
  finding.line = line;
  finding.where = where;
  finding.placed = placed;
  return finding;
}

}  // namespace

bool makeArc(Point start, Point end, Point centre, Point axis, Arc& arc) {
  const double axisLength = length(axis);
  if (axisLength < kShortest) return false;
  arc.axis = (1.0 / axisLength) * axis;
  const double startHeight = dot(start - centre, arc.axis);
  // The centre is slid along the axis to the start's height, so fromCentre is perpendicular to the
  // axis and any centre on the axis gives the same arc.
  arc.centre = centre + startHeight * arc.axis;
  const Point fromCentre = start - arc.centre;
  arc.startRadius = length(fromCentre);
  // A start on the axis leaves no direction for u.
  if (arc.startRadius < kShortest) return false;
  arc.u = (1.0 / arc.startRadius) * fromCentre;
  arc.v = cross(arc.axis, arc.u);
  arc.start = start;
  arc.end = end;
  arc.rise = dot(end - arc.centre, arc.axis);
  const Point toEnd = end - arc.centre - arc.rise * arc.axis;
  arc.endRadius = length(toEnd);
  // Where the end lies, counter-clockwise from the start about the axis; the
  // arc turns the other way.
  const double angle = std::atan2(dot(toEnd, arc.v), dot(toEnd, arc.u));
  // atan2 gives the counter-clockwise angle in (-pi, pi]; the arc turns clockwise. An end at -pi/2
  // gives a sweep of pi/2, and an end at +pi/2 gives 3pi/2.
  arc.sweep = angle < 0 ? -angle : 2 * kPi - angle;
  // An end whose radial part matches the start's gives a full turn, even when it lies higher along
  // the axis, as for a full helix turn.
  if (length(toEnd - fromCentre) < kSamePoint || arc.sweep < kShortest) arc.sweep = 2 * kPi;
  return true;
}

double Arc::pathLength() const {
  // Radii closer than this are one radius: the closed form below would lose
  // more to cancellation than taking their mean loses.
  constexpr double kSameRadius = 1e-3;
  const double change = endRadius - startRadius;
  if (std::fabs(change) < kSameRadius) {
    const double turn = sweep * 0.5 * (startRadius + endRadius);
    // With radius 10, a sweep of pi and no rise, this gives sqrt((10 pi)^2) = 31.416.
    return std::sqrt(turn * turn + rise * rise);
  }
  // With r = r0 + b t and the rise h per radian the point moves at
  // sqrt(r^2 + b^2 + h^2) per radian; the integral over r is
  // (r sqrt(r^2 + k^2) + k^2 asinh(r / k)) / 2 with k^2 = b^2 + h^2, over b.
  const double b = change / sweep;
  const double h = rise / sweep;
  const double k2 = b * b + h * h;
  const double k = std::sqrt(k2);
  const auto primitive = [&](double r) { return 0.5 * (r * std::sqrt(r * r + k2) + k2 * std::asinh(r / k)); };
  // Dividing by b changes the integral from radius back to angle, because dr = b dt. Here |b| > 0,
  // so k >= |b| > 0 and r / k is defined.
  return (primitive(endRadius) - primitive(startRadius)) / b;
}

void Walker::take(const Statement& statement) {
  // The sink sees every statement before any finding it causes, and AfterEnd is reported only
  // once.
  sink_.statement(statement);
  if (at_.ended && statement.word != Word::Comment && !at_.afterEndFound) {
    at_.afterEndFound = true;
    report(makeFinding(Check::AfterEnd, statement.line, at_.point, at_.hasPoint));
  }
  switch (statement.word) {
    case Word::ToolPath:
    case Word::ToolData:
      // TOOL PATH/ followed by TLDATA/ is one tool, but a second TLDATA/ for the same tool starts
      // another.
      if (statement.word == Word::ToolPath || !at_.hasTool || at_.toolHasData) {
        dropPendingCircle();
        // A tool change is marked only when the previous tool made a GOTO/ move or an arc.
        if (at_.hasTool && at_.toolMoved && at_.hasPoint) sink_.mark(Mark::ToolChange, at_.point);
        at_.hasTool = true;
        at_.toolHasData = false;
        at_.toolMoved = false;
        sink_.toolStarted(statement);
      }
      if (statement.word == Word::ToolData) {
        at_.toolHasData = true;
        sink_.toolData(statement);
      }
      break;
    case Word::From:
      dropPendingCircle();
      // The sink learns the start point before the jump to it.
      sink_.startPoint(readPoint(statement, 0));
      moveTo(readPoint(statement, 0), statement);
      break;
    case Word::Goto:
      if (at_.circlePending) {
        arcTo(readPoint(statement, 0), statement);
      } else {
        moveTo(readPoint(statement, 0), statement);
      }
      break;
    case Word::Circle:
      // A second CIRCLE/ before its GOTO/ reports the first as having no end.
      dropPendingCircle();
      at_.circlePending = true;
      at_.circle = statement;
      break;
    case Word::Feed:
      sink_.feed(statement.values[0]);
      break;
    case Word::EndOfPath:
      dropPendingCircle();
      at_.ended = true;
      break;
    case Word::Unreadable: {
      Finding finding = makeFinding(Check::Unreadable, statement.line, at_.point, at_.hasPoint);
      finding.problem = statement.problem;
      report(finding);
      break;
    }
    default:
      break;
  }
}

void Walker::finish(std::uint64_t lines) {
  dropPendingCircle();
  // The Incomplete finding carries the number of lines read as its line.
  if (!at_.ended) report(makeFinding(Check::Incomplete, lines, at_.point, at_.hasPoint));
}

void Walker::dropPendingCircle() {
  if (!at_.circlePending) return;
  at_.circlePending = false;
  report(makeFinding(Check::ArcWithoutEnd, at_.circle.line, at_.point, at_.hasPoint));
}

void Walker::checkToolBefore(Point to, std::uint64_t line) {
  // Only the first move without a tool is reported; later ones pass without a finding.
  if (!at_.hasTool && !at_.motionBeforeToolFound) {
    at_.motionBeforeToolFound = true;
    report(makeFinding(Check::MotionBeforeTool, line, to, true));
  }
}

void Walker::moveTo(Point to, const Statement& statement) {
  checkToolBefore(to, statement.line);
  if (!at_.startMarked) {
    at_.startMarked = true;
    sink_.mark(Mark::Start, to);
  }
  // FROM/ always jumps, even from a current point, and so does the first move.
  if (!at_.hasPoint || statement.word == Word::From) {
    sink_.jump(to);
  } else {
    sink_.line(at_.point, to, statement.line);
  }
  at_.point = to;
  at_.hasPoint = true;
  // A FROM/ alone does not count as the tool having moved.
  at_.toolMoved = at_.toolMoved || statement.word == Word::Goto;
}

void Walker::arcTo(Point to, const Statement& statement) {
  at_.circlePending = false;
  // With no point yet there is no start for the arc, so the GOTO/ is a plain move.
  if (!at_.hasPoint) {
    moveTo(to, statement);
    return;
  }
  const Point centre = readPoint(at_.circle, 0);
  const Point axis = readPoint(at_.circle, 3);
  const double radius = at_.circle.values[6];
  const std::uint64_t line = at_.circle.line;
  Arc arc;
  // The finding starts at the CIRCLE/ line and the arc's start; each case below changes only its
  // check and values.
  Finding finding = makeFinding(Check::ZeroRadius, line, at_.point, true);
  if (std::fabs(radius) < kZeroRadius) {
    finding.measured = radius;
    report(finding);
  } else if (length(axis) < kShortest) {
    finding.check = Check::BadAxis;
    report(finding);
  } else if (!makeArc(at_.point, to, centre, axis, arc)) {
    // The start is on the axis: 0 from the centre.
    if (std::fabs(radius) > tolerance_) {
      finding.check = Check::RadiusDisagrees;
      finding.measured = 0;
      finding.expected = radius;
      report(finding);
    }
  } else {
    // Both of these checks can report on one arc; the EndOffCircle finding points at the end
    // instead.
    if (std::fabs(arc.startRadius - radius) > tolerance_) {
      finding.check = Check::RadiusDisagrees;
      finding.measured = arc.startRadius;
      finding.expected = radius;
      report(finding);
    }
    if (std::fabs(arc.endRadius - radius) > tolerance_) {
      finding.check = Check::EndOffCircle;
      finding.where = to;
      finding.measured = std::fabs(arc.endRadius - radius);
      finding.expected = radius;
      report(finding);
    }
    // The arc calls neither moveTo nor Mark::Start: a point already exists, so the start has been
    // marked.
    checkToolBefore(to, statement.line);
    sink_.arc(arc, line);
    at_.point = to;
    at_.toolMoved = true;
    return;
  }
  // An arc that cannot be drawn as one is drawn as a straight move.
  moveTo(to, statement);
}

std::uint64_t walkStatements(TextInput& input, PathSink& sink, double tolerance) {
  // The stream keeps each line's written text only when the sink asks for it.
  const auto statements = std::make_unique<StatementStream>(input, sink.wantsWrittenText());
  Walker walker(sink, tolerance);
  Statement statement;
  while (statements->next(statement)) {
    walker.take(statement);
  }
  walker.finish(statements->lines());
  return statements->lines();
}

}  // namespace ranvek::view
