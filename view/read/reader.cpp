#include "view/read/reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "text/cp866.h"
#include "view/read/move_numbers.h"

namespace ranvek::view {
namespace {

constexpr std::string_view kLineTooLong = "строка длиннее 4096 знаков"_cp866;
constexpr std::string_view kStatementTooLong = "оператор длиннее 4096 знаков"_cp866;
constexpr std::string_view kNoMajorWord = "нет главного слова"_cp866;
constexpr std::string_view kNotANumber = "значение не число или вне диапазона"_cp866;
constexpr std::string_view kPointValues = "ожидалось 3 или 6 чисел"_cp866;
constexpr std::string_view kCircleValues = "ожидалось от 7 до 16 чисел"_cp866;
constexpr std::string_view kNoFeed = "нет значения подачи"_cp866;
constexpr std::string_view kNoToolKind = "нет вида инструмента"_cp866;
constexpr std::string_view kTooManyValues = "больше 16 чисел"_cp866;

struct MajorWord {
  std::string_view compact;  // blanks dropped
  Word word;
};
constexpr std::array<MajorWord, 10> kMajorWords = {{
    {"TOOLPATH", Word::ToolPath},
    {"TLDATA", Word::ToolData},
    {"MSYS", Word::MachineSystem},
    {"PAINT", Word::Paint},
    {"FROM", Word::From},
    {"SPINDL", Word::Spindle},
    {"FEDRAT", Word::Feed},
    {"GOTO", Word::Goto},
    {"CIRCLE", Word::Circle},
    {"END-OF-PATH", Word::EndOfPath},
}};

// All but the values, which count only up to valueCount.
void clear(Statement& statement) {
  statement.word = Word::Unreadable;
  statement.major = {};
  statement.text = {};
  statement.kind = {};
  statement.problem = {};
  statement.written = {};
  statement.valueCount = 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

// Eight bytes of text as one number, the first in the lowest byte.
std::uint64_t loadEight(const char* text) {
  std::uint64_t eight;
  std::memcpy(&eight, text, 8);
  if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
  return eight;
}

// Whether any of eight bytes is below `n` (at most 128; the classic test for
// a zero byte, exact in telling whether there is one).
bool hasByteBelow(std::uint64_t eight, unsigned char n) { return ((eight - kOnes * n) & ~eight & kHighs) != 0; }

// Below '%': a blank, tab or CR, a "$", and the control characters and "!",
// '"', "#" that only make a line take the careful way.
constexpr unsigned char kAfterDollar = '$' + 1;

// A blank or a "$" anywhere in the line, eight bytes at a time.  A line of
// eight bytes or more ends with the last eight of them, which may overlap the
// ones before (and stay within what was just copied in, so that the processor
// hands them on from its stores); a shorter one starts the reader's buffer of
// more than eight bytes, its bytes after the line taken as letters.
bool hasBlankOrDollar(std::string_view line) {
  if (line.size() < 8) {
    const std::uint64_t kept = (std::uint64_t{1} << (8 * line.size())) - 1;
    return hasByteBelow((loadEight(line.data()) & kept) | (kOnes * 'A' & ~kept), kAfterDollar);
  }
  std::size_t i = 0;
  for (; i + 8 < line.size(); i += 8) {
    if (hasByteBelow(loadEight(line.data() + i), kAfterDollar)) return true;
  }
  return hasByteBelow(loadEight(line.data() + line.size() - 8), kAfterDollar);
}
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isMajorWord(std::string_view word) {
  if (word.empty() || !isUpper(word[0])) return false;
  for (const char c : word) {
    if (!isUpper(c) && !isDigit(c) && c != '-' && c != '_') return false;
  }
  return true;
}

constexpr std::array<double, 16> kPowersOfTen = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Splits the next comma-separated value off `rest`.
std::string_view nextValue(std::string_view& rest) {
  const std::size_t comma = rest.find(',');
  const std::string_view value = rest.substr(0, comma);
  rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  return value;
}

// Whether a number out of the range of a double (digits, an optional
// fraction and exponent, no sign) is too small for one rather than too
// large: its first significant digit stands before the ones place.
bool belowSmallestDouble(std::string_view number) {
  std::size_t i = 0;
  long long place = -1;  // of the first significant digit, 10^place
  long long wholeDigits = 0;
  while (i < number.size() && isDigit(number[i])) {
    if (number[i] != '0' || wholeDigits > 0) ++wholeDigits;
    ++i;
  }
  if (wholeDigits > 0) {
    place = wholeDigits - 1;
  } else if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && number[i] == '0'; ++i) --place;
  }
  while (i < number.size() && number[i] != 'e' && number[i] != 'E') ++i;
  long long exponent = 0;
  bool negative = false;
  if (i < number.size()) {
    ++i;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
    constexpr long long kFarEnough = 1'000'000;  // beyond any double either way
    for (; i < number.size() && isDigit(number[i]); ++i) exponent = std::min(exponent * 10 + (number[i] - '0'), kFarEnough);
  }
  return place + (negative ? -exponent : exponent) < 0;
}

// The body of scanNumber, where the reader's loop can take it in.
inline std::size_t scan(std::string_view text, double& value) {
  const char* const first = text.data();
  const char* const last = first + text.size();
  const char* p = first;
  bool negative = false;
  if (p != last && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* const unsigned_ = p;
  // The common case, digits with a fraction of a few decimals: an exact
  // integer divided by an exact power of ten is correctly rounded.
  std::uint64_t mantissa = 0;  // wraps past 19 digits, when it is not used
  while (p != last && isDigit(*p)) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p++ - '0');
  std::size_t digits = static_cast<std::size_t>(p - unsigned_);
  std::size_t decimals = 0;
  if (p != last && *p == '.') {
    const char* const fraction = ++p;
    // Four decimals, as the family writes a coordinate, without a loop's
    // turns; the same digits into the same number.
    if (last - p >= 4 && isDigit(p[0]) && isDigit(p[1]) && isDigit(p[2]) && isDigit(p[3]) &&
        (last - p == 4 || !isDigit(p[4]))) {
      mantissa = mantissa * 10000 + static_cast<std::uint64_t>((p[0] - '0') * 1000 + (p[1] - '0') * 100 +
                                                               (p[2] - '0') * 10 + (p[3] - '0'));
      p += 4;
    }
    while (p != last && isDigit(*p)) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p++ - '0');
    decimals = static_cast<std::size_t>(p - fraction);
    digits += decimals;
  }
  if (digits == 0) return 0;
  double result = 0;
  if (digits <= 15 && (p == last || (*p != 'e' && *p != 'E'))) {
    result = static_cast<double>(mantissa) / kPowersOfTen[decimals];
  } else {
    const auto [end, error] = std::from_chars(unsigned_, last, result, std::chars_format::general);
    // A number too small for a double is 0: no length a machine moves by.
    if (error == std::errc::result_out_of_range && belowSmallestDouble({unsigned_, end})) {
      result = 0;
    } else if (error != std::errc{}) {
      return 0;
    }
    p = end;
  }
  if (!(std::fabs(result) <= kLargestValue)) return 0;
  value = negative ? -result : result;
  return static_cast<std::size_t>(p - first);
}

