#include "decode/numbers.h"

#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace ranvek {
namespace {

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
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
// the value the full conversion gives.
constexpr std::uint32_t kExactFloatDigits = 1u << 24;
constexpr std::array<float, 11> kExactPowersOfTen = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                                     1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
// Digits that a 64-bit number holds whatever they are.
constexpr std::size_t kMaxTakenDigits = 19;
// Texts shorter than this try the short path.
constexpr std::size_t kShortTextRoom = 32;
// Digits that an int holds whatever they are.
constexpr std::size_t kMaxIntDigits = 9;

// -magnitude when negative (magnitude is never below zero), without a branch.
float withSign(float magnitude, bool negative) {
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(magnitude) | static_cast<std::uint32_t>(negative) << 31);
}

constexpr std::uint64_t kEachByte = 0x0101010101010101ull;
constexpr std::uint64_t kPointValue = '.' ^ '0';

// The value of eight digit values (0 to 9) in the bytes of one number, the
// first byte the most significant digit: pairs, then fours, then all eight,
// each step one multiplication that adds a lane times its scale to the next.
std::uint64_t eightDigitValue(std::uint64_t values) {
  values = values * (10 << 8 | 1) >> 8;
  values = (values & 0x00FF00FF00FF00FFull) * (100 << 16 | 1) >> 16;
  return (values & 0x0000FFFF0000FFFFull) * (10000ull << 32 | 1) >> 32;
}

// The digits of a number and where they end.
struct Digits {
  std::uint64_t value = 0;  // modulo 2^64: the counts refuse what wraps around
  std::size_t whole = 0;
  std::size_t fraction = 0;
  std::size_t length = 0;  // of the digits and the point
};

// Digits, then an optional point and digits, one at a time.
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

// The same from one read of eight bytes, where the number ends within them
// (the usual word: "131.934", "-3.574"); others one at a time.
Digits takeDigits(const char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    const std::uint64_t values = bytes ^ (kEachByte * '0');  // a digit's byte becomes 0 to 9
    // The top bit of every byte whose value is 10 or more (no carry between bytes).
    const std::uint64_t notDigit = (((values & kEachByte * 0x7F) + kEachByte * (0x80 - 10)) | values) & kEachByte * 0x80;
    if (notDigit != 0) {
      Digits d;
      d.whole = static_cast<std::size_t>(std::countr_zero(notDigit)) / 8;
      std::uint64_t packed = values;
      d.length = d.whole;
      if ((values >> (8 * d.whole) & 0xFF) == kPointValue) {
        const std::uint64_t afterPoint = notDigit & (notDigit - 1);
        if (afterPoint == 0) return digitsOneByOne(p);
        d.length = static_cast<std::size_t>(std::countr_zero(afterPoint)) / 8;
        d.fraction = d.length - d.whole - 1;
        // The point taken out: the fraction's bytes move down one place.
        const std::uint64_t wholeBytes = (std::uint64_t{1} << (8 * d.whole)) - 1;
        packed = (values & wholeBytes) | (values >> 8 & ~wholeBytes);
      }
      // The digits' bytes at the top, zeros (leading zero digits) below them.
      const std::size_t count = d.whole + d.fraction;
      if (count > 0) d.value = eightDigitValue(packed << (64 - 8 * count));
      return d;
    }
  }
  return digitsOneByOne(p);
}

}  // namespace

std::size_t shortFloat(const char* text, std::size_t limit, float& value) {
  if constexpr (FLT_EVAL_METHOD != 0) return 0;  // the division must round to float once
  const bool negative = *text == '-';
  const std::size_t sign = (negative || *text == '+') ? 1 : 0;
  const Digits d = takeDigits(text + sign);
  const std::size_t length = sign + d.length;
  if (d.whole + d.fraction == 0 || d.whole + d.fraction > kMaxTakenDigits || length > limit ||
      d.value > kExactFloatDigits || d.fraction >= kExactPowersOfTen.size()) {
    return 0;
  }
  value = withSign(static_cast<float>(d.value) / kExactPowersOfTen[d.fraction], negative);
  return length;
}

std::size_t shortDecimal(const char* text, std::size_t limit, int& value) {
  int digits = 0;
  const char* p = text;
  for (; isDigit(*p) && p - text < static_cast<std::ptrdiff_t>(kMaxIntDigits); ++p) digits = digits * 10 + (*p - '0');
  const auto length = static_cast<std::size_t>(p - text);
  if (length == 0 || length > limit || isDigit(*p)) return 0;
  value = digits;
  return length;
}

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
