// What the report tells and the picture needs from the whole file, gathered
// from its path table with fixed room: the statements by major word, the
// tools, the bounding box, lengths and times, the findings of the checks.  Beyond the
// room things are counted, not kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "view/path/geometry.h"
#include "view/path/table.h"

namespace ranvek::view {

inline constexpr std::size_t kMaxTools = 64;
inline constexpr std::size_t kMaxFindings = 100;
inline constexpr std::size_t kMaxMarks = 64;
// A feed written as 0.0000 mm/min moves the tool in no time one could wait
// for: the moves at it have no feed.
inline constexpr double kLeastFeed = 0.00005;

struct Box {
  Point low, high;
  bool empty = true;
  void add(Point p);
};

struct ToolRecord {
  std::uint64_t line = 0;       // of its TOOL PATH/ or first TLDATA/
  bool named = false;           // has a TOOL PATH/
  FixedText<80> name;           // the text of TOOL PATH/, code page 866 as written
  FixedText<16> kind;           // MILL, BARREL, ...; empty without TLDATA/
  std::array<double, kMaxValues> values{};
  std::size_t valueCount = 0;
  double length = 0;            // mm
  double minutes = 0;           // at the feeds given
  double unfedLength = 0;       // moves without a feed
};

struct Marked {
  Mark mark;
  Point where;
};

class Survey final : public PathSink, public StatementCounts {
 public:
  explicit Survey(const StatementCounts& counts = {}) : StatementCounts(counts) {}
  // The statements counted where the path was read.
  void takeCounts(const StatementCounts& counts) { static_cast<StatementCounts&>(*this) = counts; }
  void toolStarted(const Statement& statement) override;
  void toolData(const Statement& statement) override;
  void feed(double value) override { feed_ = value; }
  void jump(Point to) override { box.add(to); }
  void startPoint(Point where) override { start_.set(where); }
  void line(Point from, Point to, std::uint64_t line) override;
  void arc(const Arc& arc, std::uint64_t line) override;
  void mark(Mark mark, Point where) override;
  void found(const Finding& finding) override;

  std::array<ToolRecord, kMaxTools> tools{};
  std::size_t toolCount = 0;  // all of them; the first kMaxTools are kept

  Box box;
  // What the cutting moves reach: the box without the far ends of the moves
  // to and from the start point.
  Box workBox;
  double totalLength = 0;
  double totalMinutes = 0;
  double unfedLength = 0;
  std::uint64_t unfedMoves = 0;
  std::uint64_t firstUnfedLine = 0;

  std::array<Finding, kMaxFindings> findings{};
  std::size_t findingCount = 0;  // all of them; the first kMaxFindings are kept
  std::array<std::uint64_t, kChecks> byCheck{};

  std::array<Marked, kMaxMarks> marks{};
  std::size_t markCount = 0;

 private:
  void moved(double distance, std::uint64_t line);
  double feed_ = 0;
  StartPoint start_;
};

// Adds to `box` the points where each coordinate of the arc is largest or
// smallest between its ends (the ends themselves excluded).
void addArcExtremes(const Arc& arc, Box& box);

}  // namespace ranvek::view
