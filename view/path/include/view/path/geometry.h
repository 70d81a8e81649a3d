// The path a CLS file describes, as the family's files mean it: FROM/ starts
// a tool's path, GOTO/ is a straight move from the previous point, CIRCLE/
// followed by GOTO/ an arc to that point around the given centre, turning
// clockwise when seen from the tip of the given axis.  The walker follows the
// statements, hands every move to a sink and finds what the checks look for.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "view/read/reader.h"

namespace ranvek::view {

struct Point {
  double x = 0, y = 0, z = 0;
};
inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Point operator*(double k, Point a) { return {k * a.x, k * a.y, k * a.z}; }
inline double dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Point cross(Point a, Point b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(Point a) { return std::sqrt(dot(a, a)); }

inline constexpr double kPi = 3.14159265358979323846;
// Two points written alike to four decimals are one point.
inline constexpr double kSamePoint = 1e-4;


// An arc, or a helix when the end lies higher along the axis than the start.
// A point at angle t turns by -t about the axis (clockwise seen from its tip);
// radius and height change evenly from the start to the end.
struct Arc {
  Point start, end;
  Point centre;   // on the axis, at the start's height
  Point axis;     // unit
  Point u, v;     // unit; u towards the start, v = axis x u
  double startRadius = 0, endRadius = 0;
  double rise = 0;   // of the end over the start along the axis
  double sweep = 0;  // radians, more than 0, 2 pi for a full circle

  Point at(double angle) const {
    const double share = angle / sweep;
    const double radius = startRadius + (endRadius - startRadius) * share;
    return centre + (share * rise) * axis + radius * (std::cos(angle) * u - std::sin(angle) * v);
  }
  // The length of the curve at() draws: a helix when the radii agree, else
  // a spiral whose radius changes evenly with the angle.
  double pathLength() const;
};

// Moves to and from the point a tool's path starts at (FROM/): the approach,
// the return and the tool-change returns.  They are drawn dashed, and the
// work box leaves their far ends out.
class StartPoint {
 public:
  void set(Point p) {
    point_ = p;
    known_ = true;
  }
  bool at(Point p) const {
    return known_ && std::fabs(p.x - point_.x) < kSamePoint && std::fabs(p.y - point_.y) < kSamePoint &&
           std::fabs(p.z - point_.z) < kSamePoint;
  }
  bool approach(Point from, Point to) const { return at(from) || at(to); }

 private:
  Point point_;
  bool known_ = false;
};

// Builds the arc from `start` to `end` around `centre` (anywhere on the axis)
// about `axis` (any length but 0); false when the start lies on the axis.
bool makeArc(Point start, Point end, Point centre, Point axis, Arc& arc);

enum class Check {
  EndOffCircle,       // the end point is off the arc's circle
  ZeroRadius,         // an arc of radius 0
  RadiusDisagrees,    // the CIRCLE/ radius is not the distance from the start
  ArcWithoutEnd,      // CIRCLE/ not followed by its GOTO/
  BadAxis,            // CIRCLE/ with an axis of length 0 or a start on it
  MotionBeforeTool,   // a move before any TOOL PATH/ or TLDATA/
  Incomplete,         // no END-OF-PATH at the end
  AfterEnd,           // statements after END-OF-PATH
  Unreadable,         // a line that could not be read
  // Found by cutting the stock (ranvek-view --cut):
  HolderTouches,      // the holder reaches the material
  ShankTouches,       // a barrel's shank reaches the material
  CutsUndescribed,    // a tool with no TLDATA/ cuts
};
inline constexpr std::size_t kChecks = 12;

struct Finding {
  Check check = Check::Unreadable;
  std::uint64_t line = 0;
  Point where;
  bool placed = false;  // `where` is a point of the path
  double measured = 0;  // a deviation or a radius, by the check
  double expected = 0;
  std::string_view problem;  // Unreadable: the reader's reason
};

enum class Mark { Start, ToolChange };

class PathSink {
 public:
  virtual ~PathSink() = default;
  virtual void toolStarted(const Statement&) {}
  virtual void toolData(const Statement&) {}
  virtual void feed(double) {}
  // The pen goes to `to` without drawing: the path starts there anew.
  virtual void jump(Point) {}
  // A tool's path starts at this point (FROM/), before its jump.
  virtual void startPoint(Point) {}
  virtual void line(Point from, Point to, std::uint64_t line) = 0;
  virtual void arc(const Arc& arc, std::uint64_t line) = 0;
  virtual void mark(Mark, Point) {}
  virtual void found(const Finding&) {}
  virtual void statement(const Statement&) {}
  // Whether statement() needs each statement's text as written, which costs
  // a copy of every line when it is read on a thread of its own.
  virtual bool wantsWrittenText() const { return false; }
};

class Walker {
 public:
  Walker(PathSink& sink, double tolerance) : sink_(sink), tolerance_(tolerance) {}

  void take(const Statement& statement);
  // After the last statement: the checks of the file as a whole.
  void finish(std::uint64_t lines);
 private:
  void moveTo(Point to, const Statement& statement);
  void arcTo(Point to, const Statement& statement);
  void report(Finding finding) { sink_.found(finding); }
  // Motion with no tool yet is found once, at its first move.
  void checkToolBefore(Point to, std::uint64_t line);
  void dropPendingCircle();

  PathSink& sink_;
  double tolerance_;
  // Where the walk has come.
  struct Progress {
    bool hasPoint = false;
    Point point;
    bool hasTool = false;
    bool toolHasData = false;
    bool toolMoved = false;
    bool startMarked = false;
    bool motionBeforeToolFound = false;
    bool ended = false;
    bool afterEndFound = false;
    bool circlePending = false;
    Statement circle;
  };
  Progress at_;
};

// Reads a whole CLS text once, statement by statement, into the sink, with
// the checks of the file as a whole at its end; the number of lines read.
std::uint64_t walkStatements(TextInput& input, PathSink& sink, double tolerance);

}  // namespace ranvek::view
