#include "view/cut/shape.h"

namespace ranvek::view::cut {

Barrel makeBarrel(double diameter, double barrelRadius, double cornerRadius, double centreHeight, bool& adjusted) {
  const double widest = diameter / 2;
  const auto keep = [&adjusted](double value, double low, double high) {
    const double kept = std::isfinite(value) ? std::clamp(value, low, high) : low;
    if (kept != value) adjusted = true;
    return kept;
  };
  Barrel b;
  b.widest = widest;
  b.barrel = barrelRadius > 0 && std::isfinite(barrelRadius) ? barrelRadius : widest;
  if (b.barrel != barrelRadius) adjusted = true;
  b.centreOffset = widest - b.barrel;
  // The arc reaches down to the tip's plane, the corner fits below the
  // centre and inside the tool.
  b.centreHeight = keep(centreHeight, 0, b.barrel);
  b.corner = keep(cornerRadius, 0, std::min({b.centreHeight, b.barrel, widest}));
  const double apart = b.barrel - b.corner;  // the corner's centre from the barrel's
  const double rise = b.centreHeight - b.corner;
  b.flat = b.centreOffset + std::sqrt(std::max(0.0, apart * apart - rise * rise));
  if (b.flat < 0) {
    // The arc would cross the axis above the tip: its centre comes down
    // until the arc meets the axis at the tip's plane.
    b.flat = 0;
    b.centreHeight = b.corner + std::sqrt(std::max(0.0, apart * apart - b.centreOffset * b.centreOffset));
    adjusted = true;
  }
  b.joint = apart > 0 ? b.centreOffset + (b.flat - b.centreOffset) * b.barrel / apart : b.flat;
  return b;
}

}  // namespace ranvek::view::cut
