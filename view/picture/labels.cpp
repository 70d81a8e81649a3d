// Labels that never cover one another (picture.h).
#include <array>

#include "view/picture/picture.h"

namespace ranvek::view {

void LabelPlacer::take(Rect box) {
  if (count_ < taken_.size()) taken_[count_++] = box;
}

bool LabelPlacer::free(const Rect& box) const {
  for (std::size_t i = 0; i < count_; ++i) {
    if (taken_[i].overlaps(box)) return false;
  }
  return true;
}

bool LabelPlacer::place(Point2 anchor, double width, double height, Rect bounds, Rect& placed) {
  if (count_ == taken_.size()) return false;
  // Above right first, as a drawing writes a callout; then round the anchor,
  // farther out ring by ring.
  constexpr std::array<std::array<double, 2>, 8> kSides = {
      {{1, -1}, {1, 0}, {-1, -1}, {1, 1}, {-1, 1}, {-1, 0}, {0, -1}, {0, 1}}};
  // Farther out a label no longer reads as its anchor's: none is better.
  for (const double distance : {6.0, 12.0, 20.0}) {
    for (const auto& [sideX, sideY] : kSides) {
      const double left = sideX > 0 ? anchor.x + distance : sideX < 0 ? anchor.x - distance - width : anchor.x - width / 2;
      const double top = sideY > 0 ? anchor.y + distance : sideY < 0 ? anchor.y - distance - height : anchor.y - height / 2;
      const Rect box{left, top, width, height};
      if (box.left < bounds.left || box.top < bounds.top || box.right() > bounds.right() || box.bottom() > bounds.bottom() ||
          !free(box)) {
        continue;
      }
      taken_[count_++] = box;
      placed = box;
      return true;
    }
  }
  return false;
}

}  // namespace ranvek::view
