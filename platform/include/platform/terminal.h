// The character set of the terminal the operator sits at.  Inside the
// programs every text is code page 866; a terminal that speaks another
// character set (UTF-8 on Linux, in practice) gets the texts translated on
// their way out, and what is typed at it is translated back before the
// dialogue sees it.  Pipes and files are never translated.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string_view>

namespace ranvek {

enum class Decoded {
  Char,     // the bytes are one character: its code page 866 byte is given
  More,     // the bytes begin a character: more are needed
  Invalid,  // the bytes are no character of the terminal's set
};

// Shown in place of a typed character that code page 866 cannot hold, and of
// bytes that are no character at all.
inline constexpr unsigned char kNoCharacter = '?';

class Terminal {
 public:
  // A terminal speaking `codeset` (a name iconv knows).  It translates nothing
  // where the codeset is code page 866 itself or cannot show Cyrillic letters
  // (the C locale's ASCII), so the bytes then stay code page 866.
  explicit Terminal(const char* codeset);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool translates() const { return toTerminal_ != nullptr; }

  // Writes code page 866 text to the terminal in its own character set.
  void write(std::FILE* out, std::string_view text) const;

  // Decodes the bytes of one typed character (the first byte at least 0x80;
  // bytes below are ASCII in every terminal's set).  A character that code
  // page 866 lacks is Char with kNoCharacter.
  Decoded decode(std::span<const unsigned char> bytes, unsigned char& cp866) const;

  // The longest byte sequence of one character that decode waits for.
  static constexpr std::size_t kLongestCharacter = 8;

 private:
  void* toTerminal_ = nullptr;    // code page 866 to the terminal's set
  void* fromTerminal_ = nullptr;  // the terminal's set to code points
  void* toCp866_ = nullptr;       // code points to code page 866
};

}  // namespace ranvek