// The numbers of `rest`, all of them; the problem, or empty.
std::string_view readNumbers(std::string_view rest, Statement& statement) {
  statement.valueCount = 0;
  while (!rest.empty()) {
    if (statement.valueCount == kMaxValues) return kTooManyValues;
    const std::size_t used = scan(rest, statement.values[statement.valueCount]);
    if (used == 0 || (used < rest.size() && rest[used] != ',') || used + 1 == rest.size()) return kNotANumber;
    ++statement.valueCount;
    rest.remove_prefix(std::min(used + 1, rest.size()));
  }
  return {};
}

}  // namespace

std::size_t scanNumber(std::string_view text, double& value) { return scan(text, value); }

bool parseNumber(std::string_view text, double& value) {
  double parsed = 0;
  if (text.empty() || scanNumber(text, parsed) != text.size()) return false;
  value = parsed;
  return true;
}

bool Reader::takeLine() {
  if (held_) {
    held_ = false;
    return true;
  }
  const std::uint64_t offset = input_.offset();
  if (!quick_ || !input_.takeLine(current_, readable_, kLineLimit)) return false;
  lineOffset_ = offset;
  ++lines_;
  // The line is read eight bytes at a time, and a move's numbers up to 16
  // bytes past its end: where the input has not that many, from a copy.
  if (static_cast<std::size_t>(readable_ - current_.data()) >= current_.size() + TextInput::kSlack) return true;
  current_.copy(line_.data(), current_.size());
  std::fill_n(line_.data() + current_.size(), TextInput::kSlack, '\0');
  current_ = {line_.data(), current_.size()};
  readable_ = line_.data() + current_.size() + TextInput::kSlack;
  return true;
}

bool Reader::readLine() {
  lineSize_ = 0;
  lineTooLong_ = false;
  if (takeLine()) return true;
  lineOffset_ = input_.offset();
  std::size_t got = input_.readLine(line_.data(), kLineLimit);
  if (got == 0) return false;
  ++lines_;
  lineSize_ = got;
  // The rest of a line longer than the buffer is read and dropped.
  while (line_[lineSize_ - 1] != '\n' && lineSize_ == kLineLimit) {
    lineTooLong_ = true;
    std::array<char, 256> rest;
    got = input_.readLine(rest.data(), rest.size() - 1);
    if (got == 0 || rest[got - 1] == '\n') break;
  }
  if (line_[lineSize_ - 1] == '\n') --lineSize_;
  current_ = {line_.data(), lineSize_};
  readable_ = nullptr;
  return true;
}

bool Reader::readMove(std::string_view line, std::array<double, 3>& values) const {
  constexpr std::string_view kMove = "GOTO/";
  if (!line.starts_with(kMove) || readable_ == nullptr || readable_ < line.data() + line.size() + TextInput::kSlack) {
    return false;
  }
  return readMoveNumbers(line.substr(kMove.size()), values);
}

