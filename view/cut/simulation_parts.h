// What the simulation's files share (simulation.h): the batch's and the
// tiles' sizes, the contact's margin, the needle, and the bands, their
// candidates waiting to be cut and a worker's scratch room.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include "view/cut/scan.h"
#include "view/cut/simulation.h"

namespace ranvek::view::cut {

inline constexpr std::size_t kBatch = 1 << 15;    // segments cut together
inline constexpr std::size_t kTile = 8;           // cells a side
// Material higher than a holder's bottom by less than this is not reached:
// the heights are kept in single precision.
inline constexpr double kContact = 1e-3;
// A tool with no shape cuts as a needle this many cells wide: it reaches
// the centre of every cell that its path crosses.
inline constexpr double kNeedle = 0.70710678118654752;
// Beyond these a stock or a tool is no thing on a machine.
inline constexpr double kLargestSize = 1e5;

// A band's tiles: squares of kTile x kTile cells (fewer at the band's and
// the field's edges), each with the height of its highest cell.
struct Simulation::Band {
  std::size_t firstRow = 0, endRow = 0;
  float top = 0;  // no cell of the band is higher
  std::array<double, kSlots> removed{};
  std::uint64_t visited = 0;
  std::uint8_t* flags = nullptr;
  std::size_t tileRows = 0, tileColumns = 0;
  std::vector<float> tileTops;
  // The batch as the band goes through it: the next piece to gather, and
  // the candidates gathered, waiting to be cut by `slot`.
  std::size_t next = 0;
  bool started = false, done = false;
  std::size_t slot = 0;
  Profile profile;
  Waiting* waiting = nullptr;
};

// A band's candidates waiting to be cut, tile by tile (`starts` ends each
// tile's, as keyOf); the tiles that have them (in order), their cells'
// heights before, and the tiles still to cut.  A few of these serve all
// the bands (the memory of the candidates stays that of a few bands').
struct Simulation::Waiting {
  std::vector<std::uint64_t> keys;
  std::vector<std::uint32_t> starts;
  std::vector<std::uint32_t> tiles;
  std::vector<float> before;  // kTile * kTile a tile
  std::atomic<std::size_t> left{0};
  std::atomic<std::size_t> nextPlace{0};  // the next tile for a thread to cut
  std::atomic<bool> taken{false};
};

// A tile a piece may cut: no cell of the tile is cut by it below `bound`.
struct TileCandidate {
  float bound = 0;
  std::uint32_t piece = 0;
  std::uint32_t tile = 0;
};

struct Simulation::Scratch {
  std::vector<TileCandidate> found;
  std::vector<std::uint64_t> order;  // the tile's candidates grouped by their bounds
  // and as its cells scan them, in chunks as wide as the scan
  std::tuple<std::vector<ScanChunkOf<4>>, std::vector<ScanChunkOf<8>>, std::vector<ScanChunkOf<16>>> chunks;
  std::vector<float> floors;         // no chunk from this one on has a lower tile's bound
  std::vector<float> cellBounds;  // a cell's own, of the tile's candidates
  std::uint64_t visited = 0;
};

}  // namespace ranvek::view::cut
