// The address-word scanner: which text it hands over for a letter, and that it
// never writes more than the caller's buffer holds.
#include "decode/scan_word.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace ranvek {
namespace {

constexpr std::size_t kAxisBuffer = 20;   // X Y Z I J K: 19 characters
constexpr std::size_t kShortBuffer = 12;  // tool word, F, G: 11 characters
constexpr char kGuard = '#';

struct ScanRow {
  std::string_view line;
  char letter;
  std::string text;  // what the buffer holds before its terminator
  int result;
  std::size_t capacity = kAxisBuffer;
};

const std::string kBlanks40(40, ' ');
const std::string kLongRun = "X10" + kBlanks40 + "Y5\n";
const std::string kLongFeed = "F300" + kBlanks40 + "\n";
const std::string kDigits25 = "X1234567890123456789012345\n";
const std::string kExact19 = "X1234567890123456789\n";
const std::string kExact11 = "G12345678901\n";

const ScanRow kRows[] = {
    {"G1 X10.5 Y-3\n", 'X', "10.5 ", 5},
    {"G1 X10.5 Y-3\n", 'Y', "-3", 2},
    {"G1 X10.5 Y-3\n", 'G', "1 ", 2, kShortBuffer},
    {"G1 X10.5 Y-3\n", 'Z', "", 0},
    {"X10.5Y20", 'X', "10.5", 4},
    {"N5 G01X0", 'G', "01", 2, kShortBuffer},
    {"G1 Y2 X\n", 'X', "\n", 1},
    {"(XY) X10\n", 'X', "Y", 1},
    {"(FINISH) F200", 'F', "", 0, kShortBuffer},
    {"G X1", 'G', " ", 1, kShortBuffer},
    {"X\t10", 'X', "", 0},
    {"x10", 'X', "", 0},
    {"G1 X", 'X', "", 0},
    {"X\x8F" "5", 'X', "", 0},
    {"\x92" "5\n", kCyrillicTe, "5", 1, kShortBuffer},
    {"\x92" "5\n", 'T', "", 0, kShortBuffer},
    // The special case belongs to G, X, Y and Z only.
    {"IJ5\n", 'I', "", 0},
    {"I\n", 'I', "", 0},
    {"TX\n", 'T', "", 0, kShortBuffer},
    // Signs, stops and blanks are taken without judgement; a lone CR ends a run.
    {"X+-.. 1\r\n", 'X', "+-.. 1", 6},
    // Runs longer than the buffer are cut to its capacity.
    {kLongRun, 'X', "10" + std::string(17, ' '), 19},
    {kLongFeed, 'F', "300" + std::string(8, ' '), 11, kShortBuffer},
    {kDigits25, 'X', "1234567890123456789", 19},
    {kExact19, 'X', "1234567890123456789", 19},
    {kExact11, 'G', "12345678901", 11, kShortBuffer},
};

TEST(ScanWord, EdgeCases) {
  for (const ScanRow& row : kRows) {
    SCOPED_TRACE(testing::Message() << "line " << testing::PrintToString(std::string(row.line)) << " letter "
                                    << static_cast<int>(static_cast<unsigned char>(row.letter)) << " capacity "
                                    << row.capacity);
    // The line sits alone on the heap so that a read past its terminator
    // shows under the address sanitizer.
    std::vector<char> line(row.line.begin(), row.line.end());
    line.push_back('\0');
    std::array<char, 32> storage;
    storage.fill(kGuard);
    const int result = scanWord(line.data(), row.letter, std::span<char>(storage).first(row.capacity));

    EXPECT_EQ(result, row.result);
    if (row.result == 0) {
      for (char c : storage) EXPECT_EQ(c, kGuard) << "buffer touched";
      continue;
    }
    EXPECT_EQ(std::string_view(storage.data(), static_cast<std::size_t>(result)), row.text);
    EXPECT_EQ(storage[static_cast<std::size_t>(result)], '\0');
    for (std::size_t i = static_cast<std::size_t>(result) + 1; i < storage.size(); ++i) {
      EXPECT_EQ(storage[i], kGuard) << "written at " << i;
    }
  }
}

}  // namespace
}  // namespace ranvek
