// The lowest place of a tool's lower surface over a whole straight move, at
// any point under it: the exact lower envelope of the swept solid, not a
// row of stamps.  The move is seen along its horizontal direction: at a
// point `along` the move and `across` it, the tool's axis at `travel` puts
// the point at offset along - travel on the section `across` from the
// axis, and the surface there at
//     start height + slope * travel + height(section at that offset).
// Over the travels of the move this is convex in the offset (every surface
// is), so its least value lies where the tilted section is lowest (the
// surface's `touch`), moved into the offsets the move can give.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "view/cut/shape.h"
#include "view/path/geometry.h"

namespace ranvek::view::cut {

// A straight move in the form the envelope needs.
struct Straight {
  Point start;            // a vertical move: the lower end
  double dirX = 1, dirY = 0;
  double run = 0;         // horizontal length
  double slope = 0;       // rise per millimetre of run

  static Straight between(Point from, Point to) {
    Straight m;
    const double dx = to.x - from.x, dy = to.y - from.y;
    m.run = std::sqrt(dx * dx + dy * dy);
    // Shorter than this the move is a plunge or a lift: its lowest end counts.
    constexpr double kShortestRun = 1e-9;
    if (m.run < kShortestRun) {
      m.run = 0;
      m.start = from.z <= to.z ? from : to;
      return m;
    }
    m.start = from;
    m.dirX = dx / m.run;
    m.dirY = dy / m.run;
    m.slope = (to.z - from.z) / m.run;
    return m;
  }
};

inline constexpr double kNotUnder = std::numeric_limits<double>::infinity();

// The envelope at (x, y), or kNotUnder where the tool never passes over it.
template <class Surface>
double lowestAt(const Surface& surface, const Straight& m, double x, double y) {
  const double px = x - m.start.x, py = y - m.start.y;
  const double along = px * m.dirX + py * m.dirY;
  const double across = py * m.dirX - px * m.dirY;
  const double reach = surface.reach();
  const double left = reach * reach - across * across;
  if (left < 0) return kNotUnder;
  const double half = std::sqrt(left);
  const double low = std::max(along - m.run, -half);
  const double high = std::min(along, half);
  if (low > high) return kNotUnder;
  // The tilted section's slope at an offset: where it is no steeper than
  // the move at the offsets' far end, or no flatter at their near end, the
  // section is lowest there (it is convex), and the touch need not be found.
  const auto sectionSlope = [&](double offset) {
    if (offset == 0) return 0.0;
    const double d = std::sqrt(offset * offset + across * across);
    return offset / d * surface.rise(d);
  };
  double offset = 0;
  if (m.slope != 0 && sectionSlope(high) <= m.slope) {
    offset = high;
  } else if (m.slope != 0 && sectionSlope(low) >= m.slope) {
    offset = low;
  } else {
    offset = std::clamp(surface.touch(across, m.slope, half), low, high);
  }
  const double distance = std::min(std::sqrt(offset * offset + across * across), reach);
  return m.start.z + m.slope * (along - offset) + surface.height(distance);
}

// Whether the envelope at (x, y) surely lies at or above `height` (or the
// tool never passes over it): cheaper than the envelope, and aware of the
// move's slope.  Let `a` be the travel nearest the point, at distance d,
// the point `beyond` past the path's end there (0 beside the path) and
// `across` off its line.  Travelling u from `a` downhill (the only way the
// tip gets lower) the tip drops by |slope| u and the point lies
// sqrt(across^2 + (beyond + u)^2) from the axis; the surface is convex and
// rises with the distance, so there it stands at least rise(d) times the
// distance gained above its height at d (any slope no steeper will do: it
// is taken a millionth of d nearer the axis).  The least of that over u in
// [0, the run downhill] lies where its slope is nought, or at an end.  The
// bound keeps a margin of a millionth of a millimetre (and of the reach)
// for the rounding of either side.
template <class Surface>
bool noLowerThan(const Surface& surface, const Straight& m, double x, double y, double height) {
  constexpr double kShare = 1e-9, kFlatter = 1e-6, kMargin = 1e-6;
  const double px = x - m.start.x, py = y - m.start.y;
  const double along = px * m.dirX + py * m.dirY;
  const double across = std::fabs(py * m.dirX - px * m.dirY);
  const double a = std::clamp(along, 0.0, m.run);
  const double beyond = std::fabs(along - a);
  const double reach = surface.reach();
  const double d = std::max(0.0, std::sqrt(across * across + beyond * beyond) * (1 - kShare) - kShare);
  if (d > reach) return true;
  // Not travelling at all: if even that is below, so is the bound.
  const double still = m.start.z + m.slope * a + surface.height(d) - kMargin * (1 + reach);
  if (still < height) return false;
  const double drop = std::fabs(m.slope);
  const double downhill = m.slope > 0 ? a : m.slope < 0 ? m.run - a : 0;
  const double rise = surface.rise(d * (1 - kFlatter));
  if (downhill <= 0 || !(rise < kNotUnder)) return true;
  const double u = rise > drop ? std::clamp(across * drop / std::sqrt(rise * rise - drop * drop) - beyond, 0.0, downhill)
                               : downhill;
  const double gained = rise * (std::sqrt(across * across + (beyond + u) * (beyond + u)) - d) - drop * u;
  return still + std::min(0.0, gained) >= height;
}

// The squared distance from (x, y) to the move's path seen from above.
inline double pathSquared(const Straight& m, double x, double y) {
  const double px = x - m.start.x, py = y - m.start.y;
  const double along = std::clamp(px * m.dirX + py * m.dirY, 0.0, m.run);
  const double ox = px - along * m.dirX, oy = py - along * m.dirY;
  return ox * ox + oy * oy;
}

// No point within `halfDiagonal` of (x, y) lies nearer the path than the
// root of this (a margin taken off for the rounding of either sum).
inline double nearestSquared(const Straight& m, double x, double y, double halfDiagonal) {
  constexpr double kRounding = 1e-6;  // mm
  const double d = std::sqrt(pathSquared(m, x, y)) - halfDiagonal - kRounding;
  return d > 0 ? d * d : 0;
}

// A surface's heights at distances from its axis, in steps of the squared
// distance, each the least over its step (the surface rises outwards): a
// bound that the envelope at a point is never below, found with no root.
struct Floor {
  static constexpr std::size_t kSteps = 256;
  std::array<double, kSteps + 1> heights{};
  double stepsPerSquare = 0;
  double reachSquared = 0;

