#include "text/format.h"

#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>


namespace ranvek {
namespace {

// Room for the longest statement: two tool values of up to 309 digits each
// and six single-precision values of up to 39 digits, with their decimals.
__extension__ using Wide = unsigned __int128;
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();
constexpr std::size_t kFractionDigits = 4;
constexpr std::uint64_t kFractionScale = 10000;
constexpr int kMantissaBits = 52;
constexpr int kExponentBias = 1075;  // 1023 and the 52 bits of the mantissa
constexpr int kNoExponent = 0x7ff;   // infinities and NaNs
constexpr std::uint64_t kNarrowMantissa = std::uint64_t{1} << 50;  // times 10^4 stays below 2^64
// 10^4 is 625 * 2^4, and 625 takes 10 bits: a double whose 53-bit mantissa
// ends in 10 zero bits (every widened float, most sums of two) times 10^4 is
// exact in a double.  Below 2^49 that product is below 2^63.
constexpr std::uint64_t kShortMantissaLowBits = (std::uint64_t{1} << 10) - 1;
constexpr double kShortLimit = 0x1p49;

// Values below 10^4 in units of 10^-4: at most four integer digits, and
// their text ("-dddd.dddd") at most ten bytes.
constexpr std::uint32_t kFourDigitsWhole = 100000000;
constexpr std::size_t kMaxFourDigitText = 10;

// The four digits of every number below 10^4, with their leading zeros.
constexpr std::size_t kFourDigitNumbers = 10000;
constexpr std::array<char, 4 * kFourDigitNumbers> kFourDigits = [] {
  std::array<char, 4 * kFourDigitNumbers> digits{};
  for (std::size_t n = 0; n < kFourDigitNumbers; ++n) {
    for (std::size_t place = 0, rest = n; place < 4; ++place, rest /= 10) digits[4 * n + 3 - place] = static_cast<char>('0' + rest % 10);
  }
  return digits;
}();

// The eight digits of two numbers below 10^4, as the text bytes of `high`
// then `low` in memory order, each with its leading zeros.
std::uint64_t eightDigits(std::uint32_t high, std::uint32_t low) {
  std::uint32_t highText;
  std::uint32_t lowText;
  std::memcpy(&highText, kFourDigits.data() + 4 * high, 4);
  std::memcpy(&lowText, kFourDigits.data() + 4 * low, 4);
  return highText | std::uint64_t{lowText} << 32;
}

// Digits of a number, at least one.
std::size_t decimalDigits(std::uint64_t n) {
  std::size_t digits = 1;
  for (; n >= 100; n /= 100) digits += 2;
  return n >= 10 ? digits + 1 : digits;
}

// |value| in units of 10^-4, rounded half to even, where value * 10^4 is
// exact in a double.
inline bool shortScaled(double value, std::uint64_t& scaled) {
  const double magnitude = std::fabs(value);
  if ((std::bit_cast<std::uint64_t>(value) & kShortMantissaLowBits) != 0 || !(magnitude < kShortLimit)) return false;
  const double units = magnitude * static_cast<double>(kFractionScale);  // exact, see kShortMantissaLowBits
  scaled = static_cast<std::uint64_t>(units);
  const double rest = units - static_cast<double>(scaled);  // the fraction of a double: exact
  // Up above a half, and on a half to the even neighbour; without a branch,
  // which the digits would leave to chance.
  scaled += static_cast<std::uint64_t>((rest > 0.5) | ((rest == 0.5) & ((scaled & 1) != 0)));
  return true;
}

// shortScaled for the values below kNearLimit, whose units of 10^-4 stay
// below 2^52: adding 2^52 gives a double between 2^52 and 2^53, whose steps
// are exactly 1, so the sum itself is rounded to the nearest integer, a half
// to the even one, and its 52 mantissa bits are that integer.
constexpr double kNearLimit = 0x1p38;   // times 10^4 below 2^52
constexpr double kIntegerStep = 0x1p52;
constexpr std::uint64_t kMantissa = (std::uint64_t{1} << kMantissaBits) - 1;
inline bool nearScaled(double value, std::uint64_t& scaled) {
  if constexpr (FLT_EVAL_METHOD != 0) return shortScaled(value, scaled);  // the sum must round to double once
  const double magnitude = std::fabs(value);
  if ((std::bit_cast<std::uint64_t>(value) & kShortMantissaLowBits) != 0 || !(magnitude < kNearLimit)) return false;
  const double units = magnitude * static_cast<double>(kFractionScale);  // exact, see kShortMantissaLowBits
  scaled = std::bit_cast<std::uint64_t>(units + kIntegerStep) & kMantissa;
  return true;
}

// The text of a value below 10^4 from its units of 10^-4: at most four
// integer digits, all eight digits at once.  `out` holds kMaxFourDigitText bytes.
[[gnu::always_inline]] inline std::size_t fourDigitFixed4(char* out, std::uint32_t scaled, bool negative) {
  constexpr auto kScale = static_cast<std::uint32_t>(kFractionScale);
  const std::uint32_t whole = scaled / kScale;
  const std::uint64_t digits = eightDigits(whole, scaled % kScale);
  // The leading zeros of the integer digits, at most three of them: the
  // first of the bytes that is no '0' (the fourth always counts as one).
  const std::uint64_t notZero = (digits ^ 0x30303030u) | 0xFF000000u;
  const auto leadingZeros = static_cast<std::size_t>(std::countr_zero(notZero & 0xFFFFFFFFu)) / 8;
  const std::size_t wholeDigits = 4 - leadingZeros;
  char* p = out;
  *p = '-';
  p += negative ? 1 : 0;
  const auto wholeText = static_cast<std::uint32_t>(digits >> (8 * leadingZeros));
  std::memcpy(p, &wholeText, 4);  // the bytes after the digits are overwritten next
  p += wholeDigits;
  *p++ = '.';
  const auto fractionText = static_cast<std::uint32_t>(digits >> 32);
  std::memcpy(p, &fractionText, 4);
  return static_cast<std::size_t>(p + 4 - out);
}

// `product` shifted right by `shift`, rounded half to even.
template <typename Unsigned>
Unsigned roundedShift(Unsigned product, int shift) {
  const Unsigned units = product >> shift;
  const Unsigned rest = product - (units << shift);
  const Unsigned half = Unsigned{1} << (shift - 1);
  return rest > half || (rest == half && (units & 1) != 0) ? units + 1 : units;
}

// "%.4f" of a finite double by integer arithmetic, where the digits fit 64
// bits: a double is m * 2^e with m < 2^53, so m * 10^4 < 2^67 is exact in 128
// bits and one shift, rounded half to even, gives the value in units of
// 10^-4 exactly as the C library rounds it.  False where it does not fit.
bool scaledFixed4(double value, std::uint64_t& scaled) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> kMantissaBits) & 0x7ff);
  if (biased == kNoExponent) return false;
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << kMantissaBits) - 1);
  int exponent = 1 - kExponentBias;  // subnormal
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << kMantissaBits;
    exponent = biased - kExponentBias;
  }
  if (mantissa == 0) {
    scaled = 0;
    return true;
  }
  const int zeros = std::countr_zero(mantissa);
  mantissa >>= zeros;
  exponent += zeros;
  // A widened single-precision value has at most 24 significant bits: the
  // product fits 64 bits.
  if (mantissa < kNarrowMantissa && exponent < 0 && exponent > -64) {
    scaled = roundedShift(mantissa * kFractionScale, -exponent);
    return true;
  }
  const Wide product = Wide{mantissa} * kFractionScale;
  Wide units = 0;
  if (exponent >= 0) {
    if (exponent >= 64) return false;
    units = product << exponent;
    if ((units >> exponent) != product) return false;
  } else if (exponent > -100) {
    units = roundedShift(product, -exponent);
  }  // else: below 2^-99 the value rounds to zero
  if ((units >> 64) != 0) return false;
  scaled = static_cast<std::uint64_t>(units);
  return true;
}

