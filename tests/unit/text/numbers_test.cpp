// Conversions of word texts ("%f", "%d", "%i") and of tool texts (leading
// decimal number).
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "tests/unit/sanitized.h"

namespace ranvek {
namespace {

// A text as shortFloat reads it: its terminator, then the bytes it may read
// past it, digits here, which must not count.
std::string readable(std::string_view text) {
  std::string bytes(text);
  bytes.push_back('\0');
  bytes.append(kNumberReadAhead, '7');
  return bytes;
}

template <typename T>
struct ConversionRow {
  std::string_view text;
  std::optional<T> value;  // nullopt: no number, the target keeps its value
};

template <typename T, typename Convert>
void checkConversions(std::initializer_list<ConversionRow<T>> rows, Convert convert, T untouched) {
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(std::string(row.text)));
    T value = untouched;
    const bool converted = convert(row.text, value);
    EXPECT_EQ(converted, row.value.has_value());
    const T expected = row.value.value_or(untouched);
    EXPECT_EQ(value, expected);
    if constexpr (std::is_floating_point_v<T>) {
      EXPECT_EQ(std::signbit(value), std::signbit(expected));
    }
  }
}

TEST(ConvertFloat, TakesTheLeadingNumberRoundedToSingle) {
  checkConversions<float>(
      {
          {"10.5 ", 10.5f},
          {"1.2.3", 1.2f},
          {"10 20", 10.0f},
          {"-.5", -0.5f},
          {"7.", 7.0f},
          {"+7", 7.0f},
          {"  -3\n", -3.0f},
          {"-0", -0.0f},
          {"0.1", 0.1f},
          {"2e5", 2.0f},  // no exponent in a word text
          // More significant digits than single precision holds.
          {"1234.56789", 1234.56789f},
          {"16777217", 16777216.0f},  // a tie goes to the even neighbour
          {"16777219", 16777220.0f},
          // Just above the midpoint between 1 and the next float: rounding
          // through double first would land on the midpoint and give 1.
          {"1.00000005960464478", 0x1.000002p0f},
          {"-1.00000005960464478", -0x1.000002p0f},
          // No number: the special-case texts and malformed runs.
          {"\n", std::nullopt},
          {"Y", std::nullopt},
          {"-", std::nullopt},
          {"+", std::nullopt},
          {".", std::nullopt},
          {"-.", std::nullopt},
          {"+-5", std::nullopt},
          {"- 5", std::nullopt},
          {"", std::nullopt},
      },
      convertFloat, 42.0f);
}

// Word texts as control programs hold them, against the C library's strtof:
// every length of digits and of fraction, both signs, small and large.
TEST(ConvertFloat, AgreesWithTheCLibraryOnDecimalTexts) {
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    if (random() % 8 == 0) text += ' ';
    if (random() % 3 == 0) text += random() % 2 == 0 ? '-' : '+';
    const auto wholeDigits = random() % 12;
    const auto fractionDigits = random() % 14;
    for (std::uint64_t d = 0; d < wholeDigits; ++d) text += static_cast<char>('0' + random() % 10);
    if (fractionDigits > 0 || random() % 4 == 0) text += '.';
    for (std::uint64_t d = 0; d < fractionDigits; ++d) text += static_cast<char>('0' + random() % 10);
    if (wholeDigits + fractionDigits == 0) continue;
    SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(text));
    float value = 42.0f;
    ASSERT_TRUE(convertFloat(text, value));
    const float expected = std::strtof(text.c_str(), nullptr);
    ASSERT_EQ(value, expected);
    ASSERT_EQ(std::signbit(value), std::signbit(expected));
  }
}

