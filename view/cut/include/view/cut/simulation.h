// The stock cut by the tools' own shapes: a height field over the stock's X
// and Y, each cell the top of the material left at its centre, lowered by
// every move to the lower envelope of the tool swept along it.  The moves
// come in batches; the field is split into bands of rows, each band worked
// by one thread at a time, tile by tile, so that what a band holds never
// depends on which thread worked it (a cell ends at the least envelope over
// it, whatever the order).  Along the way the holder
// and a barrel's shank are checked against the material as it stands
// before each move, and a tool with no TLDATA/ is watched for cutting.
// The stock's plan stands in stock_plan.cpp, the tools in cut_tool.cpp, the
// batches and the threads in batch.cpp, a band's cut in tiles.cpp, the
// findings and the volumes in results.cpp.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/parallel.h"
#include "view/cut/shape.h"
#include "view/cut/sweep.h"
#include "view/path/geometry.h"
#include "view/path/describe.h"
#include "view/path/survey.h"

namespace ranvek::view::cut {

inline constexpr std::size_t kMostCells = 4096;   // a side of the field
inline constexpr std::size_t kDefaultCells = 1000;  // along the stock's longer side

struct CutOptions {
  bool stockGiven = false;
  Point stockLow, stockHigh;
  double cell = 0;     // 0: chosen from the stock
  double holder = 0;   // diameter; 0: chosen for each tool
  bool verbose = false;
};

// What the first pass learns for the stock a user would expect: the highest
// point of the motion that neither leaves nor returns to the FROM/ point.
class StockSurvey : public PathSink {
 public:
  void startPoint(Point where) override {
    hasFrom_ = true;
    from_ = where;
  }
  void line(Point from, Point to, std::uint64_t line) override;
  void arc(const Arc& arc, std::uint64_t line) override;

  bool hasHighest = false;
  double highest = 0;

 private:
  void reached(Point p);
  bool hasFrom_ = false;
  Point from_;
};

// The stock and the field's cells: chosen, or why not (a Russian message in
// code page 866 and the value at fault).
struct StockPlan {
  Point low, high;           // the stock as the field covers it (whole cells)
  double cell = 0;
  std::size_t columns = 0, rows = 0;
  bool chosenStock = false;  // from the motion, not --stock
  bool chosenCell = false;
  std::string_view problem;  // empty: usable
};
StockPlan planStock(const Survey& survey, const StockSurvey& stock, const CutOptions& options);

// A tool as the simulation cuts with it.
struct CutTool {
  Shape shape = FlatEnd{};
  bool described = false;      // has TLDATA/ of a known kind
  bool adjusted = false;       // its numbers were moved to the nearest shape
  bool anglesLeftOut = false;  // MILL angles b, a not 0: not modelled
  double length = 0;           // tip to holder
  double holderRadius = 0;
  double shankRadius = 0, shankFrom = 0;  // a barrel's; radius 0: none
  Floor floor, holderFloor, shankFloor;    // of the shape, the holder's end, the shank's
  void setShape(const Shape& s);           // the shape and the floors
};

// A tool from its TLDATA/ values; `cell` is the least diameter a tool can
// have here.  A kind other than MILL and BARREL is not `described`.
CutTool makeCutTool(std::string_view kind, const double* values, std::size_t count, double cell, double holder);

enum class CutCheck { Holder, Shank, Undescribed };
inline constexpr std::size_t kCutChecks = 3;

struct CutFinding {
  CutCheck check = CutCheck::Holder;
  std::size_t tool = 0;     // the slot: 0 .. kMaxTools - 1, or beyond
  std::uint64_t line = 0;   // of the first move
  Point where;              // the end of the first piece of it that does it
  std::uint64_t moves = 0;  // moves that do it
};

class Simulation : public PathSink {
 public:
  // `workers` 0: as many as the processors.  `inOrder`: every move cut
  // after the one before it, cell by cell (the plain way the tiles' way is
  // compared with).
  // `lanes`: the cells' scan 4, 8 or 16 candidates at a time (8 and 16
  // where the processor has them); 0: the widest it has.
  Simulation(const StockPlan& plan, const CutOptions& options, unsigned workers = 0, bool inOrder = false,
             unsigned lanes = 0);
  ~Simulation() override;

  void toolStarted(const Statement& statement) override;
  void toolData(const Statement& statement) override;
  void jump(Point to) override { at_ = to; }
  void line(Point from, Point to, std::uint64_t line) override;
  void arc(const Arc& arc, std::uint64_t line) override;
  // Cuts what is still waiting; after the last statement.
  void finish();

  // The results.
  static constexpr std::size_t kSlots = kMaxTools + 2;  // the tools kept, those beyond, no tool yet
  static constexpr std::size_t kBeyond = kMaxTools;
  static constexpr std::size_t kNoTool = kMaxTools + 1;
  const StockPlan& plan() const { return plan_; }
  const Grid& grid() const { return grid_; }
  const std::vector<float>& heights() const { return heights_; }
  // 0: uncut; else the slot + 1 of the tool that cut the cell last.
  const std::vector<std::uint8_t>& cutBy() const { return cutBy_; }
  double removed(std::size_t slot) const { return removed_[slot]; }
  double removedTotal() const;
  bool cutAny() const { return lowestCut_.row != kNone; }
  Point lowestCut() const;
  const CutTool& tool(std::size_t slot) const { return tools_[slot]; }
  std::size_t toolCount() const { return toolCount_; }
  const std::vector<CutFinding>& findings() const { return findings_; }
  std::uint64_t cellsVisited() const { return visited_; }
  double seconds() const { return seconds_; }

