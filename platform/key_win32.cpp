// Key read on the Windows console, and code page 866 for the console's output
// and input for the time of a run (typed names and tool texts then reach the
// CLS file as code page 866 bytes, as the console shows them).
#include <windows.h>
#include <conio.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>

#include "platform/console.h"

namespace ranvek {
namespace {

constexpr int kFunctionKey = 0;    // first code of F1..F10 in a console key read
constexpr int kExtendedKey = 224;  // first code of cursor keys, F11 and F12
constexpr unsigned kConsoleCodePage = 866;

// A console answers GetConsoleMode; a pipe, a file and the NUL device do not
// (_isatty alone takes NUL for a console, and _getch would then wait for a
// key that no one is asked to press).
bool isConsole(std::FILE* stream) {
  const int fd = _fileno(stream);
  if (fd < 0) return false;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// The code pages to put back, 0 when there is nothing to restore.  Windows
// runs a control handler on a thread of its own, hence the atomics.
std::atomic<unsigned> savedOutputCodePage{0};
std::atomic<unsigned> savedInputCodePage{0};

void restoreCodePage() {
  if (const unsigned codePage = savedOutputCodePage.exchange(0); codePage != 0) SetConsoleOutputCP(codePage);
  if (const unsigned codePage = savedInputCodePage.exchange(0); codePage != 0) SetConsoleCP(codePage);
}

// Ctrl+C, Ctrl+Break or a closed console window end the program from inside a
// console read: the code page is put back, then the next handler (by default
// the one that ends the process) runs.
BOOL WINAPI restoreOnBreak(DWORD) {
  restoreCodePage();
  return FALSE;
}

}  // namespace

bool isTerminal(std::FILE* stream) { return isConsole(stream); }

int waitKey(Console& console) {
  if (!isConsole(console.inputStream())) return console.keyFromStream();
  console.flush();
  const int key = _getch();
  // A function or cursor key comes as two codes; the second one is dropped
  // so that it cannot reach a later read.
  if (key == kFunctionKey || key == kExtendedKey) _getch();
  return key;
}

ConsoleSession::ConsoleSession() : terminal_(""), previousCodePage_(GetConsoleOutputCP()) {
  // The texts go to a console byte for byte, so that the console shows them in
  // its output code page: a C library may translate the bytes of a text-mode
  // stream on their way to a console by its own locale instead (which then
  // shows code page 866 letters as Latin ones).  A console starts a new line
  // at a line feed by itself.  A pipe or a file keeps the text mode and gets
  // CR LF line ends.
  if (isConsole(stdout)) _setmode(_fileno(stdout), _O_BINARY);
  // 0: the program has no console (its output goes to a pipe or a file only).
  const unsigned previousInput = GetConsoleCP();
  const bool outputChanges = previousCodePage_ != 0 && previousCodePage_ != kConsoleCodePage;
  const bool inputChanges = previousInput != 0 && previousInput != kConsoleCodePage;
  if (!outputChanges && !inputChanges) return;
  if (outputChanges) savedOutputCodePage = previousCodePage_;
  if (inputChanges) savedInputCodePage = previousInput;
  SetConsoleCtrlHandler(restoreOnBreak, TRUE);
  if (outputChanges) SetConsoleOutputCP(kConsoleCodePage);
  if (inputChanges) SetConsoleCP(kConsoleCodePage);
}

ConsoleSession::~ConsoleSession() {
  // Texts still buffered are shown in code page 866 before it is left.
  std::fflush(stdout);
  restoreCodePage();
  SetConsoleCtrlHandler(restoreOnBreak, FALSE);
}

// The console shows and reads code page 866 itself for the run.
const Terminal* ConsoleSession::inputTerminal() const { return nullptr; }
const Terminal* ConsoleSession::outputTerminal() const { return nullptr; }
const Terminal* ConsoleSession::readerTerminal() const { return nullptr; }

}  // namespace ranvek