  template <class Surface>
  static Floor of(const Surface& surface) {
    Floor f;
    f.reachSquared = surface.reach() * surface.reach();
    f.stepsPerSquare = f.reachSquared > 0 ? static_cast<double>(kSteps) / f.reachSquared : 0;
    for (std::size_t i = 0; i <= kSteps; ++i) {
      f.heights[i] = surface.height(std::sqrt(static_cast<double>(i) * f.reachSquared / static_cast<double>(kSteps)));
    }
    return f;
  }
  // At a squared distance within the reach.
  double below(double squared) const {
    return heights[std::min(static_cast<std::size_t>(squared * stepsPerSquare), kSteps)];
  }
};

// The cells of rows [firstRow, endRow) that the tool passes over and may cut,
// each with its envelope: visit(row, column, height).  A cell whose material
// `top(row, column)` lies at or below the lowest the tool could reach there
// (the move's lowest tip and the floor at the cell's distance from the move)
// is passed by without finding the envelope.  Cell (row, column) has its
// centre at origin + ((column + 1/2) cell, (row + 1/2) cell).
struct Grid {
  double originX = 0, originY = 0, cell = 1;
  std::size_t columns = 0, rows = 0;
};

template <class Surface, class Top, class Visit>
void sweepRows(const Surface& surface, const Floor& floor, const Straight& m, Point end, const Grid& grid,
               std::size_t firstRow, std::size_t endRow, Top&& top, Visit&& visit) {
  const double reach = surface.reach();
  const auto cellOf = [&grid](double at, double origin, std::size_t count) {
    const double index = std::floor((at - origin) / grid.cell - 0.5);
    if (!(index > 0)) return std::ptrdiff_t{0};
    return index >= static_cast<double>(count) ? static_cast<std::ptrdiff_t>(count) : static_cast<std::ptrdiff_t>(index);
  };
  // The box of the move grown by the reach: the centres that may lie under it.
  const std::ptrdiff_t rowLow = std::max<std::ptrdiff_t>(
      cellOf(std::min(m.start.y, end.y) - reach, grid.originY, grid.rows), static_cast<std::ptrdiff_t>(firstRow));
  const std::ptrdiff_t rowHigh = std::min<std::ptrdiff_t>(
      cellOf(std::max(m.start.y, end.y) + reach, grid.originY, grid.rows) + 1, static_cast<std::ptrdiff_t>(endRow) - 1);
  const std::ptrdiff_t columnLow = cellOf(std::min(m.start.x, end.x) - reach, grid.originX, grid.columns);
  const std::ptrdiff_t columnHigh =
      std::min<std::ptrdiff_t>(cellOf(std::max(m.start.x, end.x) + reach, grid.originX, grid.columns) + 1,
                               static_cast<std::ptrdiff_t>(grid.columns) - 1);
  const double lowest = std::min(m.start.z, end.z);
  const double reachSquared = reach * reach;
  for (std::ptrdiff_t row = rowLow; row <= rowHigh; ++row) {
    const double y = grid.originY + (static_cast<double>(row) + 0.5) * grid.cell;
    const double py = y - m.start.y;
    // The row's stretch within the reach of the path: the two end discs and
    // the band between them, each cut by the row (together one stretch).
    double left = kNotUnder, right = -kNotUnder;
    for (const Point& centre : {m.start, end}) {
      const double off = y - centre.y;
      if (off * off > reachSquared) continue;
      const double half = std::sqrt(reachSquared - off * off);
      left = std::min(left, centre.x - half);
      right = std::max(right, centre.x + half);
    }
    if (m.run > 0) {
      // along = px dirX + py dirY within [0, run], |py dirX - px dirY| within the reach.
      double low = -kNotUnder, high = kNotUnder;
      const auto within = [&](double coefficient, double constant, double from, double to) {
        if (coefficient == 0) {
          if (constant < from || constant > to) low = kNotUnder;
          return;
        }
        const double a = (from - constant) / coefficient, b = (to - constant) / coefficient;
        low = std::max(low, std::min(a, b));
        high = std::min(high, std::max(a, b));
      };
      within(m.dirX, py * m.dirY, 0, m.run);
      within(-m.dirY, py * m.dirX, -reach, reach);
      if (low <= high) {
        left = std::min(left, m.start.x + low);
        right = std::max(right, m.start.x + high);
      }
    }
    if (left > right) continue;
    const double firstCentre = std::ceil((left - grid.originX) / grid.cell - 0.5);
    const double lastCentre = std::floor((right - grid.originX) / grid.cell - 0.5);
    const std::ptrdiff_t first =
        firstCentre > static_cast<double>(columnLow) ? static_cast<std::ptrdiff_t>(std::min(firstCentre, static_cast<double>(columnHigh) + 1)) : columnLow;
    const std::ptrdiff_t last =
        lastCentre < static_cast<double>(columnHigh) ? static_cast<std::ptrdiff_t>(std::max(lastCentre, static_cast<double>(columnLow) - 1)) : columnHigh;
    for (std::ptrdiff_t column = first; column <= last; ++column) {
      const double x = grid.originX + (static_cast<double>(column) + 0.5) * grid.cell;
      const double px = x - m.start.x;
      const double along = std::clamp(px * m.dirX + py * m.dirY, 0.0, m.run);
      const double ox = px - along * m.dirX, oy = py - along * m.dirY;
      const double squared = ox * ox + oy * oy;  // from the move's path
      if (squared > floor.reachSquared) continue;
      const auto r = static_cast<std::size_t>(row), c = static_cast<std::size_t>(column);
      if (top(r, c) <= lowest + floor.below(squared)) continue;
      const double z = lowestAt(surface, m, x, y);
      if (z != kNotUnder) visit(r, c, z);
    }
  }
}

}  // namespace ranvek::view::cut
