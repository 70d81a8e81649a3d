// What the report tells and the picture needs from the whole file, gathered in
// one pass with fixed room: the statements by major word, the tools, the
// bounding box, lengths and times, the findings of the checks.  Beyond the
// room things are counted, not kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/large_buffer.h"
#include "view/path/geometry.h"

namespace ranvek::view {

inline constexpr std::size_t kMaxTools = 64;
inline constexpr std::size_t kMaxFindings = 100;
inline constexpr std::size_t kMaxOtherWords = 32;
inline constexpr std::size_t kMaxMarks = 64;
// A feed written as 0.0000 mm/min moves the tool in no time one could wait
// for: the moves at it have no feed.
inline constexpr double kLeastFeed = 0.00005;

template <std::size_t N>
struct FixedText {
  std::array<char, N> bytes{};
  std::size_t size = 0;
  void assign(std::string_view text) { size = text.copy(bytes.data(), N); }
  std::string_view view() const { return {bytes.data(), size}; }
};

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

struct OtherWord {
  FixedText<24> word;
  std::uint64_t count = 0;
};

struct Marked {
  Mark mark;
  Point where;
};

// The moves of the part of a file after a tool's start, surveyed apart from
// the part before it: their lengths in the file's order, with the feeds and
// the tools' starts between them, so that the sums over the whole file are
// added up move after move as one pass adds them.  Fixed room, touched only
// as far as it fills.
class MoveLog {
 public:
  explicit MoveLog(std::size_t moves = kMoves, std::size_t changes = kChanges);

  void move(double distance, std::uint64_t line);
  void feed(double value) { change(value, false); }
  void toolStarted() { change(0, true); }
  // Moves or changes beyond the room were lost.
  bool overflowed() const { return overflowed_; }

  // 8 MB: a million moves, the second half of a 60 MB file.
  static constexpr std::size_t kMoves = 1 << 20;
  static constexpr std::size_t kChanges = 1 << 15;  // 1 MB

 private:
  friend class Survey;
  struct Change {
    std::size_t before;  // the move it comes before
    bool tool;           // a tool's start, else a feed
    double feed;
    std::uint64_t line;  // of the move it comes before, once read
  };
  void change(double feed, bool tool);

  LargeBuffer moveMemory_, changeMemory_;
  double* distances_;
  std::size_t moveRoom_, moveCount_ = 0;
  Change* changes_;
  std::size_t changeRoom_, changeCount_ = 0;
  std::uint64_t firstLine_ = 0;  // of the first move
  bool overflowed_ = false;
};

class Survey final : public PathSink {
 public:
  void statement(const Statement& statement) override;
  void toolStarted(const Statement& statement) override;
  void toolData(const Statement& statement) override;
  void feed(double value) override {
    feed_ = value;
    if (log_ != nullptr) log_->feed(value);
  }
  void jump(Point to) override { box.add(to); }
  void startPoint(Point where) override {
    start_.set(where);
    startGiven_ = true;
  }
  void line(Point from, Point to, std::uint64_t line) override;
  void arc(const Arc& arc, std::uint64_t line) override;
  void mark(Mark mark, Point where) override;
  void found(const Finding& finding) override;

  std::uint64_t statements = 0;
  std::array<std::uint64_t, kKnownWords> known{};
  std::array<OtherWord, kMaxOtherWords> others{};
  std::size_t otherCount = 0;
  std::uint64_t otherUnlisted = 0;  // statements of words beyond the room
  std::uint64_t unreadable = 0;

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

  // Surveys the part of a file that follows a TOOL PATH/ taken by another
  // survey: the tool it started is this survey's first, and the lengths and
  // feeds go to `log` for takeOn() to add up.
  void surveyAfterToolStart(MoveLog& log);
  // Takes on the survey of the part after this one's last statement, a
  // TOOL PATH/ on line `toolLine`, as if this survey had gone on through
  // it; false, and nothing taken, when it cannot be (its words beyond the
  // room may have been this one's, or its log overflowed).
  bool takeOn(const Survey& after, const MoveLog& log, std::uint64_t toolLine);

 private:
  void moved(double distance, std::uint64_t line);
  // `count` moves with the tool and the feed as they stand, added one by
  // one to the sums (the first move's line given).
  void movedAlong(const double* distances, std::size_t count, std::uint64_t line);
  MoveLog* log_ = nullptr;
  bool startGiven_ = false;  // by a FROM/ of this survey's own statements
  double feed_ = 0;
  StartPoint start_;
};

// Adds to `box` the points where each coordinate of the arc is largest or
// smallest between its ends (the ends themselves excluded).
void addArcExtremes(const Arc& arc, Box& box);

}  // namespace ranvek::view
