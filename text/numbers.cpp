#include "text/numbers.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace ranvek {
namespace {

using short_numbers::isDigit;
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

// Texts shorter than this try the short path of "%f" first.
constexpr std::size_t kShortTextRoom = 32;

}  // namespace

namespace short_numbers {

Digits digitsOneByOne(const char* p) {
  Digits d;
  const char* const start = p;
  for (; isDigit(*p); ++p) d.value = d.value * 10 + static_cast<std::uint64_t>(*p - '0');
  d.whole = static_cast<std::size_t>(p - start);
  if (*p == '.') {
    const char* const point = ++p;
    for (; isDigit(*p); ++p) d.value = d.value * 10 + static_cast<std::uint64_t>(*p - '0');
    d.fraction = static_cast<std::size_t>(p - point);
  }
  d.length = static_cast<std::size_t>(p - start);
  return d;
}

}  // namespace short_numbers

namespace {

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
  // The short path reads a terminated text: word texts are short.
  std::array<char, kShortTextRoom + kNumberReadAhead> terminated{};
  if (text.size() < kShortTextRoom) {
    std::memcpy(terminated.data(), text.data(), text.size());
    terminated[text.size()] = '\0';
    if (shortFloat(terminated.data(), text.size(), value) > 0) return true;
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
