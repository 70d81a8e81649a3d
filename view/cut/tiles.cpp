// The cut of a band (simulation.h): the tiles each piece may cut gathered,
// then cut cell by cell by the candidates in the order of their bounds,
// 4, 8 or 16 at a time; or, where the checks need the material before each
// move, the band cut move after move.
#include <algorithm>
#include <bit>
#include <cmath>

#include "simulation_parts.h"

namespace ranvek::view::cut {
namespace {

constexpr std::size_t kBins = 64;          // groups of a tile's candidates by their bounds
// Tiles that pieces may cut, gathered before their cells are cut.
constexpr std::size_t kMostCandidates = 1 << 17;

// A candidate as its band keeps it: its bound's bits in the high half, its
// piece in the low half.
std::uint64_t keyOf(const TileCandidate& c) {
  return std::uint64_t{std::bit_cast<std::uint32_t>(c.bound)} << 32 | c.piece;
}

float boundOfKey(std::uint64_t key) { return std::bit_cast<float>(static_cast<std::uint32_t>(key >> 32)); }

}  // namespace

// Within one tool's run of pieces every cell ends at the least of its own
// height and the pieces' envelopes over it, whatever their order: so a
// band's pieces are cut tile by tile, each tile's cells by the pieces in
// the order of their bounds, each cell leaving the rest once their bound is
// no lower than what it holds.  A step gathers the tiles of the band's next
// pieces until a run ends or enough are waiting (`waiting`: the threads
// then cut them, and the one that cuts the last adds up their volumes).
// The checks need the material before each move: where a holder or shank
// touches the band as it stood before the batch (it can only be lower
// before each move), or a tool without a shape cuts, the band is cut move
// after move instead.
void Simulation::stepBand(Band& band, Scratch& scratch) {
  if (band.done) return;
  if (!band.started) {
    band.started = true;
    bool inOrder = inOrder_ || clearance_.undescribed;
    if (band.top > clearance_.lowest) {
      for (std::size_t i = 0; i < segments_.size() && !inOrder; ++i) inOrder = contacts(band, i) != 0;
    }
    if (inOrder) {
      cutInOrder(band);
      refreshTiles(band);
      band.done = true;
      return;
    }
    std::fill(band.flags, band.flags + segments_.size(), std::uint8_t{0});
  }
  if (band.next < segments_.size()) {
    // Room for the candidates, or the band waits for a round with some.
    for (std::size_t w = 0; w < waitingCount_ && band.waiting == nullptr; ++w) {
      if (!waitings_[w].taken.exchange(true)) band.waiting = &waitings_[w];
    }
    if (band.waiting == nullptr) return;
    while (band.next < segments_.size() && band.waiting->left == 0) {
      const std::size_t first = band.next;
      std::size_t end = first + 1;
      while (end < segments_.size() && segments_[end].slot == segments_[first].slot) ++end;
      gather(band, scratch, first, end);
    }
    if (band.waiting->left != 0) return;
    band.waiting->taken = false;
    band.waiting = nullptr;
  }
  float top = bottom_;
  for (const float t : band.tileTops) top = std::max(top, t);
  band.top = top;
  band.done = true;
}

// The tiles each piece of [first, end) may cut, and a tile's least bound
// over its cells: the piece's lowest tip and the floor at the least
// distance of the tile's centres from the path.
void Simulation::gather(Band& band, Scratch& scratch, std::size_t first, std::size_t end) {
  const std::size_t slot = segments_[first].slot;
  const Floor& floor = tools_[slot].floor;
  const double cell = grid_.cell;
  std::size_t kept = 0;  // of scratch.found
  for (std::size_t i = first; i < end; ++i) {
    // The box of the move grown by the reach, in the band's tiles.
    const PieceBox& box = boxes_[i];
    const std::size_t rowLow = std::max(box.rowLow, band.firstRow);
    const std::size_t rowHigh = std::min(box.rowHigh, band.endRow - 1);
    if (rowLow > rowHigh || box.columnLow > box.columnHigh) continue;
    const Segment& segment = segments_[i];
    const Straight& m = straights_[i];
    const double lowest = std::min(segment.from.z, segment.to.z);
    if (band.top <= lowest) continue;
    const std::size_t columnLow = box.columnLow, columnHigh = box.columnHigh;
    const std::size_t firstTileRow = (rowLow - band.firstRow) / kTile;
    const std::size_t lastTileRow = (rowHigh - band.firstRow) / kTile;
    // Room for every tile of the box: each is written, and kept by moving
    // on past it (no branch on whether it is kept).
    const std::size_t room =
        kept + (lastTileRow - firstTileRow + 1) * (columnHigh / kTile - columnLow / kTile + 1);
    if (scratch.found.size() < room) scratch.found.resize(std::max(room, 2 * scratch.found.size()));
    TileCandidate* const found = scratch.found.data();
    for (std::size_t tileRow = firstTileRow; tileRow <= lastTileRow; ++tileRow) {
      const std::size_t row0 = band.firstRow + tileRow * kTile;
      const std::size_t row1 = std::min(row0 + kTile, band.endRow) - 1;
      const double centreY = grid_.originY + (0.5 * static_cast<double>(row0 + row1) + 0.5) * cell;
      const bool fullRow = row1 - row0 == kTile - 1;
      const float* const tops = band.tileTops.data() + tileRow * band.tileColumns;
      for (std::size_t tileColumn = columnLow / kTile; tileColumn <= columnHigh / kTile; ++tileColumn) {
        const float tileTop = tops[tileColumn];
        if (tileTop <= lowest) continue;
        const std::size_t tile = tileRow * band.tileColumns + tileColumn;
        const TileColumn& column = tileColumns_[tileColumn];
        const double down = static_cast<double>(row1 - row0);
        const double halfDiagonal = fullRow ? column.halfDiagonal
                                            : 0.5 * cell * std::sqrt(column.across * column.across + down * down);
        const double squared = nearestSquared(m, column.centre, centreY, halfDiagonal);
        const double bound = lowest + floor.below(squared);
        // Kept in single precision, never above the bound.
        found[kept] = {floatDown(bound), static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(tile)};
        kept += static_cast<std::size_t>(squared <= floor.reachSquared) & static_cast<std::size_t>(tileTop > bound);
      }
    }
    if (kept >= kMostCandidates) {
      band.next = i + 1;
      handOver(band, scratch, slot, kept);
      return;
    }
  }
  band.next = end;
  if (kept != 0) handOver(band, scratch, slot, kept);
}

// The candidates gathered tile by tile, for the threads to cut.
void Simulation::handOver(Band& band, Scratch& scratch, std::size_t slot, std::size_t kept) {
  Waiting& w = *band.waiting;
  const std::size_t tiles = band.tileTops.size();
  const TileCandidate* const found = scratch.found.data();
  w.starts.assign(tiles + 1, 0);
  for (std::size_t k = 0; k < kept; ++k) ++w.starts[found[k].tile + 1];
  w.tiles.clear();
  for (std::size_t t = 0; t < tiles; ++t) {
    if (w.starts[t + 1] != 0) w.tiles.push_back(static_cast<std::uint32_t>(t));
    w.starts[t + 1] += w.starts[t];
  }
  w.keys.resize(kept);
  for (std::size_t k = 0; k < kept; ++k) w.keys[w.starts[found[k].tile]++] = keyOf(found[k]);
  // starts[t] now ends tile t.
  w.before.resize(w.tiles.size() * kTile * kTile);
  w.left = w.tiles.size();
  w.nextPlace = 0;
  band.slot = slot;
  band.profile = std::visit([](const auto& shape) { return profileOf(shape); }, tools_[slot].shape);
}

// The volumes of the cells the band's waiting tiles cut, tile by tile and
// cell by cell in order, whichever thread cut them.
void Simulation::addRemoved(Band& band) {
  const Waiting& w = *band.waiting;
  double& removed = band.removed[band.slot];
  for (std::size_t place = 0; place < w.tiles.size(); ++place) {
    const std::size_t tile = w.tiles[place];
    const std::size_t row0 = band.firstRow + tile / band.tileColumns * kTile;
    const std::size_t row1 = std::min(row0 + kTile, band.endRow);
    const std::size_t column0 = tile % band.tileColumns * kTile;
    const std::size_t column1 = std::min(column0 + kTile, grid_.columns);
    const float* before = w.before.data() + place * kTile * kTile;
    for (std::size_t row = row0; row < row1; ++row) {
      for (std::size_t column = column0; column < column1; ++column) {
        const float height = heights_[row * grid_.columns + column];
        const float was = *before++;
        if (height < was) removed += static_cast<double>(was) - static_cast<double>(height);
      }
    }
  }
}

// A band's waiting tile cut with the tool's shape; after the band's last
// tile, its volumes.
void Simulation::cutWaiting(Band& band, std::size_t place, Scratch& scratch) {
  std::visit([&](const auto& shape) { cutTile(band, place, scratch, shape); }, tools_[band.slot].shape);
  if (--band.waiting->left == 0) addRemoved(band);
}

// One of a band's waiting tiles: its candidates grouped by their bounds,
// then each cell first lowered by the candidate of least bound over it (the
// scan stops where the groups' bounds reach it: no later one can have a
// lower one), most likely the one that leaves it lowest; then by every
// other one that can still lower it, until the groups' bounds reach what it
// holds.  The cells' heights before are kept for the band's volumes.
template <class Surface>
void Simulation::cutTile(Band& band, std::size_t place, Scratch& scratch, const Surface& surface) {
#if RANVEK_WIDE_SCAN
  if (lanes_ == 16) return cutTileAvx512(band, place, scratch, surface);
  if (lanes_ == 8) return cutTileAvx2(band, place, scratch, surface);
#endif
  cutTileWith<Lanes>(band, place, scratch, surface);
}

#if RANVEK_WIDE_SCAN
template <class Surface>
[[gnu::target("avx2")]] void Simulation::cutTileAvx2(Band& band, std::size_t place, Scratch& scratch,
                                                     const Surface& surface) {
  cutTileWith<Avx8>(band, place, scratch, surface);
}

template <class Surface>
[[gnu::target("avx512f")]] void Simulation::cutTileAvx512(Band& band, std::size_t place, Scratch& scratch,
                                                          const Surface& surface) {
  cutTileWith<Avx16>(band, place, scratch, surface);
}
#endif

template <class V, class Surface>
[[gnu::always_inline]] inline void Simulation::cutTileWith(Band& band, std::size_t place, Scratch& scratch,
                                                           const Surface& surface) {
  constexpr std::size_t kW = V::kWidth;
  Waiting& w = *band.waiting;
  const std::size_t tile = w.tiles[place];
  const std::uint64_t* const from = w.keys.data() + (tile == 0 ? 0 : w.starts[tile - 1]);
  const auto count = static_cast<std::size_t>(w.keys.data() + w.starts[tile] - from);
  const Profile& profile = band.profile;
  const auto mark = static_cast<std::uint8_t>(band.slot + 1);
  const std::size_t columns = grid_.columns;
  float* const heights = heights_.data();
  std::uint8_t* const cutBy = cutBy_.data();
  const float bottom = bottom_;
  float* was = w.before.data() + place * kTile * kTile;
  const std::size_t row0 = band.firstRow + tile / band.tileColumns * kTile;
  const std::size_t row1 = std::min(row0 + kTile, band.endRow);
  const std::size_t column0 = tile % band.tileColumns * kTile;
  const std::size_t column1 = std::min(column0 + kTile, columns);
  const double centreX = grid_.originX + (0.5 * static_cast<double>(column0 + column1 - 1) + 0.5) * grid_.cell;
  const double centreY = grid_.originY + (0.5 * static_cast<double>(row0 + row1 - 1) + 0.5) * grid_.cell;
  // The candidates in kBins groups by their tile's bound, every one of a
  // group above every one of the groups before (the bound's group rises
  // with it), each chunk of four starting no lower than the least bound of
  // the group of its first: the cells' scans stop on that.
  // (Four at a time, each its own least and greatest: not one chain of
  // comparisons waiting on the one before.)
  std::array<float, 4> lows, highs;
  lows.fill(kScanNone);
  highs.fill(-kScanNone);
  const std::size_t fours = count / 4 * 4;
  for (std::size_t k = 0; k < fours; k += 4) {
    for (std::size_t j = 0; j < 4; ++j) {
      lows[j] = std::min(lows[j], boundOfKey(from[k + j]));
      highs[j] = std::max(highs[j], boundOfKey(from[k + j]));
    }
  }
  for (std::size_t k = fours; k < count; ++k) {
    lows[0] = std::min(lows[0], boundOfKey(from[k]));
    highs[0] = std::max(highs[0], boundOfKey(from[k]));
  }
  const float low = std::min(std::min(lows[0], lows[1]), std::min(lows[2], lows[3]));
  const float high = std::max(std::max(highs[0], highs[1]), std::max(highs[2], highs[3]));
  float scale = high > low ? static_cast<float>(kBins) / (high - low) : 0;
  if (!(scale < kScanNone)) scale = 0;
  const auto binOf = [&](float bound) {
    return static_cast<std::size_t>(std::min(static_cast<float>(kBins - 1), (bound - low) * scale));
  };
  std::array<std::uint32_t, kBins + 1> binStarts{};
  std::array<float, kBins> binLeast;
  binLeast.fill(kScanNone);
  for (std::size_t k = 0; k < count; ++k) {
    const float bound = boundOfKey(from[k]);
    const std::size_t bin = binOf(bound);
    ++binStarts[bin + 1];
    binLeast[bin] = std::min(binLeast[bin], bound);
  }
  for (std::size_t bin = 0; bin < kBins; ++bin) binStarts[bin + 1] += binStarts[bin];
  scratch.order.resize(count);
  for (std::size_t k = 0; k < count; ++k) scratch.order[binStarts[binOf(boundOfKey(from[k]))]++] = from[k];
  // The candidates kW by kW as seen from the tile's centre, each chunk made
  // when a cell first scans it (about half of them never are).
  const std::size_t chunkCount = (count + kW - 1) / kW;
  auto& chunkRoom = std::get<std::vector<ScanChunkOf<kW>>>(scratch.chunks);
  chunkRoom.resize(chunkCount);
  scratch.floors.resize(chunkCount);
  scratch.cellBounds.resize(chunkCount * kW);
  for (std::size_t c = 0; c < chunkCount; ++c) scratch.floors[c] = binLeast[binOf(boundOfKey(scratch.order[c * kW]))];
  std::size_t made = 0;  // chunks
  const auto make = [&](std::size_t c) {
    for (; made <= c; ++made) {
      ScanChunkOf<kW>& chunk = chunkRoom[made];
      for (std::size_t lane = 0, k = made * kW; lane < kW; ++lane, ++k) {
        if (k >= count) {
          chunk.setNone(lane);
          continue;
        }
        const auto piece = static_cast<std::uint32_t>(scratch.order[k]);
        chunk.set(lane, straights_[piece], centreX, centreY, lowestKept_[piece], piece);
      }
    }
  };
  const ScanChunkOf<kW>* const chunks = chunkRoom.data();
  const float* const floors = scratch.floors.data();
  float* const bounds = scratch.cellBounds.data();
  const V pad = V::all(kPad * static_cast<float>(grid_.cell));
  float tileTop = bottom;
  std::uint64_t visited = 0;
  for (std::size_t row = row0; row < row1; ++row) {
    const double y = grid_.originY + (static_cast<double>(row) + 0.5) * grid_.cell;
    const V offsetY = V::all(static_cast<float>(y - centreY));
    for (std::size_t column = column0; column < column1; ++column) {
      const double x = grid_.originX + (static_cast<double>(column) + 0.5) * grid_.cell;
      const V offsetX = V::all(static_cast<float>(x - centreX));
      const std::size_t at = row * columns + column;
      const float before = heights[at];
      *was++ = before;
      float height = before;
      const auto lower = [&](std::size_t k) {
        const Straight& m = straights_[chunks[k / kW].piece[k % kW]];
        // The tool at the travel nearest the cell stands about the move's
        // rise at most above the bound: a cell higher than that is all but
        // always lowered, and the slope's bound is not asked (it only ever
        // spares an envelope, the cell ends the same).
        const double above = static_cast<double>(height) - static_cast<double>(bounds[k]);
        if (above <= std::fabs(m.slope) * m.run && noLowerThan(surface, m, x, y, static_cast<double>(height))) return;
        const double z = lowestAt(surface, m, x, y);
        if (z != kNotUnder) height = std::min(height, std::max(static_cast<float>(z), bottom));
      };
      const auto boundsOf = [&](std::size_t c) __attribute__((always_inline)) {
        if (c >= made) make(c);
        visited += kW;
        const V found = chunkBounds(chunks[c], profile, offsetX, offsetY, pad);
        found.store(bounds + kW * c);
        return found;
      };
      // The least bound kept lane by lane: a chunk's floor below every lane
      // is below the least, with no sum over the lanes a chunk.
      constexpr unsigned kEvery = (1u << kW) - 1;
      V leasts = V::all(kScanNone);
      std::size_t scanned = 0, best = chunkCount * kW;
      for (; scanned < chunkCount && floors[scanned] < before &&
             V::lessMask(V::all(floors[scanned]), leasts) == kEvery;
           ++scanned) {
        leasts = min(leasts, boundsOf(scanned));
      }
      const float least = leasts.least();
      if (least < height) {
        // The first piece of the least bound (no bound is below it).
        for (std::size_t c = 0;; ++c) {
          const unsigned here = kEvery & ~V::lessMask(V::all(least), V::load(bounds + kW * c));
          if (here != 0) {
            best = kW * c + static_cast<std::size_t>(std::countr_zero(here));
            break;
          }
        }
        lower(best);
      }
      for (std::size_t c = 0; c < chunkCount && floors[c] < height; ++c) {
        const V found = c < scanned ? V::load(bounds + kW * c) : boundsOf(c);
        for (unsigned below = V::lessMask(found, V::all(height)); below != 0; below &= below - 1) {
          const std::size_t k = kW * c + static_cast<std::size_t>(std::countr_zero(below));
          if (k != best && bounds[k] < height) lower(k);
        }
      }
      if (height < before) {
        heights[at] = height;
        cutBy[at] = mark;
      }
      tileTop = std::max(tileTop, height);
    }
  }
  band.tileTops[tile] = tileTop;
  scratch.visited += visited;
}

void Simulation::refreshTiles(Band& band) {
  std::fill(band.tileTops.begin(), band.tileTops.end(), bottom_);
  for (std::size_t row = band.firstRow; row < band.endRow; ++row) {
    const std::size_t tileRow = (row - band.firstRow) / kTile;
    for (std::size_t column = 0; column < grid_.columns; ++column) {
      float& top = band.tileTops[tileRow * band.tileColumns + column / kTile];
      top = std::max(top, heights_[row * grid_.columns + column]);
    }
  }
}

void Simulation::cutInOrder(Band& band) {
  const std::size_t columns = grid_.columns;
  float* const heights = heights_.data();
  std::uint8_t* const cutBy = cutBy_.data();
  const float bottom = bottom_;
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const Segment& segment = segments_[i];
    const CutTool& tool = tools_[segment.slot];
    const Straight& move = straights_[i];
    const double lowest = std::min(segment.from.z, segment.to.z);
    std::uint8_t fired = contacts(band, i);
    if (band.top > lowest) {
      bool cut = false;
      const auto slotMark = static_cast<std::uint8_t>(segment.slot + 1);
      std::visit(
          [&](const auto& shape) {
            const auto top = [&](std::size_t row, std::size_t column) {
              ++band.visited;
              return static_cast<double>(heights[row * columns + column]);
            };
            sweepRows(shape, tool.floor, move, segment.to, grid_, band.firstRow, band.endRow, top,
                      [&](std::size_t row, std::size_t column, double z) {
                        const std::size_t at = row * columns + column;
                        const float height = heights[at];
                        const float lowered = std::max(static_cast<float>(z), bottom);
                        if (lowered >= height) return;
                        band.removed[segment.slot] += static_cast<double>(height) - static_cast<double>(lowered);
                        heights[at] = lowered;
                        cutBy[at] = slotMark;
                        cut = true;
                      });
          },
          tool.shape);
      if (cut && !tool.described) fired |= 1u << static_cast<unsigned>(CutCheck::Undescribed);
    }
    band.flags[i] = fired;
  }
  float top = bottom;
  for (std::size_t at = band.firstRow * columns; at < band.endRow * columns; ++at) top = std::max(top, heights[at]);
  band.top = top;
}

}  // namespace ranvek::view::cut
