// Console texts are written in UTF-8 in the source and reach the console as
// code page 866 bytes.  The transcoding happens at compile time:
//   constexpr std::string_view kText = "Файл"_cp866;
// A character that code page 866 cannot show stops the build.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace ranvek {

template <std::size_t N>
struct Utf8Literal {
  std::array<char, N> text{};
  consteval Utf8Literal(const char (&literal)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = literal[i];
  }
};

template <std::size_t N>
struct Cp866Text {
  std::array<char, N> bytes{};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {bytes.data(), size}; }
};

// Code page 866 byte of one Unicode code point.
consteval unsigned char cp866Byte(char32_t c) {
  if (c < 0x80) return static_cast<unsigned char>(c);
  if (c >= U'А' && c <= U'п') return static_cast<unsigned char>(0x80 + (c - U'А'));
  if (c >= U'р' && c <= U'я') return static_cast<unsigned char>(0xE0 + (c - U'р'));
  if (c == U'Ё') return 0xF0;
  if (c == U'ё') return 0xF1;
  throw "character not in code page 866";
}

template <Utf8Literal S>
consteval auto encodeCp866() {
  constexpr std::size_t n = S.text.size();
  Cp866Text<n> out;
  std::size_t i = 0;
  while (i + 1 < n) {  // the last byte is the literal's terminator
    const auto lead = static_cast<unsigned char>(S.text[i]);
    char32_t c = 0;
    std::size_t length = 1;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      c = lead & 0x1F;
      length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      c = lead & 0x0F;
      length = 3;
    } else {
      throw "unsupported UTF-8 sequence";
    }
    for (std::size_t k = 1; k < length; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(S.text[i + k]) & 0x3F);
    }
    out.bytes[out.size++] = static_cast<char>(cp866Byte(c));
    i += length;
  }
  return out;
}

template <Utf8Literal S>
inline constexpr auto cp866Storage = encodeCp866<S>();

template <Utf8Literal S>
consteval std::string_view operator""_cp866() {
  return cp866Storage<S>.view();
}

}  // namespace ranvek
