#include "cls/format.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/console.h"
#include "platform/text_file.h"

namespace ranvek {
namespace {

// Room for the longest statement: two tool values of up to 309 digits each
// and six single-precision values of up to 39 digits, with their decimals.
constexpr std::size_t kStatementRoom = 2048;

struct Sink {
  std::span<char> out;
  std::size_t size = 0;
  void put(std::string_view text) {
    const std::size_t n = std::min(text.size(), out.size() - size);
    std::memcpy(out.data() + size, text.data(), n);
    size += n;
  }
  std::span<char> rest() { return out.subspan(size); }
};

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
constexpr std::size_t kMaxWholeDigits = 20;  // of a 64-bit number
constexpr int kMantissaBits = 52;
constexpr int kExponentBias = 1075;  // 1023 and the 52 bits of the mantissa
constexpr int kNoExponent = 0x7ff;   // infinities and NaNs
constexpr std::uint64_t kNarrowMantissa = std::uint64_t{1} << 50;  // times 10^4 stays below 2^64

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

void putValue(Sink& sink, Statement::Conversion conversion, const FormatArg& arg) {
  switch (conversion) {
    case Statement::Conversion::Fixed4: sink.size += formatFixed4(sink.rest(), arg.real); break;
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

std::size_t formatFixed4(std::span<char> out, double value) {
  std::uint64_t scaled = 0;
  if (!scaledFixed4(value, scaled)) {
    const auto [end, error] = std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed, 4);
    return error == std::errc{} ? static_cast<std::size_t>(end - out.data()) : 0;
  }
  std::uint64_t whole = scaled / kFractionScale;
  const std::uint64_t fraction = scaled % kFractionScale;
  const bool negative = std::signbit(value);
  std::size_t wholeDigits = 1;
  for (std::uint64_t bound = 10; wholeDigits < kMaxWholeDigits && whole >= bound; bound *= 10) ++wholeDigits;
  const std::size_t size = (negative ? 1 : 0) + wholeDigits + 1 + kFractionDigits;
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

void writeStatement(TextOutput& output, const Statement& statement, std::initializer_list<FormatArg> args) {
  Sink sink{output.room(kStatementRoom)};
  const FormatArg* arg = args.begin();
  for (std::size_t i = 0; i < statement.pieceCount; ++i) {
    const Statement::Piece& piece = statement.pieces[i];
    sink.put({statement.bytes.data() + piece.offset, piece.length});
    if (piece.then == Statement::Conversion::None || arg == args.end()) break;
    putValue(sink, piece.then, *arg++);
  }
  output.commit(sink.size);
}

void print(Console& console, std::string_view format, std::initializer_list<FormatArg> args) {
  std::array<char, kStatementRoom> text;
  console.write({text.data(), formatTo(text, format, args, LineEnd::AsIs)});
}

}  // namespace ranvek
