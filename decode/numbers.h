// Number conversions of word texts and tool texts, with the meaning of the
// C library's formatted input: leading white space skipped, the longest
// number at the start taken, the rest ignored.  No locale takes part.
#pragma once

#include <cstddef>
#include <string_view>

namespace ranvek {

// "%f": optional sign, digits with an optional fraction, no exponent;
// correctly rounded to single precision.  False when there is no number
// (the target keeps its value).
bool convertFloat(std::string_view text, float& value);

// The short path of "%f" for a number that starts at `text` itself (no
// white space before it) and ends at a byte that cannot continue it (the
// terminator included): an optional sign, then digits with an optional
// fraction that a float holds exactly as an integer over an exact power of
// ten, all within `limit` bytes.  Returns the number of bytes the number
// takes, with `value` set as convertFloat sets it; 0 where it cannot be sure,
// and convertFloat then decides.  It reads digits eight bytes at a time:
// kNumberReadAhead bytes past the terminator must be readable as well.
std::size_t shortFloat(const char* text, std::size_t limit, float& value);
inline constexpr std::size_t kNumberReadAhead = 7;

// "%d": optional sign and decimal digits.  A number outside the int range
// counts as no number.
bool convertDecimal(std::string_view text, int& value);

// The short path of "%d" for digits that start at `text` itself (no sign,
// nothing before them): one to nine of them, within `limit` bytes.  Returns
// their number with `value` set as convertDecimal sets it; 0 where it cannot
// be sure, and convertDecimal then decides.
std::size_t shortDecimal(const char* text, std::size_t limit, int& value);

// "%i": as "%d", but a leading 0 makes the number octal (digits 0 to 7).
bool convertInteger(std::string_view text, int& value);

enum class Leading { Number, None, OutOfRange };

// Decimal number at the start of a tool text: sign, digits, fraction,
// exponent.  No number gives 0; hexadecimal, inf and nan are not numbers.
Leading leadingNumber(std::string_view text, double& value);
// The same, correctly rounded to single precision: a console answer to "%f".
// A number too small for the type is a zero, as in the C library.
Leading leadingNumber(std::string_view text, float& value);
double textToDouble(std::string_view text);

}  // namespace ranvek