bool Reader::nextMove(std::uint64_t& line, std::array<double, 3>& values) {
  if (held_ || !takeLine()) return false;
  if (readMove(current_, values)) {
    line = lines_;
    return true;
  }
  held_ = true;  // for next()
  return false;
}

bool Reader::next(Statement& statement) {
  statementSize_ = 0;
  rawSize_ = 0;
  bool tooLong = false;
  bool continued = false;
  bool comment = false;
  std::uint64_t first = 0;
  std::uint64_t firstOffset = 0;
  while (true) {
    if (!readLine()) {
      if (!continued) return false;
      break;  // a continuation at the end of the file ends the statement
    }
    if (!continued) {
      first = lines_;
      firstOffset = offsetBefore_ + lineOffset_;
    }
    if (lineTooLong_) {
      clear(statement);
      statement.line = lines_;
      statement.offset = offsetBefore_ + lineOffset_;
      statement.problem = kLineTooLong;
      return true;
    }
    std::string_view line = current_;
    std::array<double, 3> move;
    if (!continued && quick_ && readMove(line, move)) {
      clear(statement);
      statement.word = Word::Goto;
      statement.line = lines_;
      statement.offset = offsetBefore_ + lineOffset_;
      statement.major = line.substr(0, 4);
      statement.written = line;
      std::copy(move.begin(), move.end(), statement.values.begin());
      statement.valueCount = 3;
      return true;
    }
    if (!continued && !hasBlankOrDollar(line)) {
      // Most lines: one statement as it stands.
      if (line.empty()) continue;
      compact_ = line;
      raw_ = line;
      break;
    }
    const std::size_t mark = line.find("$$");
    if (mark != std::string_view::npos) {
      comment = true;
      line = line.substr(0, mark);
    }
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    continued = !line.empty() && line.back() == '$';
    if (continued) line.remove_suffix(1);
    if (rawSize_ + line.size() > kStatementChars) {
      tooLong = true;
    } else {
      line.copy(joined_.data() + rawSize_, line.size());
      rawSize_ += line.size();
      raw_ = {joined_.data(), rawSize_};
      for (const char c : line) {
        if (!isBlank(c)) statement_[statementSize_++] = c;
      }
    }
    compact_ = {statement_.data(), statementSize_};
    if (continued) continue;
    if (statementSize_ == 0 && !tooLong) {
      if (!comment) continue;  // a blank line is no statement
      clear(statement);
      statement.word = Word::Comment;
      statement.line = first;
      statement.offset = firstOffset;
      return true;
    }
    break;
  }
  clear(statement);
  statement.line = first;
  statement.offset = firstOffset;
  statement.written = raw_;
  if (tooLong) {
    statement.problem = kStatementTooLong;
    return true;
  }
  interpret(statement);
  return true;
}

void Reader::interpret(Statement& statement) {
  constexpr std::string_view kMove = "GOTO/";  // most statements of a file
  const std::string_view compact = compact_;
  std::string_view major;
  std::string_view rest;
  if (compact.starts_with(kMove)) {
    major = compact.substr(0, kMove.size() - 1);
    rest = compact.substr(kMove.size());
    statement.word = Word::Goto;
  } else {
    const std::size_t slash = compact.find('/');
    major = compact.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : compact.substr(slash + 1);
    if (!isMajorWord(major)) {
      statement.problem = kNoMajorWord;
      return;
    }
    statement.word = Word::Other;
    for (const MajorWord& known : kMajorWords) {
      if (known.compact == major) statement.word = known.word;
    }
  }
  statement.major = major;
  std::string_view problem;
  switch (statement.word) {
    case Word::ToolPath: {
      statement.text = raw_.substr(raw_.find('/') + 1);
      while (!statement.text.empty() && isBlank(statement.text.front())) statement.text.remove_prefix(1);
      break;
    }
    case Word::From:
    case Word::Goto:
      problem = readNumbers(rest, statement);
      if (problem.empty() && statement.valueCount != 3 && statement.valueCount != 6) problem = kPointValues;
      break;
    case Word::Circle:
      problem = readNumbers(rest, statement);
      if (problem.empty() && statement.valueCount < 7) problem = kCircleValues;
      break;
    case Word::Feed:
      statement.valueCount = 0;
      if (parseNumber(nextValue(rest), statement.values[0])) {
        statement.valueCount = 1;
      } else {
        problem = kNoFeed;
      }
      break;
    case Word::ToolData:
      statement.kind = nextValue(rest);
      if (!isMajorWord(statement.kind)) {
        problem = kNoToolKind;
      } else {
        problem = readNumbers(rest, statement);
      }
      break;
    default:
      break;
  }
  if (!problem.empty()) {
    statement.word = Word::Unreadable;
    statement.problem = problem;
  }
}

}  // namespace ranvek::view
