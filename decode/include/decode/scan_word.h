// The address-word scanner: finds the first occurrence of a letter in a line
// and copies the number text that follows it.
#pragma once

#include <span>

namespace ranvek {

// Latin letters are asked for as themselves; the Cyrillic capital Т as its
// code page 866 byte.
inline constexpr char kCyrillicTe = static_cast<char>(0x92);

// Copies the number text after the first `letter` of the NUL-terminated
// `line` into `text` and terminates it; returns its length, or 0 (and leaves
// `text` untouched) when the word counts as absent.  A run longer than
// text.size() - 1 is cut to that many characters; a buffer of fewer than two
// bytes is left untouched (result 0).
int scanWord(const char* line, char letter, std::span<char> text);

// As scanWord, for the word whose letter stands at `word` (the first one of
// its line, or any G of the line's G walk).
int scanWordAt(const char* word, std::span<char> text);

}  // namespace ranvek
