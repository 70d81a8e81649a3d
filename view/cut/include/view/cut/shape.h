// The lower surfaces of the tools, each a small type answering where its
// surface lies above the tip at a distance from its axis.  Every surface is a
// convex function of the place under the tool (the flat end, the sphere, the
// torus, the barrel's arcs all bulge downwards), rises with the distance and
// ends at the tool's reach; the sweep relies on that and on nothing else.
//
// A surface also answers `touch`: on the section of the surface by a
// vertical plane at `across` from the axis, where the section's slope first
// reaches `slope` (the offset along the plane, from -half to +half, the
// section's half length).  Tilted by that slope the section is lowest
// there, and that is where a straight move of that slope leaves its mark.
// And `rise`: how steeply the surface rises at a distance from the axis
// (the slope of its profile there; infinite at a rounded rim), which tells
// the sweep when that place lies beyond the offsets a short move gives.
#pragma once

#include <algorithm>
#include <cmath>
#include <variant>

namespace ranvek::view::cut {

// On an arc of a surface's profile, distance from the axis `centre` +
// `radius` sin(angle) and height rising as -`radius` cos(angle), where the
// section `across` from the axis reaches the slope whose square is
// `slopeSquared`: with x = sin(angle) between `low` and `high`, the root of
//   x^2 (1 - across^2 / r^2) - slope^2 (1 - x^2),   r = centre + radius x,
// (the section's slope tan(angle) sqrt(r^2 - across^2) / r squared, cleared
// of the cosine), which rises with x wherever the section meets the arc.
// Newton's steps kept inside a shrinking bracket, from above.  The offset
// along the section there.
inline double arcTouch(double centre, double radius, double acrossSquared, double slopeSquared, double low,
                       double high) {
  const auto f = [&](double x, double& derivative) {
    const double inverse = 1 / (centre + radius * x);
    const double share = acrossSquared * inverse * inverse;
    derivative = 2 * x * (1 - share + slopeSquared) + 2 * x * x * share * radius * inverse;
    return x * x * (1 - share) - slopeSquared * (1 - x * x);
  };
  // Straight below the axis (across 0) the section's slope is tan(angle):
  // elsewhere the same slope needs a steeper place, so the root lies no
  // lower than there.  Where the section is at least as flat as at `low`
  // everywhere above it, the root lies no higher than where the slope
  // would be reached with that flatness: Newton's steps start there.
  // With the flatness at `high` (the most the section has), the root lies
  // no lower than where that flatness would reach the slope.
  const auto reached = [&](double x) {
    const double r = centre + radius * x;
    const double flatness = r > 0 ? 1 - acrossSquared / (r * r) : 0;
    return flatness > 0 ? std::sqrt(slopeSquared / (flatness + slopeSquared)) : high;
  };
  const double flattest = std::max(std::sqrt(slopeSquared / (1 + slopeSquared)), reached(high));
  if (flattest > low && flattest < high) low = flattest;
  double x = reached(low);
  if (!(x > low && x < high)) {
    // The section ends at `low` (no flatness there): a step from there.
    double derivative = 0;
    const double value = f(low, derivative);
    x = derivative > 0 ? low - value / derivative : high;
    if (!(x > low && x < high)) x = high;
  }
  for (int step = 0; step < 60 && high - low > 1e-13; ++step) {
    double derivative = 0;
    const double value = f(x, derivative);
    (value < 0 ? low : high) = x;
    const double next = derivative > 0 ? x - value / derivative : low - 1;
    // A step landing on the root leaves it on the bracket's end.
    if (!(next >= low && next <= high)) {
      x = 0.5 * (low + high);
      continue;
    }
    const bool settled = std::fabs(next - x) < 1e-9;
    x = next;
    if (settled) break;
  }
  const double r = centre + radius * x;
  return std::sqrt(std::max(0.0, r * r - acrossSquared));
}

// The slope of an arc of `radius` rising from its lowest point, `out` from it.
inline double arcRise(double out, double radius) {
  return out / std::sqrt(std::max(0.0, radius * radius - out * out));
}

// A flat end of radius `radius`: a disc at the tip.
struct FlatEnd {
  double radius = 0;
  double reach() const { return radius; }
  double height(double) const { return 0; }
  double rise(double) const { return 0; }
  double touch(double, double slope, double half) const { return slope > 0 ? half : slope < 0 ? -half : 0; }
};

// A ball end: a sphere of `radius` touching the tip.
struct BallEnd {
  double radius = 0;
  double reach() const { return radius; }
  double height(double distance) const {
    return radius - std::sqrt(std::max(0.0, radius * radius - distance * distance));
  }
  double rise(double distance) const { return arcRise(distance, radius); }
  // The section is a circle of radius `half` about the sphere's height.
  double touch(double, double slope, double half) const {
    return slope * half / std::sqrt(1 + slope * slope);
  }
};

// A bull nose: a flat disc of radius `flat` rounded by a corner of `corner`
// (a torus) out to flat + corner.
struct BullNose {
  double flat = 0, corner = 0;
  double reach() const { return flat + corner; }
  double height(double distance) const {
    const double out = std::max(0.0, distance - flat);
    return corner - std::sqrt(std::max(0.0, corner * corner - out * out));
  }
  double rise(double distance) const { return distance > flat ? arcRise(distance - flat, corner) : 0; }
  double touch(double across, double slope, double half) const {
    if (slope == 0 || corner <= 0) return slope > 0 ? half : slope < 0 ? -half : 0;
    const double from = std::max(0.0, (std::fabs(across) - flat) / corner);
    const double found = std::min(arcTouch(flat, corner, across * across, slope * slope, from, 1.0), half);
    return slope > 0 ? found : -found;
  }
};

// A barrel: a flat disc out to `flat`, a lower corner arc of radius `corner`
// out to `joint`, then the barrel's arc of radius `barrel` whose centre lies
// at `centreHeight` above the tip and `centreOffset` from the axis (past
// the axis for a barrel wider than its own radius), out to the widest place,
// `widest` from the axis at the centre's height.  The upper part narrows and
// is never seen from below.
struct Barrel {
  double flat = 0, corner = 0, joint = 0;
  double barrel = 0, centreOffset = 0, centreHeight = 0, widest = 0;
  double reach() const { return widest; }
  double height(double distance) const {
    if (distance <= flat) return 0;
    if (distance <= joint) {
      const double out = distance - flat;
      return corner - std::sqrt(std::max(0.0, corner * corner - out * out));
    }
    const double out = distance - centreOffset;
    return centreHeight - std::sqrt(std::max(0.0, barrel * barrel - out * out));
  }
  double rise(double distance) const {
    if (distance <= flat) return 0;
    if (distance <= joint) return arcRise(distance - flat, corner);
    return arcRise(distance - centreOffset, barrel);
  }
  double touch(double across, double slope, double half) const {
    if (slope == 0) return 0;
    const double w = std::fabs(across);
    const double acrossSquared = across * across, slopeSquared = slope * slope;
    double found = 0;
    // The corner first, if the section meets it and is steep enough by its end.
    const double jointSine = corner > 0 ? std::min(1.0, (joint - flat) / corner) : 0;
    const double jointSlope = jointSine < 1 && joint > w
                                  ? jointSine / std::sqrt(1 - jointSine * jointSine) * std::sqrt(joint * joint - acrossSquared) / joint
                                  : 0;
    if (corner > 0 && joint > w && jointSlope >= std::fabs(slope)) {
      found = arcTouch(flat, corner, acrossSquared, slopeSquared, std::max(0.0, (w - flat) / corner), jointSine);
    } else {
      const double from = std::clamp((std::max(w, joint) - centreOffset) / barrel, -1.0, 1.0);
      found = arcTouch(centreOffset, barrel, acrossSquared, slopeSquared, std::max(0.0, from), 1.0);
    }
    found = std::min(found, half);
    return slope > 0 ? found : -found;
  }
};

using Shape = std::variant<FlatEnd, BallEnd, BullNose, Barrel>;

// A barrel from its published numbers: diameter, barrel radius, lower corner
// radius, height of the barrel's centre above the tip.  Numbers that make no
// barrel are moved to the nearest that does; `adjusted` then says so.
Barrel makeBarrel(double diameter, double barrelRadius, double cornerRadius, double centreHeight, bool& adjusted);

}  // namespace ranvek::view::cut
