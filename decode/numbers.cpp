#include "decode/numbers.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace ranvek {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view skipSpace(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  return text;
}

struct Signed {
  bool negative = false;
  std::string_view rest;
};

Signed takeSign(std::string_view text) {
  text = skipSpace(text);
  const bool negative = !text.empty() && text.front() == '-';
  if (negative || (!text.empty() && text.front() == '+')) text.remove_prefix(1);
  return {negative, text};
}

// Digits, or a full stop followed by a digit: the start of a decimal number.
bool startsNumber(std::string_view text) {
  return !text.empty() && (isDigit(text[0]) || (text[0] == '.' && text.size() > 1 && isDigit(text[1])));
}

// Whether a number that its type cannot hold is too small rather than too
// large: below 1, or with a negative exponent where not even a double holds it
// (exact for texts whose digits alone stay within the range of a double).
bool belowOne(std::string_view number, std::chars_format format) {
  double wide = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), wide, format);
  if (error == std::errc{}) return wide < 1;
  const auto exponent = number.find_first_of("eE");
  return exponent != std::string_view::npos && exponent + 1 < number.size() && number[exponent + 1] == '-';
}

template <typename Real>
Leading convertReal(std::string_view text, Real& value, std::chars_format format) {
  const auto [negative, rest] = takeSign(text);
  if (!startsNumber(rest)) return Leading::None;
  Real magnitude{};
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude, format);
  if (error != std::errc{}) {
    // Too small for the type: the nearest value is a zero, as in the C library.
    if (!belowOne({rest.data(), static_cast<std::size_t>(end - rest.data())}, format)) return Leading::OutOfRange;
    magnitude = 0;
  }
  value = negative ? -magnitude : magnitude;
  return Leading::Number;
}

// Digits that a float holds exactly (at most 2^24) divided by a power of ten
// that a float holds exactly (up to 10^10) is one correctly rounded division:
// the value the full conversion gives.  False where that does not hold; the
// full conversion then decides.
constexpr std::uint32_t kExactFloatDigits = 1u << 24;
constexpr std::array<float, 11> kExactPowersOfTen = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                                     1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

bool shortFloat(std::string_view number, float& magnitude) {
  if constexpr (FLT_EVAL_METHOD != 0) return false;  // the division must round to float once
  std::uint32_t digits = 0;
  std::size_t i = 0;
  const auto take = [&] {
    digits = digits * 10 + static_cast<std::uint32_t>(number[i++] - '0');
    return digits <= kExactFloatDigits;
  };
  while (i < number.size() && isDigit(number[i])) {
    if (!take()) return false;
  }
  std::size_t fraction = 0;
  if (i < number.size() && number[i] == '.') {
    ++i;
    for (; i < number.size() && isDigit(number[i]); ++fraction) {
      if (!take()) return false;
    }
  }
  if (fraction >= kExactPowersOfTen.size()) return false;
  magnitude = static_cast<float>(digits) / kExactPowersOfTen[fraction];
  return true;
}

bool convertBase(std::string_view text, int base, int& value) {
  const auto [negative, rest] = takeSign(text);
  if (rest.empty() || !isDigit(rest[0])) return false;
  unsigned long long magnitude = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude, base);
  if (error != std::errc{} || end == rest.data()) return false;
  constexpr auto limit = static_cast<unsigned long long>(std::numeric_limits<int>::max());
  if (magnitude > limit + (negative ? 1 : 0)) return false;
  const long long signedValue = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  value = static_cast<int>(signedValue);
  return true;
}

}  // namespace

bool convertFloat(std::string_view text, float& value) {
  const auto [negative, rest] = takeSign(text);
  float magnitude = 0;
  if (startsNumber(rest) && shortFloat(rest, magnitude)) {
    value = negative ? -magnitude : magnitude;
    return true;
  }
  return convertReal(text, value, std::chars_format::fixed) == Leading::Number;
}

bool convertDecimal(std::string_view text, int& value) { return convertBase(text, 10, value); }

bool convertInteger(std::string_view text, int& value) {
  const auto [negative, rest] = takeSign(text);
  const int base = !rest.empty() && rest[0] == '0' ? 8 : 10;
  return convertBase(text, base, value);
}

Leading leadingNumber(std::string_view text, double& value) {
  return convertReal(text, value, std::chars_format::general);
}

Leading leadingNumber(std::string_view text, float& value) {
  return convertReal(text, value, std::chars_format::general);
}

double textToDouble(std::string_view text) {
  double value = 0;
  return leadingNumber(text, value) == Leading::Number ? value : 0.0;
}

}  // namespace ranvek
