// Console answers with the meaning of "%s", "%d" and "%f", and the key wait
// when the input is no terminal.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/unit/memory_file.h"

namespace ranvek {
namespace {

// A console over fixed answers; what it writes goes nowhere.
class ConsoleOver {
 public:
  explicit ConsoleOver(std::string_view answers)
      : answers_(answers), sink_(std::fopen("/dev/null", "w")), console(answers_.file(), sink_) {}
  ~ConsoleOver() { std::fclose(sink_); }

  std::string word() {
    std::array<char, 64> text{};
    std::size_t length = 0;
    if (console.readWord(text, length) != Answer::Read) return "<end>";
    return text.data();
  }

 private:
  test::MemoryInput answers_;
  std::FILE* sink_;

 public:
  Console console;
};

TEST(Console, WhiteSpaceAndLineEndsSeparateAnswers) {
  ConsoleOver in("  12\n\n\t-7 +3 1.5 -.25\r\n7. 1e3 2.5E-1 word\n");
  int i = 0;
  float f = 0;
  EXPECT_EQ(in.console.readInt(i), Answer::Read);
  EXPECT_EQ(i, 12);
  EXPECT_EQ(in.console.readInt(i), Answer::Read);
  EXPECT_EQ(i, -7);
  EXPECT_EQ(in.console.readInt(i), Answer::Read);
  EXPECT_EQ(i, 3);
  const float floats[] = {1.5f, -0.25f, 7.0f, 1000.0f, 0.25f};
  for (const float expected : floats) {
    EXPECT_EQ(in.console.readFloat(f), Answer::Read);
    EXPECT_EQ(f, expected);
  }
  EXPECT_EQ(in.word(), "word");
  EXPECT_EQ(in.word(), "<end>");
}

// An answer that does not begin with a number consumes nothing and assigns
// nothing; the same text is offered to the next read.
TEST(Console, NotANumberConsumesNothing) {
  const std::string_view answers[] = {"abc", "-x", "+", "-", ".", "-.", "+.e5", "x12", "(5)"};
  for (const std::string_view answer : answers) {
    SCOPED_TRACE(testing::Message() << "answer " << testing::PrintToString(std::string(answer)));
    ConsoleOver in(std::string(answer) + " 5\n");
    int i = 42;
    float f = 42.0f;
    EXPECT_EQ(in.console.readInt(i), Answer::NotANumber);
    EXPECT_EQ(in.console.readFloat(f), Answer::NotANumber);
    EXPECT_EQ(in.console.readInt(i), Answer::NotANumber);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(f, 42.0f);
    EXPECT_EQ(in.word(), answer);
    EXPECT_EQ(in.console.readInt(i), Answer::Read);
    EXPECT_EQ(i, 5);
  }
}

// A number stops at the first byte that cannot continue it; the rest stays.
TEST(Console, NumberLeavesTheRestOfItsWord) {
  struct Row {
    std::string_view answers;
    bool asFloat;
    double value;
    std::string_view rest;
  };
  const Row rows[] = {
      {"12abc\n", false, 12, "abc"},
      {"1.5\n", false, 1, ".5"},
      {"-0x5\n", false, 0, "x5"},
      {"1.5.3\n", true, 1.5, ".3"},
      {"2e\n", true, 2, "e"},
      {"2e+x\n", true, 2, "e+x"},
      {"3abc,5\n", true, 3, "abc,5"},  // no decimal comma: the comma is not next to the digits
      // Exponents with and without their sign, either letter.
      {"1e+2\n", true, 100, "<end>"},
      {"1E-3\n", true, 0.001, "<end>"},
      {"-2.5e+1\n", true, -25, "<end>"},
      {"+4E+0x\n", true, 4, "x"},
      {".5E+1\n", true, 5, "<end>"},
      {"-.5e-1\n", true, -0.05, "<end>"},
      {"7e-\n", true, 7, "e-"},
      {"1e+2\n", false, 1, "e+2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "answers " << testing::PrintToString(std::string(row.answers)));
    ConsoleOver in(row.answers);
    if (row.asFloat) {
      float f = 0;
      EXPECT_EQ(in.console.readFloat(f), Answer::Read);
      EXPECT_EQ(f, static_cast<float>(row.value));
    } else {
      int i = 0;
      EXPECT_EQ(in.console.readInt(i), Answer::Read);
      EXPECT_EQ(i, static_cast<int>(row.value));
    }
    EXPECT_EQ(in.word(), row.rest);
  }
}

// A decimal comma where a number begins or goes on refuses the whole word:
// nothing is assigned, and nothing of it is left for the next question.
TEST(Console, DecimalCommaDropsTheWholeWord) {
  struct Row {
    std::string_view answer;
    bool asFloat;
  };
  const Row rows[] = {
      {"10,5", true},  {"0,5", true},  {",5", true},    {"-,5", true},    {"+,5", true},
      {".,5", true},   {"-.,5", true}, {"1.5,3", true}, {"1.,5", true},   {"1e5,2", true},
      {"10,", true},   {"1,2,3", true}, {"10,5", false}, {"1,5", false},  {",5", false},
      {"-,5", false},  {"7,", false},  {"1,2x", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "answer " << testing::PrintToString(std::string(row.answer))
                                    << (row.asFloat ? " as %f" : " as %d"));
    ConsoleOver in(std::string(row.answer) + " \t7\n");
    int i = 42;
    float f = 42.0f;
    EXPECT_EQ(row.asFloat ? in.console.readFloat(f) : in.console.readInt(i), Answer::Comma);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(f, 42.0f);
    EXPECT_EQ(in.console.readInt(i), Answer::Read);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(in.word(), "<end>");
  }
}

// A comma that ends the input, or one before a line end, takes nothing more.
TEST(Console, DecimalCommaStopsAtTheWordsEnd) {
  ConsoleOver in("5,\n6,7\n");
  float f = 42.0f;
  EXPECT_EQ(in.console.readFloat(f), Answer::Comma);
  EXPECT_EQ(in.console.readFloat(f), Answer::Comma);
  EXPECT_EQ(in.console.readFloat(f), Answer::End);
  EXPECT_EQ(f, 42.0f);
  ConsoleOver atEnd("3,5");
  int i = 42;
  EXPECT_EQ(atEnd.console.readInt(i), Answer::Comma);
  EXPECT_EQ(atEnd.console.readInt(i), Answer::End);
  EXPECT_EQ(i, 42);
}

TEST(Console, FloatIsRoundedOnceToSingle) {
  ConsoleOver in("1.00000005960464478 16777217\n");
  float f = 0;
  EXPECT_EQ(in.console.readFloat(f), Answer::Read);
  EXPECT_EQ(f, 0x1.000002p0f);
  EXPECT_EQ(in.console.readFloat(f), Answer::Read);
  EXPECT_EQ(f, 16777216.0f);
}

// Below the smallest single-precision number the nearest value is a zero.
TEST(Console, FloatTooSmallIsZero) {
  ConsoleOver in("1e-50 -1e-50 0.00000000000000000000000000000000000000000000000001 1e-45 1e-400\n");
  const float expected[] = {0.0f, -0.0f, 0.0f, 0x1p-149f, 0.0f};
  for (const float value : expected) {
    float f = 42.0f;
    EXPECT_EQ(in.console.readFloat(f), Answer::Read);
    EXPECT_EQ(f, value);
    EXPECT_EQ(std::signbit(f), std::signbit(value));
  }
}

TEST(Console, OutOfRangeIsConsumedAndAssignsNothing) {
  ConsoleOver in("99999999999 1e39 7\n");
  int i = 42;
  float f = 42.0f;
  EXPECT_EQ(in.console.readInt(i), Answer::OutOfRange);
  EXPECT_EQ(in.console.readFloat(f), Answer::OutOfRange);
  EXPECT_EQ(i, 42);
  EXPECT_EQ(f, 42.0f);
  EXPECT_EQ(in.console.readInt(i), Answer::Read);
  EXPECT_EQ(i, 7);
}

TEST(Console, EndOfInputAssignsNothing) {
  const std::string_view inputs[] = {"", " \n\n\t", "\r\n"};
  for (const std::string_view input : inputs) {
    SCOPED_TRACE(testing::Message() << "input " << testing::PrintToString(std::string(input)));
    ConsoleOver in(input);
    for (int round = 0; round < 2; ++round) {
      int i = 42;
      float f = 42.0f;
      std::array<char, 8> text;
      text.fill('#');
      std::size_t length = 42;
      EXPECT_EQ(in.console.readInt(i), Answer::End);
      EXPECT_EQ(in.console.readFloat(f), Answer::End);
      EXPECT_EQ(in.console.readWord(text, length), Answer::End);
      EXPECT_EQ(i, 42);
      EXPECT_EQ(f, 42.0f);
      EXPECT_EQ(length, 42u);
      for (const char c : text) EXPECT_EQ(c, '#');
    }
  }
}

// At a terminal the first read that meets the end of input ends the dialogue:
// its texts are dropped from then on, until the program says why it stopped.
// From a pipe the end only leaves answers unassigned.
TEST(Console, EndAtATerminalEndsTheDialogue) {
  for (const bool atTerminal : {false, true}) {
    SCOPED_TRACE(atTerminal ? "at a terminal" : "from a pipe");
    test::MemoryInput answers("7\n");
    std::FILE* shown = std::tmpfile();
    ASSERT_NE(shown, nullptr);
    Console console(answers.file(), shown);
    console.endAbandons(atTerminal);
    int value = 0;
    console.write("A");
    EXPECT_EQ(console.readInt(value), Answer::Read);
    EXPECT_FALSE(console.abandoned());
    console.write("B");
    EXPECT_EQ(console.readInt(value), Answer::End);
    EXPECT_EQ(console.abandoned(), atTerminal);
    console.write("C");
    EXPECT_EQ(console.readInt(value), Answer::End);
    console.resumeOutput();
    console.write("D");
    EXPECT_EQ(test::contentsOf(shown), atTerminal ? "ABD" : "ABCD");
    std::fclose(shown);
  }
}

TEST(Console, LongWordNeverOverrunsItsBuffer) {
  ConsoleOver in("ABCDEFGHIJKLMNOP next\n");
  std::array<char, 12> storage;
  storage.fill('#');
  std::size_t length = 0;
  EXPECT_EQ(in.console.readWord(std::span<char>(storage).first(8), length), Answer::Read);
  EXPECT_EQ(length, 16u);
  EXPECT_STREQ(storage.data(), "ABCDEFG");
  for (std::size_t i = 8; i < storage.size(); ++i) EXPECT_EQ(storage[i], '#') << "written at " << i;
  EXPECT_EQ(in.word(), "next");
}

TEST(Console, PromptIsOnTheConsoleBeforeTheRead) {
  char* written = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&written, &size);
  ASSERT_NE(out, nullptr);
  test::MemoryInput answers("5\n");
  {
    Console console(answers.file(), out);
    console.write("x=");
    EXPECT_EQ(size, 0u);  // still in the stream's buffer
    int i = 0;
    console.readInt(i);
    EXPECT_EQ(std::string(written, size), "x=");
  }
  std::fclose(out);
  std::free(written);
}

TEST(Console, KeyFromStream) {
  struct Row {
    std::string_view input;
    int key;
  };
  const Row rows[] = {
      {"\nq", 113},       {"\nqrest\n", 113}, {"rest of the answer\nq", 113}, {"\n\x1b", 27},
      {"\n\n", 13},       {"\n\r", 13},       {"\n", 13},                     {"", 13},
      {"no line end", 13}, {"\n\xA0", 0xA0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "input " << testing::PrintToString(std::string(row.input)));
    ConsoleOver in(row.input);
    EXPECT_EQ(in.console.keyFromStream(), row.key);
  }
}

// The line end that an answer leaves behind is the rest of its line.
TEST(Console, KeyAfterAnAnswer) {
  ConsoleOver in("5\nq\n");
  int i = 0;
  EXPECT_EQ(in.console.readInt(i), Answer::Read);
  EXPECT_EQ(in.console.keyFromStream(), 'q');
}

}  // namespace
}  // namespace ranvek