// The short path of "%f" on every text of 0 to 4 decimals up to 100, both
// signs, against the full conversion: where it takes a number, it takes the
// whole text and the very float.  The command number_paths_check covers
// -100000..100000 the same way (docs/performance.md).
TEST(ShortFloat, EveryShortTextOfASliceGivesTheFullConversion) {
  const std::uint64_t limit = kSanitizedBuild ? 25 : 100;
  std::uint64_t taken = 0;
  std::uint64_t scale = 1;
  for (int decimals = 0; decimals <= 4; ++decimals, scale *= 10) {
    for (std::uint64_t units = 0; units <= limit * scale; ++units) {
      std::string text = std::to_string(units / scale);
      if (decimals > 0) {
        const std::string fraction = std::to_string(scale + units % scale);  // with its leading zeros
        text.push_back('.');
        text.append(fraction, 1);
      }
      for (const std::string& signed_ : {text, "-" + text, "+" + text}) {
        const float want = std::strtof(signed_.c_str(), nullptr);
        float got = 42.0f;
        const std::size_t n = shortFloat(readable(signed_).c_str(), 19, got);
        if (n == 0) continue;
        ++taken;
        ASSERT_EQ(n, signed_.size()) << signed_;
        ASSERT_EQ(got, want) << signed_;
        ASSERT_EQ(std::signbit(got), std::signbit(want)) << signed_;
      }
    }
  }
  EXPECT_GT(taken, 3 * limit * 10000);
}

TEST(ShortFloat, DeclinesWhereItCannotBeSure) {
  const struct {
    std::string_view text;
    std::size_t limit;
    std::size_t taken;  // 0: left to the full conversion
  } rows[] = {
      {"12.5 ", 19, 4},
      {"-.5X", 19, 3},
      {"7.\n", 19, 2},
      {"1.2.3", 19, 3},
      {"16777216", 19, 8},    // 2^24: a float holds every integer up to it
      {"16777217", 19, 0},    // beyond it the division would round twice
      {"1.6777217", 19, 0},
      {"0.00000000001", 19, 0},  // eleven decimals: 10^11 is no exact float
      {"0.0000000001", 19, 12},
      {"123.456", 6, 0},      // longer than the word's text may be
      {"123.456", 7, 7},
      {" 5", 19, 0},          // white space first: the full conversion
      {"-", 19, 0},
      {".", 19, 0},
      {"+-5", 19, 0},
      {"\n", 19, 0},
      {"", 19, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(std::string(row.text)));
    const std::string text(row.text);
    float value = 42.0f;
    EXPECT_EQ(shortFloat(readable(text).c_str(), row.limit, value), row.taken);
    if (row.taken == 0) {
      EXPECT_EQ(value, 42.0f);
    }
  }
}

// Every count of whole digits and decimals around the eight bytes read at
// once: the number ending inside them, on their last byte, past them, the
// point in each place, and what follows the number being a letter, a space,
// a second point or the terminator.
TEST(ShortFloat, EveryPlaceOfThePointAndTheEnd) {
  int taken = 0;
  for (std::size_t whole = 0; whole <= 10; ++whole) {
    for (int decimals = -1; decimals <= 10; ++decimals) {  // -1: no point
      std::string number = std::string("8123456789").substr(0, whole);
      if (whole == 10) number = "0000000001";
      if (decimals >= 0) {
        number.push_back('.');
        number.append("5000000001", static_cast<std::size_t>(decimals));
      }
      for (const std::string_view sign : {"", "-", "+"}) {
        for (const std::string_view after : {"", "X1", " 5", ".5"}) {
          const std::string text = std::string(sign) + number + std::string(after);
          SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(text));
          float got = 42.0f;
          const std::size_t n = shortFloat(readable(text).c_str(), 19, got);
          if (n == 0) {
            EXPECT_EQ(got, 42.0f);
            continue;
          }
          ++taken;
          char* end = nullptr;
          const float want = std::strtof(text.c_str(), &end);
          EXPECT_EQ(n, static_cast<std::size_t>(end - text.c_str()));
          EXPECT_EQ(got, want);
          EXPECT_EQ(std::signbit(got), std::signbit(want));
        }
      }
    }
  }
  EXPECT_EQ(taken, 612);  // the numbers whose digits a float holds, with each sign and ending
}

TEST(ShortDecimal, OneToNineDigits) {
  const struct {
    std::string_view text;
    std::size_t taken;
    int value;
  } rows[] = {
      {"1 ", 1, 1}, {"01X", 2, 1}, {"90", 2, 90}, {"17.5", 2, 17}, {"123456789", 9, 123456789},
      {"1234567890", 0, 0},  // ten digits: the full conversion decides the range
      {"-1", 0, 0}, {" 1", 0, 0}, {"X", 0, 0}, {"", 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(std::string(row.text)));
    const std::string text(row.text);
    int value = 0;
    EXPECT_EQ(shortDecimal(text.c_str(), 11, value), row.taken);
    EXPECT_EQ(value, row.value);
  }
}

