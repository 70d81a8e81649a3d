// What the picture's parts share to write SVG: page coordinates as the
// picture writes them, a size as a drawing writes it, and the text boxes'
// measures at the fonts it uses.
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <span>
#include <string_view>

#include "platform/text_file.h"
#include "view/layout/layout.h"
#include "view/path/describe.h"

namespace ranvek::view::svg {

// Text boxes: a character's advance and a line's height at the fonts used.
inline constexpr double kCharWidth = 7.2;       // at 12 units
inline constexpr double kSmallCharWidth = 6.6;  // at 11 units
inline constexpr double kTextHeight = 12;

// A page coordinate to a tenth of a unit, without the ".0": the same digits
// on every platform.
inline std::size_t formatCoordinate(std::span<char> out, double value) {
  // Points lie on the page; a file that changed between the two passes
  // could still put one anywhere (or nowhere: NaN), and llround must stay
  // within its range.
  constexpr double kFarthest = 1e12;
  const double kept = value > -kFarthest && value < kFarthest ? value : std::copysign(kFarthest, value);
  long long tenths = std::llround(kept * 10);
  std::size_t size = 0;
  if (tenths < 0) {
    out[size++] = '-';
    tenths = -tenths;
  }
  size = static_cast<std::size_t>(std::to_chars(out.data() + size, out.data() + out.size(), tenths / 10).ptr - out.data());
  if (tenths % 10 != 0) {
    out[size++] = '.';
    out[size++] = static_cast<char>('0' + tenths % 10);
  }
  return size;
}

inline void text(TextOutput& output, std::string_view bytes) { output.write(bytes); }

inline void number(TextOutput& output, double value) {
  std::array<char, 32> digits;
  output.write({digits.data(), formatCoordinate(digits, value)});
}

// A path command and its point: "M12 3.5".
inline void pathPoint(TextOutput& output, std::string_view command, Point2 p) {
  output.write(command);
  number(output, p.x);
  output.write(" ");
  number(output, p.y);
}

// A number as a drawing writes a size: no trailing zeros.
std::string_view trimmed(std::span<char> out, double value);
void trimmedNumber(TextLine& line, double value);

}  // namespace ranvek::view::svg
