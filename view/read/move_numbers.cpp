#include "view/read/move_numbers.h"

#include <bit>
#include <cstdint>
#include <cstring>


namespace ranvek::view {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;
constexpr double kTenThousand = 1e4;

// Eight bytes of text as one number, the first in the lowest byte.
std::uint64_t loadEight(const char* text) {
  std::uint64_t eight;
  std::memcpy(&eight, text, 8);
  if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
  return eight;
}

// Eight digit values, the first (the highest place) in the lowest byte, as
// one number: pairs, then fours, then all eight.
std::uint64_t eightDigits(std::uint64_t values) {
  values = values * 10 + (values >> 8);
  constexpr std::uint64_t kPairs = 0x000000FF000000FFu;
  return (((values & kPairs) * (100 + (1000000ull << 32))) + (((values >> 16) & kPairs) * (1 + (10000ull << 32)))) >> 32;
}

// An integer below 2^52 as a double: put in the mantissa of 2^52 and 2^52
// taken off, both exact.  The processor's own conversion merges into the
// register that last held a quotient, which chains every number's division
// to the one before.
double exactDouble(std::uint64_t integer) {
  constexpr double kTwoTo52 = 4503599627370496.0;
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(kTwoTo52) | integer) - kTwoTo52;
}

// The value of digits written around a point: `whole` digits before it, four
// after; the sign set without a branch (it follows no pattern in a file).
double valueAt(const char* point, unsigned whole, bool negative) {
  // The three places before the point and the four after, the point taken
  // out: eight digit values with a 0 first.
  const std::uint64_t values = loadEight(point - 3) ^ (kOnes * '0');
  const std::uint64_t wholeValues = values & (0xFFFFFFu << (8 * (3 - whole)) & 0xFFFFFFu);
  const std::uint64_t digits = (wholeValues | ((values >> 8) & 0xFFFFFFFF000000u)) << 8;
  const double result = exactDouble(eightDigits(digits)) / kTenThousand;
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(result) | (std::uint64_t{negative} << 63));
}

// One number at `first`, ending at a comma or `stop`: the characters taken,
// 0 when it is not written as above.  Eight bytes are tested at once; the
// loop over the three numbers is all the branching there is.
std::size_t eightsNumber(const char* first, const char* stop, double& value) {
  const bool negative = *first == '-';
  const char* const digits = first + (negative ? 1 : 0);
  // Digits become their values 0 to 9, any other byte a value above 9; the
  // high bit of each byte that is not a digit, exact up to the first one
  // that could carry (a byte of 0x8a or more, itself not a digit).
  const std::uint64_t values = loadEight(digits) ^ (kOnes * '0');
  const std::uint64_t others = ((values + kOnes * (0x7f - 9)) | values) & kHighs;
  const auto whole = static_cast<unsigned>(std::countr_zero(others)) / 8;
  constexpr std::uint64_t kPoint = '.' ^ '0';
  if (whole == 0 || whole > 3 || digits + whole + 5 > stop || ((values >> (8 * whole)) & 0xFF) != kPoint ||
      ((others >> (8 * whole + 8)) & 0x80808080u) != 0 || (digits + whole + 5 != stop && digits[whole + 5] != ',')) {
    return 0;
  }
  value = valueAt(digits + whole, whole, negative);
  return static_cast<std::size_t>(digits + whole + 5 - first);
}

}  // namespace

bool readMoveNumbers(std::string_view numbers, std::array<double, 3>& values) {
  const char* p = numbers.data();
  const char* const stop = p + numbers.size();
  for (std::size_t i = 0; i < 3; ++i) {
    if (p == stop) return false;
    const std::size_t used = eightsNumber(p, stop, values[i]);
    if (used == 0) return false;
    p += used;
    if (i < 2 && p++ == stop) return false;
  }
  return p == stop;
}

}  // namespace ranvek::view
