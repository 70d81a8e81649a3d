// Number conversions of word texts and tool texts, with the meaning of the
// C library's formatted input: leading white space skipped, the longest
// number at the start taken, the rest ignored.  No locale takes part.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/short_numbers.h"

namespace ranvek {

// "%f": optional sign, digits with an optional fraction, no exponent;
// correctly rounded to single precision.  False when there is no number
// (the target keeps its value).
bool convertFloat(std::string_view text, float& value);

// "%d": optional sign and decimal digits.  A number outside the int range
// counts as no number.
bool convertDecimal(std::string_view text, int& value);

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
