#include "view/cut/simulation.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <tuple>
#include <type_traits>

#include "text/cp866.h"
#include "platform/parallel.h"
#include "view/cut/scan.h"

namespace ranvek::view::cut {
namespace {

constexpr std::size_t kBatch = 1 << 15;    // segments cut together
constexpr std::size_t kMostBands = 16;     // whatever the processors: the same bands
constexpr std::size_t kMostChords = 1 << 16;  // of one arc
constexpr std::size_t kTile = 8;           // cells a side
constexpr std::size_t kBins = 64;          // groups of a tile's candidates by their bounds
// Tiles that pieces may cut, gathered before their cells are cut.
constexpr std::size_t kMostCandidates = 1 << 17;
// A chord lies no farther from its arc than this share of a cell.
constexpr double kChordShare = 0.01;
// Material higher than a holder's bottom by less than this is not reached:
// the heights are kept in single precision.
constexpr double kContact = 1e-3;
// Below the lowest tip, the bottom of a stock chosen from the motion.
constexpr double kBelowTip = 1.0;
// The holder a user does not give: the larger of twice the tool's diameter
// and this.
constexpr double kLeastHolder = 20.0;
// A tool with no shape cuts as a needle this many cells wide: it reaches
// the centre of every cell that its path crosses.
constexpr double kNeedle = 0.70710678118654752;
// Beyond these a stock or a tool is no thing on a machine.
constexpr double kLargestSize = 1e5;

std::string_view kTooManyCells = "ячейка мала для заготовки: по стороне больше 4096 ячеек"_cp866;

double firstOr(const double* values, std::size_t count, std::size_t index, double otherwise) {
  return index < count ? values[index] : otherwise;
}

}  // namespace

void StockSurvey::reached(Point p) {
  if (hasFrom_ && length(p - from_) < kSamePoint) return;
  highest = hasHighest ? std::max(highest, p.z) : p.z;
  hasHighest = true;
}

void StockSurvey::line(Point, Point to, std::uint64_t) { reached(to); }

void StockSurvey::arc(const Arc& arc, std::uint64_t) {
  reached(arc.end);
  // The top of an arc in a vertical plane.
  const double along = arc.u.z, across = arc.v.z;
  if (along != 0 || across != 0) {
    const double angle = std::fmod(std::atan2(-across, along) + 4 * kPi, 2 * kPi);
    if (angle <= arc.sweep) reached(arc.at(angle));
  }
}

StockPlan planStock(const Survey& survey, const StockSurvey& stock, const CutOptions& options) {
  StockPlan plan;
  if (options.stockGiven) {
    plan.low = options.stockLow;
    plan.high = options.stockHigh;
  } else {
    plan.chosenStock = true;
    const Box& box = survey.box;
    const Point low = box.empty ? Point{0, 0, -kBelowTip} : box.low;
    const Point high = box.empty ? Point{0, 0, 0} : box.high;
    double grow = 0;
    for (std::size_t i = 0; i < std::min(survey.toolCount, kMaxTools); ++i) {
      const ToolRecord& tool = survey.tools[i];
      if (tool.valueCount > 0 && std::isfinite(tool.values[0])) grow = std::max(grow, tool.values[0] / 2);
    }
    grow = std::min(grow, kLargestSize);
    const double top = low.z < 0 ? 0 : stock.hasHighest ? stock.highest : high.z;
    plan.low = {low.x - grow, low.y - grow, std::min(low.z, top) - kBelowTip};
    plan.high = {high.x + grow, high.y + grow, top};
  }
  const double width = plan.high.x - plan.low.x, depth = plan.high.y - plan.low.y;
  const double longer = std::max(width, depth);
  plan.chosenCell = options.cell <= 0;
  plan.cell = plan.chosenCell ? (longer > 0 ? longer / static_cast<double>(kDefaultCells) : 1.0) : options.cell;
  // A side that is a whole number of cells but for rounding takes no more.
  const auto cells = [&plan](double side) { return std::max(1.0, std::ceil(side / plan.cell - 1e-6)); };
  const double columns = cells(width), rows = cells(depth);
  if (columns > static_cast<double>(kMostCells) || rows > static_cast<double>(kMostCells)) {
    plan.problem = kTooManyCells;
    return plan;
  }
  plan.columns = static_cast<std::size_t>(columns);
  plan.rows = static_cast<std::size_t>(rows);
  plan.high.x = plan.low.x + columns * plan.cell;
  plan.high.y = plan.low.y + rows * plan.cell;
  return plan;
}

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

// A candidate as its band keeps it: its bound's bits in the high half, its
// piece in the low half.
std::uint64_t keyOf(const TileCandidate& c) {
  return std::uint64_t{std::bit_cast<std::uint32_t>(c.bound)} << 32 | c.piece;
}

float boundOfKey(std::uint64_t key) { return std::bit_cast<float>(static_cast<std::uint32_t>(key >> 32)); }

struct Simulation::Scratch {
  std::vector<TileCandidate> found;
  std::vector<std::uint64_t> order;  // the tile's candidates grouped by their bounds
  // and as its cells scan them, in chunks as wide as the scan
  std::tuple<std::vector<ScanChunkOf<4>>, std::vector<ScanChunkOf<8>>, std::vector<ScanChunkOf<16>>> chunks;
  std::vector<float> floors;         // no chunk from this one on has a lower tile's bound
  std::vector<float> cellBounds;  // a cell's own, of the tile's candidates
  std::uint64_t visited = 0;
};

unsigned widestScan() {
#if RANVEK_WIDE_SCAN
  static const unsigned widest = __builtin_cpu_supports("avx512f") ? 16 : __builtin_cpu_supports("avx2") ? 8 : 4;
  return widest;
#else
  return 4;
#endif
}

Simulation::Simulation(const StockPlan& plan, const CutOptions& options, unsigned workers, bool inOrder,
                       unsigned lanes)
    : plan_(plan), options_(options), inOrder_(inOrder),
      lanes_(lanes == 4 || ((lanes == 8 || lanes == 16) && lanes <= widestScan()) ? lanes : widestScan()) {
  grid_ = {plan.low.x, plan.low.y, plan.cell, plan.columns, plan.rows};
  bottom_ = static_cast<float>(plan.low.z);
  heights_.assign(plan.columns * plan.rows, static_cast<float>(plan.high.z));
  cutBy_.assign(plan.columns * plan.rows, 0);
  segments_.reserve(kBatch);
  moves_.reserve(kBatch);
  const std::size_t bandCount = std::min(kMostBands, plan.rows);
  bands_.resize(bandCount);
  flags_.assign(bandCount * kBatch, 0);
  for (std::size_t b = 0; b < bandCount; ++b) {
    bands_[b].firstRow = plan.rows * b / bandCount;
    bands_[b].endRow = plan.rows * (b + 1) / bandCount;
    bands_[b].top = static_cast<float>(plan.high.z);
    bands_[b].flags = flags_.data() + b * kBatch;
    bands_[b].tileRows = (bands_[b].endRow - bands_[b].firstRow + kTile - 1) / kTile;
    bands_[b].tileColumns = (plan.columns + kTile - 1) / kTile;
    bands_[b].tileTops.assign(bands_[b].tileRows * bands_[b].tileColumns, static_cast<float>(plan.high.z));
  }
  // The tiles' columns, the same in every band.
  constexpr auto kSide = static_cast<double>(kTile - 1);
  const double fullHalfDiagonal = 0.5 * plan.cell * std::sqrt(kSide * kSide + kSide * kSide);
  for (std::size_t column0 = 0; column0 < plan.columns; column0 += kTile) {
    const std::size_t column1 = std::min(column0 + kTile, plan.columns) - 1;
    const auto across = static_cast<double>(column1 - column0);
    tileColumns_.push_back(
        {plan.low.x + (0.5 * static_cast<double>(column0 + column1) + 0.5) * plan.cell, across,
         column1 - column0 == kTile - 1 ? fullHalfDiagonal : 0.5 * plan.cell * std::sqrt(across * across + kSide * kSide)});
  }
  workers_ = static_cast<unsigned>(std::min<std::size_t>(workers > 0 ? workers : processorCount(), bandCount));
  scratch_.resize(workers_);
  waitingCount_ = std::min<std::size_t>(bandCount, 2 * workers_);
  waitings_ = std::make_unique<Waiting[]>(waitingCount_);
  published_ = std::make_unique<std::atomic<Waiting*>[]>(bandCount);
  straights_.reserve(kBatch);
  lowestKept_.reserve(kBatch);
  boxes_.reserve(kBatch);
  // Until a tool comes: the moves cut as the finest needle would.
  tools_[kNoTool].setShape(FlatEnd{plan.cell * kNeedle});
  tools_[kBeyond].setShape(FlatEnd{plan.cell * kNeedle});
}

Simulation::~Simulation() = default;

// A tool's moves waiting in the batch are cut with the shape it had when
// they were made: a TLDATA/ after them, or the next tool beyond those kept
// (which shares their slot), waits until they are cut.
void Simulation::toolStarted(const Statement&) {
  if (!segments_.empty()) cutBatch();
  slot_ = toolCount_ < kMaxTools ? toolCount_ : kBeyond;
  ++toolCount_;
  tools_[slot_] = CutTool{};
  tools_[slot_].setShape(FlatEnd{plan_.cell * kNeedle});
}

void Simulation::toolData(const Statement& statement) {
  if (slot_ == kNoTool) return;
  if (!segments_.empty()) cutBatch();
  tools_[slot_] = makeCutTool(statement.kind, statement.values.data(), statement.valueCount, plan_.cell,
                              options_.holder);
  if (!tools_[slot_].described) tools_[slot_].setShape(FlatEnd{plan_.cell * kNeedle});
}

void Simulation::line(Point from, Point to, std::uint64_t line) {
  ++sequence_;
  add(from, to, line);
  at_ = to;
}

void Simulation::arc(const Arc& arc, std::uint64_t line) {
  ++sequence_;
  const double radius = std::max(arc.startRadius, arc.endRadius);
  const double tolerance = plan_.cell * kChordShare;
  const double step = radius > tolerance ? 2 * std::acos(1 - tolerance / radius) : arc.sweep;
  const double wanted = std::ceil(arc.sweep / step);
  const std::size_t chords = wanted < static_cast<double>(kMostChords) ? std::max<std::size_t>(1, static_cast<std::size_t>(wanted)) : kMostChords;
  Point from = arc.start;
  for (std::size_t i = 1; i <= chords; ++i) {
    const Point to = i == chords ? arc.end : arc.at(arc.sweep * static_cast<double>(i) / static_cast<double>(chords));
    add(from, to, line);
    from = to;
  }
  at_ = arc.end;
}

void Simulation::add(Point from, Point to, std::uint64_t line) {
  if (segments_.size() == kBatch) cutBatch();
  if (moves_.empty() || moves_.back().sequence != sequence_) moves_.push_back({line, sequence_});
  segments_.push_back({from, to, static_cast<std::uint32_t>(slot_), static_cast<std::uint32_t>(moves_.size() - 1)});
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

// A round: the threads take the bands in turn, each gathering its tiles
// up to the first cut it must wait for, then cut the tiles of the bands
// gathered as they come, while the last bands are still gathering.
void Simulation::roundWork(void* self, unsigned worker) {
  auto& s = *static_cast<Simulation*>(self);
  Scratch& scratch = s.scratch_[worker];
  const auto bands = static_cast<unsigned>(s.bands_.size());
  for (unsigned b = s.nextBand_++; b < bands; b = s.nextBand_++) {
    Band& band = s.bands_[b];
    s.stepBand(band, scratch);
    if (band.waiting != nullptr) s.published_[b].store(band.waiting, std::memory_order_release);
    s.gathered_.fetch_add(1, std::memory_order_release);
  }
  for (;;) {
    const bool allGathered = s.gathered_.load(std::memory_order_acquire) == bands;
    bool cut = false;
    for (unsigned b = 0; b < bands; ++b) {
      Waiting* const w = s.published_[b].load(std::memory_order_acquire);
      if (w == nullptr) continue;
      for (std::size_t place = w->nextPlace++; place < w->tiles.size(); place = w->nextPlace++) {
        Band& band = s.bands_[b];
        std::visit([&](const auto& shape) { s.cutTile(band, place, scratch, shape); }, s.tools_[band.slot].shape);
        // The band's last tile: its volumes.
        if (--w->left == 0) s.addRemoved(band);
        cut = true;
      }
    }
    if (cut) continue;
    if (allGathered) return;
    yieldThread();  // a band is still gathering
  }
}

// A worker's share of the batch's pieces: each as a straight move, its
// lowest tip as the scan keeps it, and the cells of its box.
void Simulation::prepareWork(void* self, unsigned worker) {
  auto& s = *static_cast<Simulation*>(self);
  const Grid& grid = s.grid_;
  const auto cellOf = [&grid](double at, double origin, std::size_t count) {
    const double index = std::floor((at - origin) / grid.cell - 0.5);
    if (!(index > 0)) return std::size_t{0};
    return index >= static_cast<double>(count) ? count : static_cast<std::size_t>(index);
  };
  const std::size_t count = s.segments_.size();
  Clearance mine{false, std::numeric_limits<double>::infinity()};
  for (std::size_t i = count * worker / s.workers_; i < count * (worker + 1) / s.workers_; ++i) {
    const Segment& segment = s.segments_[i];
    const Straight& m = s.straights_[i] = Straight::between(segment.from, segment.to);
    const double lowest = std::min(segment.from.z, segment.to.z);
    s.lowestKept_[i] = lowestKept(lowest);
    const CutTool& tool = s.tools_[segment.slot];
    mine.undescribed = mine.undescribed || !tool.described;
    // As contacts() asks, the same sums.
    if (tool.holderRadius > 0) mine.lowest = std::min(mine.lowest, lowest + tool.length + kContact);
    if (tool.shankRadius > 0) mine.lowest = std::min(mine.lowest, lowest + tool.shankFrom + kContact);
    // The cells of the move's box grown by the reach.
    const double reach = std::visit([](const auto& shape) { return shape.reach(); }, s.tools_[segment.slot].shape);
    s.boxes_[i] = {cellOf(std::min(m.start.y, segment.to.y) - reach, grid.originY, grid.rows),
                   cellOf(std::max(m.start.y, segment.to.y) + reach, grid.originY, grid.rows) + 1,
                   cellOf(std::min(m.start.x, segment.to.x) - reach, grid.originX, grid.columns),
                   std::min(cellOf(std::max(m.start.x, segment.to.x) + reach, grid.originX, grid.columns) + 1,
                            grid.columns - 1)};
  }
  s.clearances_[worker] = mine;
}

void Simulation::cutBatch() {
  const auto begun = std::chrono::steady_clock::now();
  straights_.resize(segments_.size());
  lowestKept_.resize(segments_.size());
  boxes_.resize(segments_.size());
  runTogether(workers_, prepareWork, this);
  clearance_ = {false, std::numeric_limits<double>::infinity()};
  for (unsigned w = 0; w < workers_; ++w) {
    clearance_.undescribed = clearance_.undescribed || clearances_[w].undescribed;
    clearance_.lowest = std::min(clearance_.lowest, clearances_[w].lowest);
  }
  // Rounds (roundWork) until every band has gone through the batch: each
  // band gathers its tiles up to the first cut it must wait for, and the
  // threads share the tiles of the bands gathered.
  for (Band& band : bands_) {
    band.next = 0;
    band.started = band.done = false;
  }
  for (bool done = false; !done;) {
    nextBand_ = 0;
    gathered_ = 0;
    runTogether(workers_, roundWork, this);
    // The candidates' room of the bands cut given back.
    done = true;
    for (std::size_t b = 0; b < bands_.size(); ++b) {
      done = done && bands_[b].done;
      published_[b] = nullptr;
      if (bands_[b].waiting == nullptr) continue;
      bands_[b].waiting->taken = false;
      bands_[b].waiting = nullptr;
    }
  }
  // The checks that fired, move by move in the order of the file.
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    std::uint8_t fired = 0;
    for (const Band& band : bands_) fired |= band.flags[i];
    for (std::size_t check = 0; check < kCutChecks; ++check) {
      if (fired & (1u << check)) {
        noteFinding(static_cast<CutCheck>(check), segments_[i].slot, moves_[segments_[i].move], segments_[i].to);
      }
    }
  }
  segments_.clear();
  moves_.clear();
  seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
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
