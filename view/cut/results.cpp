// What the simulation finds (simulation.h): the holder's and the shank's
// contacts with the material, the findings counted move by move, and at
// the end the volumes removed and the lowest cell cut.
#include <algorithm>
#include <type_traits>

#include "simulation_parts.h"

namespace ranvek::view::cut {

Finding asFinding(const CutFinding& finding) {
  Finding f;
  constexpr std::array<Check, kCutChecks> kChecksOf = {Check::HolderTouches, Check::ShankTouches,
                                                       Check::CutsUndescribed};
  f.check = kChecksOf[static_cast<std::size_t>(finding.check)];
  f.line = finding.line;
  f.where = finding.where;
  f.placed = true;
  f.measured = static_cast<double>(finding.moves);
  f.expected = finding.tool < kMaxTools ? static_cast<double>(finding.tool + 1) : finding.tool == Simulation::kNoTool ? 0 : -1;
  return f;
}

// The checks that fired, move by move in the order of the file.
void Simulation::noteFired() {
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    std::uint8_t fired = 0;
    for (const Band& band : bands_) fired |= band.flags[i];
    for (std::size_t check = 0; check < kCutChecks; ++check) {
      if (fired & (1u << check)) {
        noteFinding(static_cast<CutCheck>(check), segments_[i].slot, moves_[segments_[i].move], segments_[i].to);
      }
    }
  }
}

void Simulation::noteFinding(CutCheck check, std::size_t slot, const Move& move, Point where) {
  std::uint64_t& last = lastCounted_[static_cast<std::size_t>(check)][slot];
  if (last == move.sequence + 1) return;
  const bool first = last == 0;
  last = move.sequence + 1;
  if (first) {
    findings_.push_back({check, slot, move.line, where, 1});
    return;
  }
  for (CutFinding& finding : findings_) {
    if (finding.check == check && finding.tool == slot) ++finding.moves;
  }
}

// The holder and a barrel's shank against the material as it stands: the
// checks' bits that fire.
std::uint8_t Simulation::contacts(const Band& band, std::size_t piece) const {
  const Segment& segment = segments_[piece];
  const CutTool& tool = tools_[segment.slot];
  if (!tool.described) return 0;
  const std::size_t columns = grid_.columns;
  const float* const heights = heights_.data();
  const double lowest = std::min(segment.from.z, segment.to.z);
  std::uint8_t fired = 0;
  const auto touches = [&](double radius, const Floor& floor, double above, std::uint8_t bit) {
    if (radius <= 0 || band.top <= lowest + above + kContact) return;
    const auto top = [&](std::size_t row, std::size_t column) {
      return heights[row * columns + column] - above - kContact;
    };
    sweepRows(FlatEnd{radius}, floor, straights_[piece], segment.to, grid_, band.firstRow, band.endRow, top,
              [&](std::size_t row, std::size_t column, double z) {
                if (heights[row * columns + column] > z + above + kContact) fired |= bit;
              });
  };
  touches(tool.holderRadius, tool.holderFloor, tool.length, 1u << static_cast<unsigned>(CutCheck::Holder));
  touches(tool.shankRadius, tool.shankFloor, tool.shankFrom, 1u << static_cast<unsigned>(CutCheck::Shank));
  return fired;
}

void Simulation::finish() {
  if (!segments_.empty()) cutBatch();
  for (std::size_t slot = 0; slot < kSlots; ++slot) {
    double depth = 0;  // summed over the cells, mm
    for (const Band& band : bands_) depth += band.removed[slot];
    removed_[slot] = depth * grid_.cell * grid_.cell;
  }
  visited_ = 0;
  for (const Band& band : bands_) visited_ += band.visited;
  for (const Scratch& scratch : scratch_) visited_ += scratch.visited;
  // The lowest cell cut, the first in the order of rows where several are:
  // cells are only ever lowered, so this is the lowest any move cut.
  lowestCut_ = {};
  for (std::size_t at = 0; at < heights_.size(); ++at) {
    if (cutBy_[at] != 0 && (lowestCut_.row == kNone || heights_[at] < lowestCut_.z)) {
      lowestCut_ = {heights_[at], at / grid_.columns, at % grid_.columns};
    }
  }
  // The batches' room given back for the pictures made next (a later
  // batch would take it again).
  const auto release = [](auto& v) { std::remove_reference_t<decltype(v)>().swap(v); };
  release(segments_);
  release(moves_);
  release(straights_);
  release(lowestKept_);
  release(boxes_);
  for (Scratch& scratch : scratch_) {
    release(scratch.found);
    release(scratch.order);
    std::apply([&](auto&... chunks) { (release(chunks), ...); }, scratch.chunks);
    release(scratch.floors);
    release(scratch.cellBounds);
  }
  for (std::size_t w = 0; w < waitingCount_; ++w) {
    release(waitings_[w].keys);
    release(waitings_[w].starts);
    release(waitings_[w].tiles);
    release(waitings_[w].before);
  }
}

double Simulation::removedTotal() const {
  double total = 0;
  for (const double r : removed_) total += r;
  return total;
}

Point Simulation::lowestCut() const {
  return {grid_.originX + (static_cast<double>(lowestCut_.column) + 0.5) * grid_.cell,
          grid_.originY + (static_cast<double>(lowestCut_.row) + 0.5) * grid_.cell, lowestCut_.z};
}

}  // namespace ranvek::view::cut
