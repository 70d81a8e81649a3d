// The short paths of "%f" and "%d", inline: the block reader takes nearly
// every number of a line through them.
#pragma once

#include <array>
#include <bit>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ranvek {

// Bytes past a text's terminator that shortFloat may read: it reads a word's
// digits eight bytes at a time.
inline constexpr std::size_t kNumberReadAhead = 7;

namespace short_numbers {

// Digits that a float holds exactly (at most 2^24) divided by a power of ten
// that a float holds exactly (up to 10^10) is one correctly rounded division:
// the value the full conversion gives.
inline constexpr std::uint32_t kExactFloatDigits = 1u << 24;
inline constexpr std::array<float, 11> kExactPowersOfTen = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                                            1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
// Digits that a 64-bit number holds whatever they are.
inline constexpr std::size_t kMaxTakenDigits = 19;
// Digits that an int holds whatever they are.
inline constexpr std::size_t kMaxIntDigits = 9;
inline constexpr std::uint64_t kEachByte = 0x0101010101010101ull;
inline constexpr std::uint64_t kPointValue = '.' ^ '0';

inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// -magnitude when negative (magnitude is never below zero), without a branch.
inline float withSign(float magnitude, bool negative) {
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(magnitude) | static_cast<std::uint32_t>(negative) << 31);
}

// The value of eight digit values (0 to 9) in the bytes of one number, the
// first byte the most significant digit: pairs, then fours, then all eight,
// each step one multiplication that adds a lane times its scale to the next.
inline std::uint64_t eightDigitValue(std::uint64_t values) {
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
Digits digitsOneByOne(const char* p);

// The same from one read of eight bytes, where the number ends within them
// (the usual word: "131.934", "-3.574"); others one at a time.
inline Digits takeDigits(const char* p) {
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

}  // namespace short_numbers

// The short path of "%f" for a number that starts at `text` itself (no
// white space before it) and ends at a byte that cannot continue it (the
// terminator included): an optional sign, then digits with an optional
// fraction that a float holds exactly as an integer over an exact power of
// ten, all within `limit` bytes.  Returns the number of bytes the number
// takes, with `value` set as convertFloat sets it; 0 where it cannot be sure,
// and convertFloat then decides.  kNumberReadAhead bytes past the terminator
// must be readable as well.
inline std::size_t shortFloat(const char* text, std::size_t limit, float& value) {
  using namespace short_numbers;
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

// The short path of "%d" for digits that start at `text` itself (no sign,
// nothing before them): one to nine of them, within `limit` bytes.  Returns
// their number with `value` set as convertDecimal sets it; 0 where it cannot
// be sure, and convertDecimal then decides.
inline std::size_t shortDecimal(const char* text, std::size_t limit, int& value) {
  using namespace short_numbers;
  int digits = 0;
  const char* p = text;
  for (; isDigit(*p) && p - text < static_cast<std::ptrdiff_t>(kMaxIntDigits); ++p) digits = digits * 10 + (*p - '0');
  const auto length = static_cast<std::size_t>(p - text);
  if (length == 0 || length > limit || isDigit(*p)) return 0;
  value = digits;
  return length;
}

}  // namespace ranvek
