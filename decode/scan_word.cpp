#include "decode/scan_word.h"

#include <algorithm>
#include <cstring>

namespace ranvek {
namespace {

bool isCapital(char c) { return c >= 'A' && c <= 'Z'; }
bool isNumberChar(char c) { return (c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-' || c == '.'; }

}  // namespace

int scanWord(const char* line, char letter, std::span<char> text) {
  // A buffer without room for one character and its terminator takes no word.
  if (text.size() < 2) return 0;
  const char* found = std::strchr(line, letter);
  if (found == nullptr || letter == '\0') return 0;
  const char* run = found + 1;
  const char c = *run;
  // After G, X, Y or Z a capital letter or a line feed is taken as the text
  // itself; the conversion then finds no number in it.
  const bool special = letter == 'G' || letter == 'X' || letter == 'Y' || letter == 'Z';
  if (special && (isCapital(c) || c == '\n')) {
    text[0] = c;
    text[1] = '\0';
    return 1;
  }
  const char* end = run;
  while (isNumberChar(*end)) ++end;
  if (end == run) return 0;
  const auto length = std::min(static_cast<std::size_t>(end - run), text.size() - 1);
  std::memcpy(text.data(), run, length);
  text[length] = '\0';
  return static_cast<int>(length);
}

}  // namespace ranvek
