// The CLS file read one statement at a time, with fixed buffers: a line
// longer than a statement may be, or a file of any length, takes no more
// memory.  Blanks inside a statement are dropped, "$$" starts a comment,
// a "$" at the end of a line continues the statement on the next one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text_file.h"

namespace ranvek::view {

enum class Word {
  ToolPath,   // TOOL PATH/
  ToolData,   // TLDATA/
  MachineSystem,
  Paint,
  From,
  Spindle,
  Feed,       // FEDRAT/
  Goto,
  Circle,
  EndOfPath,
  Comment,    // a line of "$$" only
  Other,      // any other statement of the APT CL language: skipped
  Unreadable,
};
inline constexpr std::size_t kKnownWords = 11;  // ToolPath to Comment
// The major words as the report shows them.
inline constexpr std::array<std::string_view, kKnownWords> kWordNames = {
    "TOOL PATH/", "TLDATA/", "MSYS/", "PAINT/", "FROM/", "SPINDL/", "FEDRAT/", "GOTO/", "CIRCLE/", "END-OF-PATH", "$$"};

inline constexpr std::size_t kMaxValues = 16;
inline constexpr std::size_t kStatementChars = 4096;
// Beyond this a coordinate is no length on a machine: the file is misread.
inline constexpr double kLargestValue = 1e12;

struct Statement {
  Word word = Word::Unreadable;
  std::uint64_t line = 0;       // of its first line
  std::uint64_t offset = 0;     // of its first line in bytes (not kept for a move handed over packed)
  std::string_view major;       // Other: the major word, blanks dropped (GOTO for a move)
  std::string_view text;        // ToolPath: the text after the slash as written
  std::string_view kind;        // ToolData: the first value, a word (MILL, BARREL)
  std::array<double, kMaxValues> values{};  // the numbers after the slash (after `kind`)
  std::size_t valueCount = 0;
  std::string_view problem;     // Unreadable: why, code page 866
  std::string_view written;     // the statement as written: a continued one joined, without comments
};

class Reader {
 public:
  // `quick`: lines are taken where they stand in the input and the usual
  // move is read the quick way (the same statements as the careful way,
  // which copies every line and reads every number in full; off only to
  // compare the two).
  explicit Reader(TextInput& input, bool quick = true) : input_(input), quick_(quick) {}

  // The next statement; false at the end of the file.
  bool next(Statement& statement);

  std::uint64_t lines() const { return lines_; }
  // The input starts after `lines` lines of the file (read elsewhere), at
  // the byte `offset` of it: the statements' lines and offsets count on.
  void startAfter(std::uint64_t lines, std::uint64_t offset) {
    lines_ = lines;
    offsetBefore_ = offset;
  }

  // The next statement when it is a move written as the family writes one,
  // read the quick way: its line and numbers.  False otherwise, the line
  // then kept for next().
  bool nextMove(std::uint64_t& line, std::array<double, 3>& values);

 private:
  // One physical line without its line end into current_; false at the end.
  bool readLine();
  // The line kept by nextMove, or the next line where it stands in the
  // input; false when neither (readLine copies it then).
  bool takeLine();
  void interpret(Statement& statement);
  // The numbers of a move written as the family writes one, read straight
  // from the line.
  bool readMove(std::string_view line, std::array<double, 3>& values) const;

  TextInput& input_;
  bool quick_ = true;
  std::string_view current_;   // the line: where it stands in the input, or in line_
  const char* readable_ = nullptr;  // the end of the bytes that may be read past current_
  bool held_ = false;  // current_ is taken and kept for next()
  std::uint64_t offsetBefore_ = 0;  // of the input's start in the file
  std::uint64_t lineOffset_ = 0;    // of current_, from the input's start
  std::uint64_t lines_ = 0;
  bool lineTooLong_ = false;
  std::size_t lineSize_ = 0;
  static constexpr std::size_t kLineLimit = kStatementChars + 1;  // with its line feed
  std::array<char, kLineLimit + 1 + TextInput::kSlack> line_{};
  std::size_t statementSize_ = 0;
  std::array<char, kStatementChars + 1> statement_{};  // blanks dropped
  std::string_view compact_;  // the statement without blanks: a line as it stands, or statement_
  std::string_view raw_;  // the statement as written, for the texts
  std::size_t rawSize_ = 0;
  std::array<char, kStatementChars + 1> joined_{};  // a continued statement as written
};

// A number as the family and other CL writers put it: optional sign, digits,
// optional fraction and exponent; no hexadecimal, inf or nan.
bool parseNumber(std::string_view text, double& value);
// The number at the start of text; the characters it takes, 0 when none.
std::size_t scanNumber(std::string_view text, double& value);

}  // namespace ranvek::view
