// Key read on the Windows console, and code page 866 for the console's output.
#include <conio.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/console.h"

namespace ranvek {

int waitKey(Console& console) {
  const int fd = _fileno(console.inputStream());
  if (fd < 0 || !_isatty(fd)) return console.keyFromStream();
  console.flush();
  return _getch();
}

ConsoleSession::ConsoleSession() : previousCodePage_(GetConsoleOutputCP()) {
  if (previousCodePage_ != 0) SetConsoleOutputCP(866);
}

ConsoleSession::~ConsoleSession() {
  std::fflush(stdout);
  if (previousCodePage_ != 0) SetConsoleOutputCP(previousCodePage_);
}

}  // namespace ranvek
