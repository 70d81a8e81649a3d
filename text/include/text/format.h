// One formatted write: a template with the conversions "%s", "%d", "%i" and
// "%.4f" filled in, as the C library's printf would, into a fixed buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace ranvek {

// The most one formatted text or statement takes.
inline constexpr std::size_t kStatementRoom = 2048;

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

// A statement template, taken apart when the program is compiled: its text
// with every line feed already a CR LF, cut into pieces where a value goes,
// so that writing a statement interprets nothing.
struct Statement {
  enum class Conversion : std::uint8_t { None, Text, Integer, Fixed4 };
  struct Piece {
    std::uint8_t offset = 0;  // of the piece's literal text in `bytes`
    std::uint8_t length = 0;
    Conversion then = Conversion::None;  // the value written after it
  };
  static constexpr std::size_t kMaxBytes = 128;
  static constexpr std::size_t kMaxPieces = 12;
  // Bytes after the text that are always there, so that a short piece is
  // copied with one fixed-size copy.
  static constexpr std::size_t kPieceCopy = 16;

  // A template with a conversion other than "%s", "%d", "%i" and "%.4f", or
  // longer than the limits above, does not compile.
  consteval Statement(std::string_view text) : format(text) {
    std::size_t size = 0;
    const auto add = [&](char c) {
      if (size == kMaxBytes) throw "statement template too long";
      bytes[size++] = c;
    };
    Piece piece;
    for (std::size_t i = 0; i < text.size();) {
      if (text[i] == '%') {
        if (text.substr(i, 4) == "%.4f") {
          piece.then = Conversion::Fixed4;
          i += 4;
        } else if (text.substr(i, 2) == "%s") {
          piece.then = Conversion::Text;
          i += 2;
        } else if (text.substr(i, 2) == "%d" || text.substr(i, 2) == "%i") {
          piece.then = Conversion::Integer;
          i += 2;
        } else {
          throw "unknown conversion in a statement template";
        }
        if (pieceCount == kMaxPieces - 1) throw "too many values in a statement template";
        piece.length = static_cast<std::uint8_t>(size - piece.offset);
        pieces[pieceCount++] = piece;
        piece = {static_cast<std::uint8_t>(size), 0, Conversion::None};
      } else {
        if (text[i] == '\n') add('\r');
        add(text[i++]);
      }
    }
    piece.length = static_cast<std::uint8_t>(size - piece.offset);
    pieces[pieceCount++] = piece;
  }

  // The template as written.
  constexpr operator std::string_view() const { return format; }

  std::string_view format;
  std::array<char, kMaxBytes + kPieceCopy> bytes{};
  std::array<Piece, kMaxPieces> pieces{};
  std::size_t pieceCount = 0;
};

// Fills `out` and returns the number of bytes written; never writes past it.
std::size_t formatTo(std::span<char> out, std::string_view format, std::initializer_list<FormatArg> args,
                     LineEnd lineEnd);

// "%.4f" of one value: fixed point, four decimals, rounded to nearest.
std::size_t formatFixed4(std::span<char> out, double value);
// Its short path: |value| in units of 10^-4, rounded half to even, for the
// values whose product with 10^4 a double holds exactly (every widened
// float); false for the others, which take the full path.
bool shortFixed4(double value, std::uint64_t& scaled);

// One statement of the CLS file into `room` (kStatementRoom bytes): the
// number of bytes written.
std::size_t formatStatement(std::span<char> room, const Statement& statement, std::initializer_list<FormatArg> args);

}  // namespace ranvek