// Any value, by the widest path that holds it.
[[gnu::noinline]] std::size_t fullFixed4(std::span<char> out, double value) {
  std::uint64_t scaled = 0;
  if (!shortScaled(value, scaled) && !scaledFixed4(value, scaled)) {
    const auto [end, error] = std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed, 4);
    return error == std::errc{} ? static_cast<std::size_t>(end - out.data()) : 0;
  }
  std::uint64_t whole = scaled / kFractionScale;
  const std::uint64_t fraction = scaled % kFractionScale;
  const bool negative = std::signbit(value);
  const std::size_t size = (negative ? 1 : 0) + decimalDigits(whole) + 1 + kFractionDigits;
  if (size > out.size()) return 0;

  // From the right: four decimals, the point, the integer digits, the sign.
  char* p = out.data() + size;
  const auto putPair = [&p](std::uint64_t pair) {
    p -= 2;
    std::memcpy(p, kDigitPairs.data() + 2 * pair, 2);
  };
  putPair(fraction % 100);
  putPair(fraction / 100);
  *--p = '.';
  for (; whole >= 10; whole /= 100) putPair(whole % 100);
  if (whole != 0 || *p == '.') *--p = static_cast<char>('0' + whole);
  if (negative) *--p = '-';
  return size;
}

struct Sink {
  std::span<char> out;
  std::size_t size = 0;
  void put(std::string_view text) {
    const std::size_t n = std::min(text.size(), out.size() - size);
    char* to = out.data() + size;
    const char* from = text.data();
    // Texts of 4 to 16 bytes (the statement words) as two copies that
    // overlap, without a call.
    if (n >= 8 && n <= 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
      std::memcpy(to, from, n);
    }
    size += n;
  }
  // A piece of a statement template, whose bytes are followed by at least
  // Statement::kPieceCopy more: a short one is copied at a fixed size.
  void putPiece(const char* text, std::size_t length) {
    if (length <= Statement::kPieceCopy && out.size() - size >= Statement::kPieceCopy) {
      std::memcpy(out.data() + size, text, Statement::kPieceCopy);
      size += length;
    } else {
      put({text, length});
    }
  }
  std::span<char> rest() { return out.subspan(size); }
  void putFixed4(double value) {
    std::uint64_t scaled = 0;
    if (std::endian::native == std::endian::little && out.size() - size >= kMaxFourDigitText &&
        nearScaled(value, scaled) && scaled < kFourDigitsWhole) {
      size += fourDigitFixed4(out.data() + size, static_cast<std::uint32_t>(scaled), std::signbit(value));
    } else {
      size += fullFixed4(rest(), value);
    }
  }
};

