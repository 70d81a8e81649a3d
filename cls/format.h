// One formatted write: a template with the conversions "%s", "%d", "%i" and
// "%.4f" filled in, as the C library's printf would, into a fixed buffer.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

namespace ranvek {

class Console;
class TextOutput;

struct FormatArg {
  enum class Kind { Text, Integer, Real };
  constexpr FormatArg(std::string_view value) : kind(Kind::Text), text(value) {}
  constexpr FormatArg(const char* value) : kind(Kind::Text), text(value) {}
  constexpr FormatArg(int value) : kind(Kind::Integer), integer(value) {}
  constexpr FormatArg(double value) : kind(Kind::Real), real(value) {}

  Kind kind;
  std::string_view text;
  int integer = 0;
  double real = 0;
};

enum class LineEnd {
  AsIs,  // console texts: the stream decides
  CrLf,  // CLS statements: every \n becomes CR LF on every platform
};

// Fills `out` and returns the number of bytes written; never writes past it.
std::size_t formatTo(std::span<char> out, std::string_view format, std::initializer_list<FormatArg> args,
                     LineEnd lineEnd);

// "%.4f" of one value: fixed point, four decimals, rounded to nearest.
std::size_t formatFixed4(std::span<char> out, double value);

// One statement of the CLS file: one template, one write.
void writeStatement(TextOutput& output, std::string_view format, std::initializer_list<FormatArg> args = {});

// One console text with its values.
void print(Console& console, std::string_view format, std::initializer_list<FormatArg> args = {});

}  // namespace ranvek
