// The block reader: what one line of the control program says and does to
// the modal state, given the blocks before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "decode/block_reader.h"
#include "decode/scan_word.h"
#include "tests/unit/sanitized.h"
#include "text/numbers.h"

namespace ranvek {
namespace {

constexpr SinglePoint kApproach{7.0f, 8.0f, 9.0f};

// The fields a block leaves for the dispatcher and for the next block.  The
// defaults are those of a block without any word at the start of a run.
struct Expected {
  double x = kApproach.x, y = kApproach.y, z = kApproach.z;
  int missingX = 1, missingY = 1, missingZ = 1;
  float feedRate = 0;
  int feedPending = 0;
  int motionMode = Linear;
  int plane = XYPlane;
  int dwellCode = 0;
  int g58Seen = 0;
  int rapidOrAbsolute = 0;
  int toolWord = 0;
  int toolNumber = 0;
  double centreI = 0, centreJ = 0, centreK = 0;
};

struct BlockRow {
  std::vector<std::string> before;  // blocks read first, in order
  std::string line;
  Expected want;
};

// The reader's state at the start of a run, fed one line at a time.
struct BlockFixture {
  void read(const std::string& line) {
    ASSERT_LE(line.size(), kLineChars);
    std::copy(line.begin(), line.end(), buffer.begin());
    buffer[line.size()] = '\0';
    readBlock(buffer.data(), kApproach, modal, block);
  }

