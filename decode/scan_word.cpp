#include "decode/scan_word.h"

#include <array>
#include <cstring>
#include <string_view>

namespace ranvek {
namespace {

bool isCapital(char c) { return c >= 'A' && c <= 'Z'; }
constexpr std::array<bool, 256> kNumberChar = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view("0123456789 +-.")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();
bool isNumberChar(char c) { return kNumberChar[static_cast<unsigned char>(c)]; }

}  // namespace

int scanWord(const char* line, char letter, std::span<char> text) {
  const char* found = std::strchr(line, letter);
  if (found == nullptr || letter == '\0') return 0;
  return scanWordAt(found, text);
}

int scanWordAt(const char* word, std::span<char> text) {
  // A buffer without room for one character and its terminator takes no word.
  if (text.size() < 2) return 0;
  const char letter = *word;
  const char* run = word + 1;
  const char c = *run;
  // After G, X, Y or Z a capital letter or a line feed is taken as the text
  // itself; the conversion then finds no number in it.
  const bool special = letter == 'G' || letter == 'X' || letter == 'Y' || letter == 'Z';
  if (special && (isCapital(c) || c == '\n')) {
    text[0] = c;
    text[1] = '\0';
    return 1;
  }
  // A run longer than the buffer is cut to it.
  const std::size_t capacity = text.size() - 1;
  std::size_t length = 0;
  for (const char* p = run; length < capacity && isNumberChar(*p); ++p) text[length++] = *p;
  if (length == 0) return 0;
  text[length] = '\0';
  return static_cast<int>(length);
}

}  // namespace ranvek
