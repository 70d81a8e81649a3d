// The path of a CLS file read once into memory, in the order the walk gives
// it: every move, jump, start point and mark, every feed, the tools'
// statements and the findings; arcs kept as arcs (the start, the end, and
// the centre and axis as written), so that each output chords them at its
// own precision; the statements counted by major word.  Every output reads
// this table: the survey, the picture, the cut.
//
// A move takes one entry of 32 bytes (its end and its line); an arc 48 more
// for its centre and axis; a tool's statement or a finding a few hundred.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/large_buffer.h"
#include "platform/text_file.h"
#include "view/path/geometry.h"

namespace ranvek::view {

template <std::size_t N>
struct FixedText {
  std::array<char, N> bytes{};
  std::size_t size = 0;
  void assign(std::string_view text) { size = text.copy(bytes.data(), N); }
  std::string_view view() const { return {bytes.data(), size}; }
};

inline constexpr std::size_t kMaxOtherWords = 32;

struct OtherWord {
  FixedText<24> word;
  std::uint64_t count = 0;
};

// The statements of a file by major word; words beyond the room are
// counted, not named.
struct StatementCounts {
  std::uint64_t statements = 0;
  std::array<std::uint64_t, kKnownWords> known{};
  std::array<OtherWord, kMaxOtherWords> others{};
  std::size_t otherCount = 0;
  std::uint64_t otherUnlisted = 0;  // statements of words beyond the room
  std::uint64_t unreadable = 0;

  void count(const Statement& statement);
};

class PathTable {
 public:
  PathTable();
  ~PathTable();
  PathTable(const PathTable&) = delete;
  PathTable& operator=(const PathTable&) = delete;

  // Where a replay stands before an entry: what it has handed on so far.
  struct Place {
    std::size_t entry = 0, arc = 0, tool = 0, finding = 0;
    Point at;                      // the pen's point
    std::size_t toolsStarted = 0;
    StartPoint start;              // the last start point given
  };

  // Hands `sink` the path in the file's order, as the walk handed it.
  // Statements go to it only as a tool's TOOL PATH/ and TLDATA/.
  void replay(PathSink& sink) const { replay(sink, Place{}, entries()); }
  // The entries from `from` up to the entry `end`.
  void replay(PathSink& sink, const Place& from, std::size_t end) const;
  // The place before the entry `entry`.
  Place placeBefore(std::size_t entry) const;
  // The entry of the tool's start nearest the entry `entry` (the earlier of
  // two as near); entries() when no tool starts.
  std::size_t toolStartNear(std::size_t entry) const;
  std::size_t entries() const { return count_; }

  const StatementCounts& counts() const { return counts_; }
  std::uint64_t lines() const { return lines_; }

  static constexpr std::size_t kEntryBytes = 32;

 private:
  friend class TableSink;
  friend void readPath(TextInput& input, double tolerance, PathTable& table, PathSink* alongside);
  enum class Kind : std::uint8_t { Line, Arc, Jump, StartPoint, Mark, Feed, ToolStarted, ToolData, Found };
  // A point, and the kind with the CLS line (or the mark) above its 8 bits.
  struct Entry {
    Point at;
    std::uint64_t packed;
  };
  static_assert(sizeof(Entry) == kEntryBytes);
  // A tool's TOOL PATH/ or TLDATA/, with its texts kept.
  struct ToolStatement {
    Word word = Word::ToolPath;
    std::uint64_t line = 0;
    std::string text, kind;
    std::array<double, kMaxValues> values{};
    std::size_t valueCount = 0;
  };
  struct ArcAxis {
    Point centre, axis;
  };
  // 2 MB, a large page where the system has them: filling a chunk takes
  // one page fault, not 512.
  static constexpr std::size_t kChunkEntries = 1 << 16;

  void add(Kind kind, Point at, std::uint64_t value = 0);
  static void handTool(PathSink& sink, const ToolStatement& kept, bool started);
  const Entry& entry(std::size_t i) const { return chunks_[i / kChunkEntries]->as<Entry>()[i % kChunkEntries]; }
  static Kind kindOf(const Entry& entry) { return static_cast<Kind>(entry.packed & 0xFF); }

  std::vector<std::unique_ptr<LargeBuffer>> chunks_;
  std::size_t count_ = 0;
  std::vector<ArcAxis> arcs_;
  std::vector<ToolStatement> tools_;
  std::vector<Finding> findings_;
  StatementCounts counts_;
  std::uint64_t lines_ = 0;
};

// Reads a whole CLS text once into `table`, with the checks of the file as
// a whole at its end.  `alongside`, when given, is handed the path as the
// table takes it (the survey, which every later reader needs first).
void readPath(TextInput& input, double tolerance, PathTable& table, PathSink* alongside = nullptr);

}  // namespace ranvek::view
