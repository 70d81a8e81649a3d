/*
 * Formats a size with formatFixed4, then trims trailing zeros and any bare point, so "2.500"
 * becomes "2.5" and "3.000" becomes "3".
 */
#include "svg.h"

#include "text/format.h"

namespace ranvek::view::svg {

std::string_view trimmed(std::span<char> out, double value) {
  std::size_t size = formatFixed4(out, value);
  while (size > 0 && out[size - 1] == '0') --size;
  if (size > 0 && out[size - 1] == '.') --size;
  // A small negative value can trim down to "-0", which is written as "0".
  if (size == 2 && out[0] == '-' && out[1] == '0') return "0";
  return {out.data(), size};
}

void trimmedNumber(TextLine& line, double value) {
  std::array<char, 340> digits;
  line.text(trimmed(digits, value));
}

}  // namespace ranvek::view::svg
