// The simulation's moves in batches (simulation.h): the field's bands and
// the threads set up, the moves and arcs' chords taken into the batch, and
// each batch prepared and cut in rounds by the threads.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "platform/parallel.h"
#include "simulation_parts.h"

namespace ranvek::view::cut {
namespace {

constexpr std::size_t kMostBands = 16;     // whatever the processors: the same bands
constexpr std::size_t kMostChords = 1 << 16;  // of one arc
// A chord lies no farther from its arc than this share of a cell.
constexpr double kChordShare = 0.01;

}  // namespace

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
        s.cutWaiting(s.bands_[b], place, scratch);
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
  noteFired();
  segments_.clear();
  moves_.clear();
  seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
}

}  // namespace ranvek::view::cut