  std::array<char, kLineBuffer> buffer{};
  Modal modal{.position = widen(kApproach)};
  Block block;
};

const std::string kCyrillicT5 = "\x92" "5";

const BlockRow kRows[] = {
    // Words and their absence.
    {{}, "\n", {}},
    {{}, "(chistovoj prohod)\n", {}},
    {{}, "S500 M3 N10\n", {}},
    {{}, "x10 y20\n", {}},
    {{}, "G1 X10 Y20 F300\n", {.x = 10, .y = 20, .missingX = 0, .missingY = 0, .feedRate = 300, .feedPending = 1}},
    {{}, "N10 G1 X1 Y2 Z3 I4 J5 K6 F7\n",
     {.x = 1, .y = 2, .z = 3, .missingX = 0, .missingY = 0, .missingZ = 0, .feedRate = 7, .feedPending = 1,
      .centreI = 4, .centreJ = 5, .centreK = 6}},
    {{"X1 Y2 Z3\n"}, "Z-4.5\n", {.x = 1, .y = 2, .z = -4.5, .missingZ = 0}},
    // More significant digits than single precision holds.
    {{}, "X1234.56789\n", {.x = 1234.56789f, .missingX = 0}},
    {{}, "X1.00000005960464478\n", {.x = 0x1.000002p0f, .missingX = 0}},
    // Runs longer than the buffer keep their leading number.
    {{}, "X10" + std::string(40, ' ') + "Y5\n", {.x = 10, .y = 5, .missingX = 0, .missingY = 0}},
    {{}, "X1234567890123456789012345\n", {.x = 1234567890123456789.0f, .missingX = 0}},
    {{}, "F300" + std::string(40, ' ') + "\n", {.feedRate = 300, .feedPending = 1}},
    // An X right before the line feed counts, with no number: the cleared
    // word gives 0, not the X of the block before.
    {{"X10\n"}, "Y1 X\n", {.x = 0, .y = 1, .missingX = 0, .missingY = 0}},
    {{}, "(XY) X10\n", {.x = 0, .missingX = 0}},
    {{}, "F.\n", {.feedRate = 0, .feedPending = 1}},
    {{}, "F250.5\n", {.feedRate = 250.5f, .feedPending = 1}},

    // The G walk.
    {{"G2\n"}, "G01\n", {.motionMode = Linear}},
    {{}, "G00\n", {.rapidOrAbsolute = 2}},
    {{}, "G90\n", {.rapidOrAbsolute = 2}},
    {{"G2\n"}, "G0\n", {.motionMode = ClockwiseArc, .rapidOrAbsolute = 2}},
    {{}, "G3\n", {.motionMode = CounterClockwiseArc}},
    {{}, "G58\n", {.g58Seen = 1}},
    {{}, "G19\n", {.plane = YZPlane}},
    {{"G18\n"}, "G91\n", {.plane = XYPlane}},
    {{"G18\n"}, "G-5\n", {.plane = XYPlane}},
    {{"G18\n"}, "X1\n", {.x = 1, .missingX = 0, .plane = XZPlane}},
    {{"G2\n"}, "G1 G18\n", {.motionMode = Linear, .plane = XZPlane}},
    {{}, "G18 G40\n", {.plane = XYPlane}},
    {{"G2\n"}, "G1.5\n", {.motionMode = Linear}},
    {{"G2\n"}, "N5 G01X0\n", {.x = 0, .missingX = 0, .motionMode = Linear}},
    {{}, "(G2 ARC)\n", {.motionMode = ClockwiseArc}},
    {{}, "(GOTO) X5\n", {.x = 5, .missingX = 0, .rapidOrAbsolute = 2}},
    {{}, "X5 G\n", {.x = 5, .missingX = 0, .rapidOrAbsolute = 2}},
    {{"G2\n"}, "G1 GA\n", {.motionMode = Linear}},
    {{"G18\n"}, "G19 G-\n", {.plane = YZPlane}},
    {{"G18\n"}, "G3 G99999999999\n", {.motionMode = CounterClockwiseArc, .plane = XZPlane}},
    {{"G18\n"}, "G99999999999\n", {.plane = XZPlane, .rapidOrAbsolute = 2}},
    {{}, "G\t1\n", {}},
    {{}, "Gx\n", {}},
    {{}, "X5 G", {.x = 5, .missingX = 0}},
    // G4: the X word is the dwell time; Y and Z stay.
    {{"X100\n"}, "G4 X2.5\n", {.x = 100, .missingX = 0, .dwellCode = 4}},
    {{"X100\n"}, "X2.5 Y3 G4\n", {.x = 100, .y = 3, .missingX = 0, .missingY = 0, .dwellCode = 4}},

    // Centre words are modal; an absent word leaves the centre alone.
    {{"I5 J2\n"}, "G2 X10 Y5\n",
     {.x = 10, .y = 5, .missingX = 0, .missingY = 0, .motionMode = ClockwiseArc, .centreI = 5, .centreJ = 2}},
    {{"I5\n"}, "I- \n", {.centreI = 5}},
    {{"I5\n", "X1\n"}, "I- \n", {.x = 1, .centreI = 0}},
    {{}, "K-2.5\n", {.centreK = -2.5}},

    // Tool words.
    {{}, "T7\n", {.toolWord = 7, .toolNumber = 7}},
    {{}, "T8\n", {.toolWord = 8, .toolNumber = 8}},
    {{}, "T12\n", {.toolWord = 12, .toolNumber = 12}},
    {{}, "T07\n", {.toolWord = 7, .toolNumber = 7}},
    {{}, "T010\n", {.toolWord = 8, .toolNumber = 8}},
    {{"T3\n"}, "T08\n", {.toolWord = 0, .toolNumber = 0}},
    {{"T3\n"}, "T09\n", {.toolWord = 0, .toolNumber = 0}},
    {{"T3\n"}, "X1\n", {.x = 1, .missingX = 0, .toolNumber = 3}},
    {{"T3\n"}, "T99999999999\n", {.toolWord = 0, .toolNumber = 0}},
    {{}, kCyrillicT5 + "\n", {.toolWord = 5, .toolNumber = 5}},
    {{}, kCyrillicT5 + " T7\n", {.toolWord = 7, .toolNumber = 7}},
    {{}, "T7 " + kCyrillicT5 + "\n", {.toolWord = 7, .toolNumber = 7}},
    // The block after a non-zero tool word starts from the approach point.
    {{"X1 Y2 Z3\n", "T5\n"}, "X4\n", {.x = 4, .missingX = 0, .toolNumber = 5}},
    {{"X1 Y2 Z3\n", kCyrillicT5 + "\n"}, "\n", {.toolNumber = 5}},
    {{"X1 Y2 Z3\n", "T5\n"}, "G4 X2.5\n", {.missingX = 0, .dwellCode = 4, .toolNumber = 5}},
    {{"X1 Y2 Z3\n", "T5 X6\n"}, "Y4\n", {.y = 4, .missingY = 0, .toolNumber = 5}},
    {{"T5\n", "X1 Y2 Z3\n"}, "X4\n", {.x = 4, .y = 2, .z = 3, .missingX = 0, .toolNumber = 5}},
    // A tool word of 0 brings no restart.
    {{"X1 Y2 Z3\n", "T0\n"}, "Y4\n", {.x = 1, .y = 4, .z = 3, .missingY = 0}},
    {{"X1 Y2 Z3\n", "T08\n"}, "Y4\n", {.x = 1, .y = 4, .z = 3, .missingY = 0}},
};

TEST(BlockReader, EdgeCases) {
  for (const BlockRow& row : kRows) {
    BlockFixture fresh;
    SCOPED_TRACE(testing::Message() << "line " << testing::PrintToString(row.line) << " after "
                                    << testing::PrintToString(row.before));
    for (const std::string& line : row.before) fresh.read(line);
    fresh.read(row.line);
    const Expected& w = row.want;
    const Modal& m = fresh.modal;
    const Block& b = fresh.block;
    EXPECT_EQ(m.position.x, w.x);
    EXPECT_EQ(m.position.y, w.y);
    EXPECT_EQ(m.position.z, w.z);
    EXPECT_EQ(b.missingX, w.missingX);
    EXPECT_EQ(b.missingY, w.missingY);
    EXPECT_EQ(b.missingZ, w.missingZ);
    EXPECT_EQ(b.feedRate, w.feedRate);
    EXPECT_EQ(b.feedPending, w.feedPending);
    EXPECT_EQ(m.motionMode, w.motionMode);
    EXPECT_EQ(m.plane, w.plane);
    EXPECT_EQ(b.dwellCode, w.dwellCode);
    EXPECT_EQ(b.g58Seen, w.g58Seen);
    EXPECT_EQ(b.rapidOrAbsolute, w.rapidOrAbsolute);
    EXPECT_EQ(m.toolWord, w.toolWord);
    EXPECT_EQ(m.toolNumber, w.toolNumber);
    EXPECT_EQ(m.centreI, w.centreI);
    EXPECT_EQ(m.centreJ, w.centreJ);
    EXPECT_EQ(m.centreK, w.centreK);
  }
}


// The block reader as the plain reading does it, word by word: scanWord
// into a buffer of the reader's size for each letter, the full conversions,
// and the G walk that consumes the line in place.
void plainReadBlock(Modal& m, Block& b, char* line) {
  b = Block{};
  if (m.toolWord != 0) m.position = widen(kApproach);
  b.savedX = m.position.x;
  std::array<char, 20> axis;
  std::array<char, 12> text;
  const auto view = [](const auto& buffer, int n) { return std::string_view(buffer.data(), static_cast<std::size_t>(n)); };
  const auto readAxis = [&](char letter, float& word, double& target, int& missing) {
    if (const int n = scanWord(line, letter, axis); n > 0) {
      convertFloat(view(axis, n), word);
      target = word;
    } else {
      missing = 1;
    }
  };
  readAxis('X', b.xWord, m.position.x, b.missingX);
  readAxis('Y', b.yWord, m.position.y, b.missingY);
  readAxis('Z', b.zWord, m.position.z, b.missingZ);
  const auto readCentre = [&](char letter, float& word, double& centre) {
    if (const int n = scanWord(line, letter, axis); n > 0) {
      convertFloat(view(axis, n), word);
      centre = word;
    } else {
      word = 0;
    }
  };
  readCentre('I', m.iWord, m.centreI);
  readCentre('J', m.jWord, m.centreJ);
  readCentre('K', m.kWord, m.centreK);
  if (const int n = scanWord(line, kCyrillicTe, text); n > 0) {
    convertInteger(view(text, n), m.toolWord);
    m.toolNumber = m.toolWord;
  } else {
    m.toolWord = 0;
  }
  if (const int n = scanWord(line, 'T', text); n > 0) {
    convertInteger(view(text, n), m.toolWord);
    m.toolNumber = m.toolWord;
  }
  if (const int n = scanWord(line, 'F', text); n > 0) {
    convertFloat(view(text, n), b.feedRate);
    b.feedPending = 1;
  }
  char* anchor = std::strchr(line, 'G');
  if (anchor == nullptr) return;
  do {
    if (const int n = scanWord(line, 'G', text); n > 0) {
      convertDecimal(view(text, n), b.lastGCode);
      switch (b.lastGCode) {
        case 0: case 90: b.rapidOrAbsolute = 2; break;
        case 1: case 2: case 3: m.motionMode = b.lastGCode; break;
        case 4: b.dwellCode = 4; m.position.x = b.savedX; break;
        case 18: case 19: m.plane = b.lastGCode; break;
        case 58: b.g58Seen = 1; break;
        default: m.plane = XYPlane; break;
      }
    }
    if (char* next = std::strchr(anchor, 'G'); next != nullptr) {
      std::memmove(anchor, next + 1, std::strlen(next + 1) + 1);
    } else {
      *anchor = '\0';
    }
  } while (*anchor != '\0');
}

// A line of words as posts write them and of everything else a line can
// hold: long runs of digits and blanks, signs and points in odd places,
// comments, lower-case letters, tabs, CR, bytes from 0x80 up.
std::string randomLine(std::mt19937_64& random) {
  static constexpr std::string_view kLetters = "XYZIJKTFGGGNMS\x92xg(";
  static constexpr std::string_view kNumberBytes = "0123456789012345678901234567890123456789 .-+";
  static constexpr std::string_view kOther = " \t\r)\xa0\xe2,;:=";
  std::string line;
  const auto limit = static_cast<std::size_t>(random() % 98);
  while (line.size() < limit) {
    const auto pick = random() % 14;
    if (pick < 4) {
      // A word with a well-formed number of any length, around the buffers' limits.
      line += kLetters[random() % kLetters.size()];
      if (random() % 3 == 0) line += random() % 2 == 0 ? '-' : '+';
      // Zeros, then a few digits: long texts whose value a float still holds.
      const auto digits = [&] {
        line.append(random() % 12, '0');
        for (auto n = random() % 7; n > 0; --n) line += static_cast<char>('0' + random() % 10);
      };
      digits();
      if (random() % 2 == 0) line += '.';
      digits();
    } else if (pick < 8) {
      line += kLetters[random() % kLetters.size()];
    } else if (pick < 13) {
      for (auto n = random() % (random() % 4 == 0 ? 25 : 9); n > 0; --n) line += kNumberBytes[random() % kNumberBytes.size()];
    } else {
      line += kOther[random() % kOther.size()];
    }
  }
  line.resize(std::min<std::size_t>(line.size(), kLineChars - 1));
  if (random() % 8 != 0) line += '\n';
  return line;
}

// The one-pass reader against the plain reading, field by field, over
// random programs: every fast path falls back where it must.
TEST(BlockReader, AgreesWithThePlainReading) {
  std::mt19937_64 random(20261212);
  const int programs = kSanitizedBuild ? 100 : 400;
  for (int program = 0; program < programs; ++program) {
    BlockFixture fast;
    BlockFixture plain;
    for (int block = 0; block < 250; ++block) {
      const std::string line = randomLine(random);
      SCOPED_TRACE(testing::Message() << "program " << program << ", line " << testing::PrintToString(line));
      fast.read(line);
      std::copy(line.begin(), line.end(), plain.buffer.begin());
      plain.buffer[line.size()] = '\0';
      plainReadBlock(plain.modal, plain.block, plain.buffer.data());
      const Modal& fm = fast.modal;
      const Modal& pm = plain.modal;
      const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
      ASSERT_TRUE(same(fm.position.x, pm.position.x) && same(fm.position.y, pm.position.y) &&
                  same(fm.position.z, pm.position.z));
      ASSERT_TRUE(same(fm.centreI, pm.centreI) && same(fm.centreJ, pm.centreJ) && same(fm.centreK, pm.centreK));
      ASSERT_TRUE(same(fast.block.savedX, plain.block.savedX));
      const auto words = [](const BlockFixture& r) {
        const Block& b = r.block;
        return std::array{b.xWord, b.yWord, b.zWord, r.modal.iWord, r.modal.jWord, r.modal.kWord, b.feedRate};
      };
      const auto flags = [](const BlockFixture& r) {
        const Modal& m = r.modal;
        const Block& b = r.block;
        return std::array{b.missingX, b.missingY, b.missingZ, b.dwellCode, m.motionMode, b.feedPending, b.g58Seen,
                          m.toolWord, m.toolNumber, m.plane, b.rapidOrAbsolute, b.lastGCode};
      };
      ASSERT_EQ(words(fast), words(plain));
      ASSERT_EQ(flags(fast), flags(plain));
    }
  }
}

}  // namespace
}  // namespace ranvek