void putValue(Sink& sink, Statement::Conversion conversion, const FormatArg& arg) {
  switch (conversion) {
    case Statement::Conversion::Fixed4: sink.putFixed4(arg.real); break;
    case Statement::Conversion::Text: sink.put(arg.text); break;
    case Statement::Conversion::Integer: {  // "%d" and "%i" write alike
      const auto rest = sink.rest();
      const auto [end, error] = std::to_chars(rest.data(), rest.data() + rest.size(), arg.integer);
      if (error == std::errc{}) sink.size += static_cast<std::size_t>(end - rest.data());
      break;
    }
    case Statement::Conversion::None: break;
  }
}

}  // namespace

bool shortFixed4(double value, std::uint64_t& scaled) { return shortScaled(value, scaled); }

std::size_t formatFixed4(std::span<char> out, double value) {
  Sink sink{out};
  sink.putFixed4(value);
  return sink.size;
}

std::size_t formatTo(std::span<char> out, std::string_view format, std::initializer_list<FormatArg> args,
                     LineEnd lineEnd) {
  Sink sink{out};
  const FormatArg* arg = args.begin();
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c == '\n' && lineEnd == LineEnd::CrLf) {
      sink.put("\r\n");
      ++i;
    } else if (c != '%') {
      const std::size_t next = std::min(format.find_first_of(lineEnd == LineEnd::CrLf ? "%\n" : "%", i), format.size());
      sink.put(format.substr(i, next - i));
      i = next;
    } else if (arg == args.end()) {
      break;  // a template with more conversions than values: stop
    } else if (format.substr(i, 4) == "%.4f") {
      putValue(sink, Statement::Conversion::Fixed4, *arg++);
      i += 4;
    } else if (format.substr(i, 2) == "%s") {
      putValue(sink, Statement::Conversion::Text, *arg++);
      i += 2;
    } else {
      putValue(sink, Statement::Conversion::Integer, *arg++);
      i += 2;
    }
  }
  return sink.size;
}

std::size_t formatStatement(std::span<char> room, const Statement& statement, std::initializer_list<FormatArg> args) {
  Sink sink{room};
  // Every piece but the last is followed by a value; with fewer values the
  // template stops after the last piece that has one.
  const std::size_t values = std::min(statement.pieceCount - 1, args.size());
  const Statement::Piece* piece = statement.pieces.data();
  for (const FormatArg* arg = args.begin(); arg != args.begin() + values; ++arg, ++piece) {
    sink.putPiece(statement.bytes.data() + piece->offset, piece->length);
    if (piece->then == Statement::Conversion::Fixed4) {
      sink.putFixed4(arg->real);
    } else {
      putValue(sink, piece->then, *arg);
    }
  }
  sink.putPiece(statement.bytes.data() + piece->offset, piece->length);
  return sink.size;
}

}  // namespace ranvek
