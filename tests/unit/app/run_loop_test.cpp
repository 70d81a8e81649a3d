// The line loop of a conversion: pieces of lines, look-ahead, the clearing of
// the per-block fields, and the trailer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "decode/block_reader.h"
#include "platform/console.h"
#include "platform/text_file.h"
#include "tests/unit/conversion.h"
#include "tests/unit/worked_example.h"

namespace ranvek {
namespace {

std::vector<std::string> piecesOf(TextInput& input) {
  std::vector<std::string> pieces;
  std::array<char, kLineChars + 2> buffer;
  for (std::size_t n; (n = input.readLine(buffer.data(), kLineChars)) > 0;) {
    EXPECT_EQ(buffer[n], '\0');
    pieces.emplace_back(buffer.data(), n);
  }
  return pieces;
}

TEST(TextInput, PiecesOfAtMost98Characters) {
  struct Row {
    std::string text;
    std::vector<std::string> pieces;
  };
  const std::string a97(97, 'a'), a98(98, 'a'), b52(52, 'b');
  const std::string a15(15, 'a'), a16(16, 'a'), a31(31, 'a'), a81(81, 'a'), a96(96, 'a');
  const Row rows[] = {
      {a98 + b52 + "\n", {a98, b52 + "\n"}},
      {a98 + "\n", {a98, "\n"}},
      {a97 + "\n", {a97 + "\n"}},
      {a97 + "\r\n", {a97 + "\n"}},  // the pair is one character
      {a98 + a98, {a98, a98}},
      {"A\r\nB\r\n", {"A\n", "B\n"}},
      {"A\rB\n", {"A\rB\n"}},  // a lone CR stays
      {"A\r\rB\r", {"A\r\rB\r"}},
      {"\r\r\n", {"\r\n"}},
      {"\n\n", {"\n", "\n"}},
      // Around the reader's steps of sixteen bytes: a pair across two of
      // them, a line feed last in one, a pair where they give way to the last bytes.
      {a15 + "\r\nB\n", {a15 + "\n", "B\n"}},
      {a16 + "\n" + a31 + "\r\n", {a16 + "\n", a31 + "\n"}},
      {a81 + "\r\n" + a96 + "\r\n", {a81 + "\n", a96 + "\n"}},
      {"X1", {"X1"}},
      {"", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(row.text));
    TextInput input{std::string_view(row.text)};
    EXPECT_EQ(piecesOf(input), row.pieces);
  }
}

// A CR LF pair split by the reader's own buffering is still one line feed.
TEST(TextInput, FileReadsLikeMemory) {
  std::string text;
  for (int line = 0; text.size() < 200000; ++line) {
    text += 'N';
    text += std::to_string(line);
    text.append(static_cast<std::size_t>(line % 150), ' ');
    text += "\r\n";
    if (line % 7 == 0) text += "\r";
  }
  for (const std::size_t at : {std::size_t{65535}, std::size_t{131071}}) {
    text.replace(at - 1, 3, "x\r\n");  // CR as the last byte of a buffer fill
  }
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  TextInput fromFile(file);
  TextInput fromMemory{std::string_view(text)};
  const std::vector<std::string> pieces = piecesOf(fromFile);
  EXPECT_EQ(pieces, piecesOf(fromMemory));
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  std::string expected;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') expected += text[i];
  }
  EXPECT_EQ(joined, expected);
  std::fclose(file);
}

using test::convert;
using test::motionOf;

TEST(RunLoop, EmptyProgramGivesTheTrailerOnly) {
  EXPECT_EQ(convert("", {.answers = ""}), test::kTrailer);
}

TEST(RunLoop, WorkedExample) {
  EXPECT_EQ(convert(test::kWorkedProgram, {.answers = test::kWorkedToolAnswers}), test::kWorkedCls);
}

TEST(RunLoop, BlocksAndTheFieldsClearedBetweenThem) {
  struct Row {
    std::string program;
    std::string motion;
  };
  // 150 characters: Z5 ends the first 98, the second piece begins with "8 Y4".
  const std::string longLine = "G1 X10" + std::string(90, 'q') + "Z58 Y4" + std::string(48, 'q') + "\n";
  const Row rows[] = {
      {longLine, "GOTO/10.0000,0.0000,5.0000\r\nGOTO/10.0000,4.0000,5.0000\r\n"},
      // One line, with and without its line feed.
      {"X1\n", "GOTO/1.0000,0.0000,100.0000\r\n"},
      {"X1", "GOTO/1.0000,0.0000,100.0000\r\n"},
      {"X1\nX2", "GOTO/1.0000,0.0000,100.0000\r\nGOTO/2.0000,0.0000,100.0000\r\n"},
      {"\n\nX1\n\n", "GOTO/1.0000,0.0000,100.0000\r\n"},
      // The feed belongs to its own block.
      {"G1 X1 Y1 Z1 F300\nX2\n", "FEDRAT/300.0000\r\nGOTO/1.0000,1.0000,1.0000\r\nGOTO/2.0000,1.0000,1.0000\r\n"},
      // Dwell, G58 and G0 at the origin hold for their own block only.
      {"G4 X5\nY1\n", "GOTO/0.0000,1.0000,100.0000\r\n"},
      {"G58 X5\nY1\n", "GOTO/5.0000,1.0000,100.0000\r\n"},
      {"G0 X0 Y0 Z0\nX0\n", "GOTO/0.0000,0.0000,0.0000\r\n"},
      // The X word of one block is not the value of an empty X in the next.
      {"X7\nY1 X\n", "GOTO/7.0000,0.0000,100.0000\r\nGOTO/0.0000,1.0000,100.0000\r\n"},
      {"Y7\nX1 Y\n", "GOTO/0.0000,7.0000,100.0000\r\nGOTO/1.0000,0.0000,100.0000\r\n"},
      {"Z7\nX1 Z\n", "GOTO/0.0000,0.0000,7.0000\r\nGOTO/1.0000,0.0000,0.0000\r\n"},
      // A missing axis of one block does not make the next one a block
      // without axis words.
      {"Y1\nX2\n", "GOTO/0.0000,1.0000,100.0000\r\nGOTO/2.0000,1.0000,100.0000\r\n"},
      {"X1\nY2\n", "GOTO/1.0000,0.0000,100.0000\r\nGOTO/1.0000,2.0000,100.0000\r\n"},
      {"X1\nZ2\n", "GOTO/1.0000,0.0000,100.0000\r\nGOTO/1.0000,0.0000,2.0000\r\n"},
      // An F word without a number is pending with the cleared value, not the
      // feed of the block before; in the first block as in every other.
      {"G1 X1 F300\nX2 F.\n",
       "FEDRAT/300.0000\r\nGOTO/1.0000,0.0000,100.0000\r\nFEDRAT/0.0000\r\nGOTO/2.0000,0.0000,100.0000\r\n"},
      {"X1 F.\n", "FEDRAT/0.0000\r\nGOTO/1.0000,0.0000,100.0000\r\n"},
      // A G without a number acts as the cleared G code, G0, not as the last
      // G of the block before (a dwell, a G58).
      {"G4 X1\nX2 G\n", "GOTO/2.0000,0.0000,100.0000\r\n"},
      {"X1 G58\nX2 G\n", "GOTO/2.0000,0.0000,100.0000\r\n"},
      // In the first block a bare G is G0: at the origin under НЕЙРОН it is skipped.
      {"X0 Y0 Z0 G\nX1\n", "GOTO/1.0000,0.0000,0.0000\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "program " << testing::PrintToString(row.program));
    EXPECT_EQ(motionOf(convert(row.program)), row.motion);
  }
}

}  // namespace
}  // namespace ranvek
