// The number format of the CLS file and the statement templates.
#include "text/format.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cfloat>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include "cls/statements.h"
#include "tests/unit/sanitized.h"
#include "tests/unit/worked_example.h"

namespace ranvek {
namespace {

std::string fixed4(double value) {
  std::array<char, 400> text;
  return {text.data(), formatFixed4(text, value)};
}

std::string libraryFixed4(double value) {
  std::array<char, 400> text;
  const int n = std::snprintf(text.data(), text.size(), "%.4f", value);
  return {text.data(), static_cast<std::size_t>(n)};
}

TEST(FormatFixed4, MatchesTheCLibrary) {
  const double values[] = {
      0.0, -0.0, 1.0, -1.0, 0.5, 100.0,
      // Small magnitudes: the sign stays when the value rounds to zero.
      -0.00004, 0.00004, -0.00005, 0.00005, 0.00015, 0.00025, 1e-5, DBL_MIN,
      std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
      // Exact ties in binary: round half to even.
      0.03125, 0.09375, -0.03125, 1.03125, 1.00005, 0.99995, 9.99995,
      // Single-precision values in the thousands, widened.
      1234.5678f, -1234.5678f, 4095.9999f, 9999.9999f, 1000.0001f, 2047.0005f, 8191.0625f, 16383.123f,
      // Large magnitudes: full digits, never an exponent.
      123456789.12345, 1e15, -1e15, 1e22, 3.4028234663852886e38, DBL_MAX, -DBL_MAX,
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const double value : values) {
    SCOPED_TRACE(testing::Message() << "value " << testing::PrintToString(value));
    EXPECT_EQ(fixed4(value), libraryFixed4(value));
  }
  EXPECT_EQ(fixed4(-0.00004), "-0.0000");
  EXPECT_EQ(fixed4(1e15), "1000000000000000.0000");
  EXPECT_EQ(fixed4(1234.5678f), "1234.5677");
  EXPECT_EQ(fixed4(DBL_MAX).size(), 309u + 5u);
}

// Values of every source, against the C library: widened single-precision
// numbers of all magnitudes up to the largest, and doubles computed from them
// (full 53-bit mantissas), near ties included.
TEST(FormatFixed4, MatchesTheCLibraryOnEverySource) {
  std::mt19937_64 random(7);
  const auto check = [](double value) {
    ASSERT_EQ(fixed4(value), libraryFixed4(value)) << "value " << testing::PrintToString(value);
  };
  for (int i = 0; i < 100000; ++i) {
    const auto single = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (!std::isfinite(single)) continue;
    check(single);
    const float word = static_cast<float>(static_cast<double>(random() % 100000000) / 10000.0);
    check(word);
    check(-word);
    check(std::sqrt(static_cast<double>(word) * word + 1.0));
    check((static_cast<double>(random() % 1000000000) + 0.5) / 10000.0);  // a tie, or next to one
    check(std::bit_cast<double>(random()));
  }
}

// Every float of slices where the short path's digits are most at risk,
// against the C library: near zero (the sign of a rounded zero), around the
// ties of 1.00005, where four integer digits become five, and at the top of
// the coordinates' range.  The command number_paths_check covers every
// float in -100000..100000 the same way (docs/performance.md).
TEST(FormatFixed4, EveryFloatOfSlicesMatchesTheCLibrary) {
  const std::pair<float, float> slices[] = {
      {0.00009f, 0.00011f}, {0.99995f, 1.00015f}, {999.9f, 1100.0f}, {9990.0f, 10010.0f}, {99990.0f, 100000.0f}};
  for (const auto& [from, to] : slices) {
    SCOPED_TRACE(testing::Message() << "floats from " << from << " to " << to);
    std::uint64_t checked = 0;
    const std::uint32_t stride = kSanitizedBuild ? 7 : 1;
    for (auto bits = std::bit_cast<std::uint32_t>(from); bits <= std::bit_cast<std::uint32_t>(to); bits += stride) {
      const double value = std::bit_cast<float>(bits);
      for (const double signed_ : {value, -value}) {
        std::array<char, 64> want;
        const auto [end, error] = std::to_chars(want.data(), want.data() + want.size(), signed_,
                                                std::chars_format::fixed, 4);
        ASSERT_EQ(fixed4(signed_), std::string(want.data(), end)) << "value " << testing::PrintToString(signed_);
        ++checked;
      }
    }
    EXPECT_GT(checked, 100u);
  }
}

// Where one path hands the value over to the next (four integer digits; units
// of 10^-4 that a double sum still rounds, 2^38; that a double product holds
// exactly, 2^49; the 64-bit product of a narrow mantissa, 2^50; integers only
// from 2^52 and 2^53 on; units beyond 64 bits, about 1.8e15; beyond 2^64): the
// doubles on both sides of each, their lowest ten mantissa bits cleared as
// every widened float has them, and set, against the C library.
TEST(FormatFixed4, EveryHandoverBetweenPathsMatchesTheCLibrary) {
  const double boundaries[] = {1e4,   0x1p38, 0x1p49, 0x1p50, 0x1p52, 0x1p53, 0x1p64 / 1e4, 0x1p64,
                               1e-4, 0x1p-14, 0x1p-64, 0x1p-99, 0x1p-100};
  constexpr int kSteps = 300;
  constexpr std::uint64_t kLowBits = (std::uint64_t{1} << 10) - 1;
  for (const double boundary : boundaries) {
    SCOPED_TRACE(testing::Message() << "around " << testing::PrintToString(boundary));
    double below = boundary;
    double above = boundary;
    for (int step = 0; step < kSteps; ++step) {
      for (const double near : {below, above}) {
        const auto bits = std::bit_cast<std::uint64_t>(near);
        for (const std::uint64_t variant : {bits, bits & ~kLowBits, bits | kLowBits, (bits & ~kLowBits) | 1,
                                            (bits & ~kLowBits) | (kLowBits + 1) / 2}) {
          for (const double value : {std::bit_cast<double>(variant), -std::bit_cast<double>(variant)}) {
            ASSERT_EQ(fixed4(value), libraryFixed4(value)) << "value " << testing::PrintToString(value);
          }
        }
      }
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, HUGE_VAL);
    }
    // Ties of the fourth decimal near the boundary, where the double holds them.
    for (int k = -kSteps; k <= kSteps; ++k) {
      const double tie = std::floor(boundary) + k + 0.00005;
      ASSERT_EQ(fixed4(tie), libraryFixed4(tie)) << "value " << testing::PrintToString(tie);
    }
  }
}

// The short path takes every widened float and most sums of two; the values
// it leaves (full 53-bit mantissas, as of a square root) take the full path.
TEST(FormatFixed4, ShortPathTakesWidenedFloats) {
  std::uint64_t scaled = 0;
  EXPECT_TRUE(shortFixed4(static_cast<double>(1234.5678f), scaled));
  EXPECT_EQ(scaled, 12345677u);
  EXPECT_TRUE(shortFixed4(static_cast<double>(-0.00005f), scaled));
  EXPECT_EQ(scaled, 0u);  // below the tie: 0.0000499999987...
  EXPECT_TRUE(shortFixed4(0.03125, scaled));
  EXPECT_EQ(scaled, 312u);  // a tie, to even
  EXPECT_TRUE(shortFixed4(static_cast<double>(120.25f) + static_cast<double>(0.001f), scaled));
  EXPECT_FALSE(shortFixed4(std::sqrt(2.0), scaled));
  EXPECT_FALSE(shortFixed4(std::numeric_limits<double>::infinity(), scaled));
  EXPECT_FALSE(shortFixed4(std::numeric_limits<double>::quiet_NaN(), scaled));
  EXPECT_FALSE(shortFixed4(1e15, scaled));
}

TEST(FormatTo, CrLfTurnsEveryLineFeedIntoCrLf) {
  std::array<char, 64> out;
  const auto text = [&](LineEnd lineEnd) {
    return std::string(out.data(), formatTo(out, "A\n%s\nB%d\n\n", {"x", 7}, lineEnd));
  };
  EXPECT_EQ(text(LineEnd::CrLf), "A\r\nx\r\nB7\r\n\r\n");
  EXPECT_EQ(text(LineEnd::AsIs), "A\nx\nB7\n\n");
}

TEST(FormatTo, NeverWritesPastItsBuffer) {
  constexpr char kGuard = '#';
  for (std::size_t size = 0; size <= 40; ++size) {
    SCOPED_TRACE(testing::Message() << "buffer of " << size);
    std::array<char, 48> storage;
    storage.fill(kGuard);
    const std::size_t n = formatTo(std::span<char>(storage).first(size), kPointStatement,
                                   {kGoto, 1234.5678, -0.5, 100.0}, LineEnd::CrLf);
    EXPECT_LE(n, size);
    for (std::size_t i = size; i < storage.size(); ++i) EXPECT_EQ(storage[i], kGuard) << "written at " << i;
  }
}

std::string statement(std::string_view format, std::initializer_list<FormatArg> args = {}) {
  std::array<char, 256> out;
  return {out.data(), formatTo(out, format, args, LineEnd::CrLf)};
}

TEST(Statements, TemplatesGiveTheWorkedExample) {
  const std::string file =
      statement(kToolPath, {"DET.UP", "10", "2"}) +
      statement(kMillData, {10.0, 2.0, 50.0f, 0.0f, 0.0f}) +
      statement(kMachineSystem) + statement(kPaintPath) + statement(kPaintTool) + statement(kPaintColour) +
      statement(kPointStatement, {kFrom, 0.0f, 0.0f, 100.0f}) + statement(kSpindleOn) +
      statement(kFeedStatement, {kFedrat, 300.0f}) +
      statement(kPointStatement, {kGoto, 10.0, 20.0, 5.0}) +
      statement(kArcXYClockwise, {20.0, 20.0, 5.0, 10.0, 10.0, 2.0}) +
      statement(kArcEndMove, {20.0, 10.0, 5.0}) +
      statement(kFinalFeed) + statement(kPointStatement, {kGoto, 0.0f, 0.0f, 100.0f}) + statement(kSpindleOff) +
      statement(kToolUnload) + statement(kEndOfPath);
  EXPECT_EQ(file, test::kWorkedCls);
}

}  // namespace
}  // namespace ranvek
