// Key read on a POSIX terminal: raw mode without echo, the mode restored
// whatever ends the wait (a key, an interrupt, a stop).
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <string_view>

#include "platform/console.h"
#include "platform/interrupt.h"
#include "locale_posix.h"

namespace ranvek {
namespace {

constexpr int kFunctionKey = 0;   // first code of F1..F10 in a console key read
constexpr int kExtendedKey = 224; // first code of cursor keys, F11 and F12
constexpr int kEscape = 27;
constexpr int kEnter = 13;

int terminalFd = -1;
termios savedMode{};
termios rawMode{};
struct sigaction previousStop {};

void restoreMode() {
  if (terminalFd >= 0) tcsetattr(terminalFd, TCSANOW, &savedMode);
}

// Ctrl+Z (or any SIGTSTP) at the key wait: the terminal as it was while the
// program is stopped, raw again when it goes on.
void stopWithModeRestored(int) {
  const int savedErrno = errno;
  if (terminalFd >= 0) {
    termios stopped = savedMode;
    withoutSessionEditing(stopped);
    tcsetattr(terminalFd, TCSANOW, &stopped);
  }
  struct sigaction ours {};
  sigaction(SIGTSTP, &previousStop, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stops here until continued
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  if (terminalFd >= 0) tcsetattr(terminalFd, TCSANOW, &rawMode);
  errno = savedErrno;
}

int readByte(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  if (timeoutMs >= 0 && poll(&p, 1, timeoutMs) <= 0) return -1;
  unsigned char c = 0;
  return read(fd, &c, 1) == 1 ? c : -1;
}

// The rest of an escape sequence after ESC: CSI "[" params final, or SS3 "O" letter.
int escapeSequence(int fd, int introducer) {
  int final = readByte(fd, 50);
  std::string_view params;
  char digits[8] = {};
  std::size_t count = 0;
  if (introducer == '[') {
    while (final >= 0 && ((final >= '0' && final <= '9') || final == ';')) {
      if (count < sizeof digits) digits[count++] = static_cast<char>(final);
      final = readByte(fd, 50);
    }
    params = std::string_view(digits, count);
  }
  if (introducer == 'O' && final >= 'P' && final <= 'S') return kFunctionKey;  // F1..F4
  // The Linux virtual console sends F1..F5 as ESC [ [ A..E.
  if (introducer == '[' && count == 0 && final == '[') {
    final = readByte(fd, 50);
    return final >= 'A' && final <= 'E' ? kFunctionKey : kExtendedKey;
  }
  if (final == '~') {
    // F5..F10 are 15..21; F11 and F12 (23, 24) come as 224 like the cursor keys.
    const std::string_view number = params.substr(0, params.find(';'));
    if (number == "15" || number == "17" || number == "18" || number == "19" || number == "20" ||
        number == "21" || number == "11" || number == "12" || number == "13" || number == "14")
      return kFunctionKey;
    return kExtendedKey;
  }
  if (introducer == '[' && final >= 'P' && final <= 'S') return kFunctionKey;
  return kExtendedKey;  // arrows, Home, End
}

// A key of a letter beyond ASCII comes as the bytes of its character (two
// for a Cyrillic letter in UTF-8): read whole, it gives its code page 866 code.
int typedKey(int fd, const Terminal& terminal, int first) {
  std::array<unsigned char, Terminal::kLongestCharacter> bytes{static_cast<unsigned char>(first)};
  std::size_t count = 1;
  unsigned char letter = kNoCharacter;
  while (terminal.decode({bytes.data(), count}, letter) == Decoded::More) {
    const int next = readByte(fd, 50);
    if (next < 0) return kNoCharacter;
    bytes[count++] = static_cast<unsigned char>(next);
  }
  return letter;
}

}  // namespace

bool isTerminal(std::FILE* stream) {
  const int fd = fileno(stream);
  return fd >= 0 && isatty(fd);
}

int waitKey(Console& console) {
  const int fd = fileno(console.inputStream());
  if (fd < 0 || !isatty(fd)) return console.keyFromStream();
  console.flush();
  if (tcgetattr(fd, &savedMode) != 0) return console.keyFromStream();
  // Bytes typed before the wait were read in line mode, where Enter became a
  // line feed: such a line feed is Enter.
  int typedAhead = 0;
  if (ioctl(fd, FIONREAD, &typedAhead) != 0) typedAhead = 0;
  terminalFd = fd;
  restoreOnInterrupt(restoreMode);
  // Ctrl+C and Ctrl+\ are keys here; Ctrl+Z still stops the program, unless
  // stopping was ignored when the wait began.
  rawMode = savedMode;
  rawMode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  rawMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  rawMode.c_cc[VINTR] = _POSIX_VDISABLE;
  rawMode.c_cc[VQUIT] = _POSIX_VDISABLE;
  rawMode.c_cc[VMIN] = 1;
  rawMode.c_cc[VTIME] = 0;
  struct sigaction stopHandler {};
  stopHandler.sa_handler = stopWithModeRestored;
  stopHandler.sa_flags = SA_RESTART;
  sigemptyset(&stopHandler.sa_mask);
  const bool stopWatched = sigaction(SIGTSTP, nullptr, &previousStop) == 0 && previousStop.sa_handler != SIG_IGN &&
                           sigaction(SIGTSTP, &stopHandler, nullptr) == 0;
  tcsetattr(fd, TCSANOW, &rawMode);
  int key = readByte(fd, -1);
  if (key == '\n' && typedAhead > 0) key = kEnter;
  if (key == kEscape) {
    const int introducer = readByte(fd, 50);
    if (introducer == '[' || introducer == 'O') key = escapeSequence(fd, introducer);
  } else if (key >= 0x80 && console.inputTerminal() != nullptr) {
    key = typedKey(fd, *console.inputTerminal(), key);
  }
  if (stopWatched) sigaction(SIGTSTP, &previousStop, nullptr);
  restoreMode();
  restoreOnInterrupt(nullptr);
  terminalFd = -1;
  return key < 0 ? kEnter : key;
}

}  // namespace ranvek
