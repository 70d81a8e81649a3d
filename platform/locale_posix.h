// The locale's character set, as the POSIX platform files ask it.
#pragma once

#include <termios.h>

namespace ranvek {

// The character set of LC_CTYPE (ASCII's name until a program sets its locale).
const char* localeCodeset();

enum class CyrillicIn {
  None,   // the set has no Cyrillic letters (the C locale's ASCII), or iconv does not know it
  Cp866,  // the set is code page 866 itself
  Other,  // the set holds Cyrillic letters in bytes of its own
};
CyrillicIn cyrillicIn(const char* codeset);

// The character set of file names: the locale's where it holds Cyrillic,
// UTF-8 where it cannot (the C locale; Linux names are UTF-8 in practice);
// null where the locale is code page 866, and names are its bytes.
inline const char* fileNameCodeset() {
  const char* codeset = localeCodeset();
  switch (cyrillicIn(codeset)) {
    case CyrillicIn::Cp866: return nullptr;
    case CyrillicIn::None: return "UTF-8";
    case CyrillicIn::Other: break;
  }
  return codeset;
}

// Gives the terminal back the line editing it had before the console session
// (see ConsoleSession); safe in a signal handler.
void restoreTypedEditing();

// Takes out of `mode` what the console session added to the terminal's line
// editing, for a terminal handed back while the program is stopped; safe in a
// signal handler.
void withoutSessionEditing(termios& mode);

}  // namespace ranvek
