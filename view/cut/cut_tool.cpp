// A tool as the simulation cuts with it (simulation.h): its shape from its
// TLDATA/ numbers, moved to the nearest shape where they are off, its
// holder and a barrel's shank.
#include <algorithm>
#include <cmath>

#include "simulation_parts.h"

namespace ranvek::view::cut {
namespace {

// The holder a user does not give: the larger of twice the tool's diameter
// and this.
constexpr double kLeastHolder = 20.0;

double firstOr(const double* values, std::size_t count, std::size_t index, double otherwise) {
  return index < count ? values[index] : otherwise;
}

}  // namespace

CutTool makeCutTool(std::string_view kind, const double* values, std::size_t count, double cell, double holder) {
  CutTool tool;
  const bool mill = kind == "MILL";
  const bool barrel = kind == "BARREL";
  if (!mill && !barrel) return tool;
  tool.described = true;
  double diameter = firstOr(values, count, 0, 0);
  if (!(diameter >= cell) || diameter > kLargestSize) {
    diameter = std::isfinite(diameter) && diameter > kLargestSize ? kLargestSize : cell;
    tool.adjusted = true;
  }
  const double radius = diameter / 2;
  double length = firstOr(values, count, mill ? 2 : 4, 0);
  if (!(length > 0) || length > kLargestSize) {
    // No length: the holder sits at the top of the part that cuts.
    length = mill ? diameter : std::max(diameter, firstOr(values, count, 5, 0));
    length = std::isfinite(length) ? std::min(length, kLargestSize) : diameter;
    tool.adjusted = true;
  }
  tool.length = length;
  if (mill) {
    double corner = firstOr(values, count, 1, 0);
    if (!(corner >= 0) || corner > radius) {
      corner = std::isfinite(corner) && corner > radius ? radius : 0;
      tool.adjusted = true;
    }
    tool.anglesLeftOut = firstOr(values, count, 3, 0) != 0 || firstOr(values, count, 4, 0) != 0;
    if (corner == 0) {
      tool.shape = FlatEnd{radius};
    } else if (corner == radius) {
      tool.shape = BallEnd{radius};
    } else {
      tool.shape = BullNose{radius - corner, corner};
    }
  } else {
    tool.shape = makeBarrel(diameter, firstOr(values, count, 1, 0), firstOr(values, count, 2, 0),
                            firstOr(values, count, 6, 0), tool.adjusted);
    const double flute = firstOr(values, count, 5, 0);
    const double shank = firstOr(values, count, 7, 0);
    if (shank > 0 && flute >= 0 && flute < length && shank <= kLargestSize) {
      tool.shankRadius = shank / 2;
      tool.shankFrom = flute;
    }
  }
  tool.holderRadius = (holder > 0 ? holder : std::max(2 * diameter, kLeastHolder)) / 2;
  tool.setShape(tool.shape);
  return tool;
}

void CutTool::setShape(const Shape& s) {
  shape = s;
  floor = std::visit([](const auto& surface) { return Floor::of(surface); }, s);
  holderFloor = Floor::of(FlatEnd{holderRadius});
  shankFloor = Floor::of(FlatEnd{shankRadius});
}

}  // namespace ranvek::view::cut
