// The simplification of a view's polyline as the picture draws it, defined
// in its header: the tracks (tracks.cpp) take it in, the four views' merging
// side by side in the processor, not behind a call for every point.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "view/layout/layout.h"

namespace ranvek::view {

// Merges a polyline's points that lie within kTolerance of the straight
// segment between the points kept ("sleeve" simplification): fixed memory,
// one look at each point.  A point merged lies within kAcross of the line
// from the last point kept through the next one, and at most kBack beyond
// that next one (a path that doubles back), so within the root of the sum
// of their squares, kTolerance, of the segment.
class Simplifier {
 public:
  // Takes the next point; returns true and sets `kept` when a point must be
  // written before it.
  bool add(Point2 p, Point2& kept);
  // The point still held back, at the end of a run; false when none.
  bool finish(Point2& kept);
  void restart(Point2 anchor);
  // Holds the first point after the anchor.
  void holdFirst(Point2 p);

  static constexpr double kAcross = 0.2;     // picture units
  static constexpr double kBack = 0.15;
  static constexpr double kTolerance = kMergeTolerance;  // the root of kAcross² + kBack²

 private:
  Point2 anchor_;
  Point2 held_;
  bool holding_ = false;
  double farthestSquared_ = 0;  // distance from the anchor, of the points held
  bool coneSet_ = false;
  Point2 left_, right_;  // the directions that every point held lies within

  static Point2 choose(bool take, Point2 yes, Point2 no);
  static void sleeveOf(double dx, double dy, double squared, Point2& left, Point2& right);
};

// `yes` when `take`, else `no`, without a jump: which one it is follows the
// path's turns, too irregular for a processor to guess.
inline Point2 Simplifier::choose(bool take, Point2 yes, Point2 no) {
  const std::uint64_t mask = std::uint64_t{0} - static_cast<std::uint64_t>(take);
  const auto pick = [mask](double a, double b) {
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & mask) | (std::bit_cast<std::uint64_t>(b) & ~mask));
  };
  return {pick(yes.x, no.x), pick(yes.y, no.y)};
}

// The directions from the anchor to `d` (away from it by more than the
// sleeve's half width) turned either way by the angle whose sine is the half
// width over the distance: the rays that pass within the half width of the
// point, scaled by the distance, which changes no sign where they are used.
inline void Simplifier::sleeveOf(double dx, double dy, double squared, Point2& left, Point2& right) {
  const double root = std::sqrt(squared - kAcross * kAcross);
  left = {dx * root - dy * kAcross, dx * kAcross + dy * root};
  right = {dx * root + dy * kAcross, dy * root - dx * kAcross};
}

inline bool Simplifier::add(Point2 p, Point2& kept) {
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

inline void Simplifier::holdFirst(Point2 p) {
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

inline bool Simplifier::finish(Point2& kept) {
  const bool had = holding_;
  kept = held_;
  restart(held_);
  return had;
}

inline void Simplifier::restart(Point2 anchor) {
  anchor_ = anchor;
  holding_ = false;
  farthestSquared_ = 0;
  coneSet_ = false;
}

}  // namespace ranvek::view