TEST(ConvertDecimal, TakesDecimalDigits) {
  checkConversions<int>(
      {
          {"01", 1},
          {"90", 90},
          {"1.5", 1},
          {"1 8", 1},
          {" 2 ", 2},
          {"-1", -1},
          {"+17", 17},
          {"2147483647", INT_MAX},
          {"-2147483648", INT_MIN},
          // Outside the int range: no number.
          {"2147483648", std::nullopt},
          {"-2147483649", std::nullopt},
          {"99999999999", std::nullopt},
          {"99999999999999999999999", std::nullopt},
          {"\n", std::nullopt},
          {"O", std::nullopt},
          {"-", std::nullopt},
          {"+-5", std::nullopt},
          {"- 5", std::nullopt},
          {".5", std::nullopt},
          {"", std::nullopt},
      },
      convertDecimal, 42);
}

TEST(ConvertInteger, LeadingZeroMeansOctal) {
  checkConversions<int>(
      {
          {"08", 0},
          {"09", 0},
          {"010", 8},
          {"07", 7},
          {"0", 0},
          {"8", 8},
          {"12", 12},
          {"5 ", 5},
          {" 012", 10},
          {"+08", 0},
          {"-5", -5},
          {"-010", -8},
          {"017777777777", INT_MAX},
          {"-020000000000", INT_MIN},
          // Outside the int range: no number.
          {"020000000000", std::nullopt},
          {"2147483648", std::nullopt},
          {"99999999999", std::nullopt},
          {".5", std::nullopt},
          {"-", std::nullopt},
          {"", std::nullopt},
      },
      convertInteger, 42);
}

struct LeadingRow {
  std::string_view text;
  Leading kind;
  double value;  // what textToDouble gives, unless the number is out of range
};

TEST(LeadingNumber, DecimalNumberAtTheStartOfAToolText) {
  const LeadingRow rows[] = {
      {"10", Leading::Number, 10.0},
      {"10.0", Leading::Number, 10.0},
      {"0.1", Leading::Number, 0.1},  // double precision, not single
      {"1.0000000000000002", Leading::Number, 1.0000000000000002},
      {"  -2.5", Leading::Number, -2.5},
      {"+.5", Leading::Number, 0.5},
      {"2.", Leading::Number, 2.0},
      {"1e3", Leading::Number, 1000.0},
      {"1.5E-3", Leading::Number, 1.5e-3},
      {"3e", Leading::Number, 3.0},
      {"3e+", Leading::Number, 3.0},
      {"1.5abc", Leading::Number, 1.5},
      {"0x10", Leading::Number, 0.0},  // decimal only: the x ends the number
      {"d10", Leading::None, 0.0},
      {"inf", Leading::None, 0.0},
      {"INFINITY", Leading::None, 0.0},
      {"nan", Leading::None, 0.0},
      {"-nan", Leading::None, 0.0},
      {".", Leading::None, 0.0},
      {"-", Leading::None, 0.0},
      {"- 5", Leading::None, 0.0},
      {"", Leading::None, 0.0},
      // Too small for a double: the nearest double, a zero, as the C
      // conversion gives; too large: out of range.
      {"1e-400", Leading::Number, 0.0},
      {"-1e-400", Leading::Number, -0.0},
      {"1e400", Leading::OutOfRange, 0.0},
      {"-1e400", Leading::OutOfRange, 0.0},
  };
  for (const LeadingRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(std::string(row.text)));
    double value = 42.0;
    EXPECT_EQ(leadingNumber(row.text, value), row.kind);
    if (row.kind == Leading::Number) {
      EXPECT_EQ(value, row.value);
      EXPECT_EQ(std::signbit(value), std::signbit(row.value));
    }
    if (row.kind != Leading::OutOfRange) {
      EXPECT_EQ(textToDouble(row.text), row.value);
    }
  }
}

}  // namespace
}  // namespace ranvek