  static constexpr std::size_t kNone = ~std::size_t{0};
  struct Lowest {
    float z = 0;
    std::size_t row = kNone, column = 0;
  };

 private:
  struct Segment {
    Point from, to;
    std::uint32_t slot = 0;
    std::uint32_t move = 0;  // index into the batch's moves
  };
  struct Move {
    std::uint64_t line = 0;
    std::uint64_t sequence = 0;
  };
  struct Band;
  struct Scratch;

  void add(Point from, Point to, std::uint64_t line);
  void cutBatch();
  struct Waiting;
  static void prepareWork(void* self, unsigned worker);
  static void roundWork(void* self, unsigned worker);
  void stepBand(Band& band, Scratch& scratch);
  void cutWaiting(Band& band, std::size_t place, Scratch& scratch);
  void addRemoved(Band& band);
  void cutInOrder(Band& band);
  std::uint8_t contacts(const Band& band, std::size_t piece) const;
  void gather(Band& band, Scratch& scratch, std::size_t first, std::size_t end);
  void handOver(Band& band, Scratch& scratch, std::size_t slot, std::size_t kept);
  template <class Surface>
  void cutTile(Band& band, std::size_t tile, Scratch& scratch, const Surface& surface);
  template <class V, class Surface>
  void cutTileWith(Band& band, std::size_t tile, Scratch& scratch, const Surface& surface);
  template <class Surface>
  [[gnu::target("avx2")]] void cutTileAvx2(Band& band, std::size_t tile, Scratch& scratch, const Surface& surface);
  template <class Surface>
  [[gnu::target("avx512f")]] void cutTileAvx512(Band& band, std::size_t tile, Scratch& scratch,
                                                const Surface& surface);
  void refreshTiles(Band& band);
  void noteFired();
  void noteFinding(CutCheck check, std::size_t slot, const Move& move, Point where);

  StockPlan plan_;
  CutOptions options_;
  Grid grid_;
  float bottom_ = 0;
  std::vector<float> heights_;
  std::vector<std::uint8_t> cutBy_;
  std::array<CutTool, kSlots> tools_{};
  std::size_t toolCount_ = 0;
  std::size_t slot_ = kNoTool;
  Point at_;

  std::vector<Segment> segments_;
  std::vector<Straight> straights_;  // of the segments, for every band
  std::vector<float> lowestKept_;    // of the segments, as the cells' scan adds to it
  // Of the segments: the first and last rows and columns of the cells under
  // the box of the move grown by the reach (the last row not yet kept
  // within the field).
  struct PieceBox {
    std::size_t rowLow, rowHigh, columnLow, columnHigh;
  };
  std::vector<PieceBox> boxes_;
  // Of the batch, by the worker that prepared the pieces: whether a tool
  // without a shape moves, and the lowest a holder's or shank's bottom
  // comes (with the contact's margin); a band no higher is never touched.
  struct Clearance {
    bool undescribed = false;
    double lowest = 0;
  };
  std::array<Clearance, kMostWorkers> clearances_{};
  Clearance clearance_;
  std::vector<Move> moves_;
  std::uint64_t sequence_ = 0;
  // A column of tiles: its centre's X (mm), its cells less one, and its
  // half diagonal (mm) in a band's full rows.
  struct TileColumn {
    double centre = 0, across = 0, halfDiagonal = 0;
  };
  std::vector<TileColumn> tileColumns_;
  std::vector<Band> bands_;
  std::vector<Scratch> scratch_;  // a worker's
  bool inOrder_ = false;
  unsigned lanes_ = 4;  // of the cells' scan
  std::vector<std::uint8_t> flags_;  // band by band, a byte a segment: the checks that fired
  unsigned workers_ = 1;
  std::atomic<unsigned> nextBand_{0};
  std::unique_ptr<Waiting[]> waitings_;  // room for the candidates of a few bands
  std::size_t waitingCount_ = 0;
  // Of a round: the bands gathered, and each band's candidates once
  // gathered, for the threads to cut.
  std::atomic<unsigned> gathered_{0};
  std::unique_ptr<std::atomic<Waiting*>[]> published_;

  std::array<double, kSlots> removed_{};
  Lowest lowestCut_;
  std::uint64_t visited_ = 0;
  std::vector<CutFinding> findings_;
  std::array<std::array<std::uint64_t, kSlots>, kCutChecks> lastCounted_{};  // sequence + 1
  double seconds_ = 0;
};

// The report's lines of the simulation: stock, cell, holder, volumes, the
// lowest point, the tools' notes; with `verbose` the time taken.
void writeCutReport(Console& console, const Simulation& simulation, bool verbose);

class CutReport : public ReportSection {
 public:
  CutReport(const Simulation& simulation, bool verbose) : simulation_(simulation), verbose_(verbose) {}
  void write(Console& console) const override { writeCutReport(console, simulation_, verbose_); }

 private:
  const Simulation& simulation_;
  bool verbose_;
};

// The findings as the checks' own, for the numbered list and the picture:
// the moves that repeat it as `measured`, the tool's number as `expected`
// (0 before any tool, -1 a tool beyond those listed).
Finding asFinding(const CutFinding& finding);

}  // namespace ranvek::view::cut
