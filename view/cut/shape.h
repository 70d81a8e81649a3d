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
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

namespace ranvek::view::cut {

// Where along a section the slope reaches `slope`, for a surface that says
// its slope at each distance (0 on a flat part, endless at the reach): the
// slope of the section, rising with the offset, found by halving.
template <class Surface>
double touchBySlope(const Surface& surface, double across, double slope, double half) {
  if (slope == 0 || half <= 0) return 0;
  const double wanted = std::fabs(slope);
  double low = 0, high = half;
  // A twentieth of a micrometre: the height moves by the square of it.
  constexpr double kEnough = 5e-8;
  while (high - low > kEnough) {
    const double middle = 0.5 * (low + high);
    const double distance = std::sqrt(middle * middle + across * across);
    const double sectionSlope = distance > 0 ? surface.slope(distance) * middle / distance : 0;
    (sectionSlope < wanted ? low : high) = middle;
  }
  const double found = 0.5 * (low + high);
  return slope > 0 ? found : -found;
}

// A flat end of radius `radius`: a disc at the tip.
struct FlatEnd {
  double radius = 0;
  double reach() const { return radius; }
  double height(double) const { return 0; }
  double touch(double, double slope, double half) const { return slope > 0 ? half : slope < 0 ? -half : 0; }
};

// A ball end: a sphere of `radius` touching the tip.
struct BallEnd {
  double radius = 0;
  double reach() const { return radius; }
  double height(double distance) const {
    return radius - std::sqrt(std::max(0.0, radius * radius - distance * distance));
  }
  // The section is a circle of radius `half` about the sphere's height.
  double touch(double, double slope, double half) const { return slope * half / std::sqrt(1 + slope * slope); }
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
  double slope(double distance) const {
    const double out = distance - flat;
    if (out <= 0) return 0;
    const double rest = corner * corner - out * out;
    return rest > 0 ? out / std::sqrt(rest) : std::numeric_limits<double>::infinity();
  }
  double touch(double across, double slope, double half) const { return touchBySlope(*this, across, slope, half); }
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
  double slope(double distance) const {
    if (distance <= flat) return 0;
    const double centre = distance <= joint ? flat : centreOffset;
    const double radius = distance <= joint ? corner : barrel;
    const double out = distance - centre;
    const double rest = radius * radius - out * out;
    return rest > 0 ? out / std::sqrt(rest) : std::numeric_limits<double>::infinity();
  }
  double touch(double across, double slope, double half) const { return touchBySlope(*this, across, slope, half); }
};

using Shape = std::variant<FlatEnd, BallEnd, BullNose, Barrel>;

// A barrel from its published numbers: diameter, barrel radius, lower corner
// radius, height of the barrel's centre above the tip.  Numbers that make no
// barrel are moved to the nearest that does; `adjusted` then says so.
Barrel makeBarrel(double diameter, double barrelRadius, double cornerRadius, double centreHeight, bool& adjusted);

}  // namespace ranvek::view::cut
