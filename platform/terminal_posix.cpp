// Terminal character sets through iconv.
#include <iconv.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/console.h"
#include "locale_posix.h"
#include "platform/terminal.h"

namespace ranvek {
namespace {

constexpr char kCp866[] = "CP866";
constexpr char kCodePoints[] = "UCS-4BE";  // four bytes a character, no byte order mark
const auto kClosed = reinterpret_cast<iconv_t>(-1);

iconv_t handle(void* converter) { return static_cast<iconv_t>(converter); }

void close(void*& converter) {
  if (converter != nullptr) iconv_close(handle(converter));
  converter = nullptr;
}

// Converts the whole input or fails; `out` receives what was made.
bool convert(void* converter, std::span<const char> in, std::span<char>& out) {
  iconv(handle(converter), nullptr, nullptr, nullptr, nullptr);
  char* inBytes = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outBytes = out.data();
  std::size_t outLeft = out.size();
  const std::size_t result = iconv(handle(converter), &inBytes, &inLeft, &outBytes, &outLeft);
  out = out.first(out.size() - outLeft);
  return result != static_cast<std::size_t>(-1) && inLeft == 0;
}

}  // namespace

const char* localeCodeset() { return nl_langinfo(CODESET); }

CyrillicIn cyrillicIn(const char* codeset) {
  const iconv_t to = iconv_open(codeset, kCp866);
  if (to == kClosed) return CyrillicIn::None;
  // One letter tells: "Ж" (0x86 in code page 866).
  const char letter = static_cast<char>(0x86);
  std::array<char, Terminal::kLongestCharacter> shown{};
  std::span<char> out(shown);
  const bool shows = convert(to, {&letter, 1}, out);
  iconv_close(to);
  if (!shows) return CyrillicIn::None;
  return out.size() == 1 && out[0] == letter ? CyrillicIn::Cp866 : CyrillicIn::Other;
}

Terminal::Terminal(const char* codeset) {
  if (cyrillicIn(codeset) != CyrillicIn::Other) return;
  const iconv_t from = iconv_open(kCodePoints, codeset);
  const iconv_t back = iconv_open(kCp866, kCodePoints);
  const iconv_t to = iconv_open(codeset, kCp866);
  if (from == kClosed || back == kClosed || to == kClosed) {
    for (const iconv_t opened : {from, back, to}) {
      if (opened != kClosed) iconv_close(opened);
    }
    return;
  }
  toTerminal_ = to;
  fromTerminal_ = from;
  toCp866_ = back;
}

Terminal::~Terminal() {
  close(toTerminal_);
  close(fromTerminal_);
  close(toCp866_);
}

void Terminal::write(std::FILE* out, std::string_view text) const {
  if (!translates()) {
    std::fwrite(text.data(), 1, text.size(), out);
    return;
  }
  // A letter at a time would do; a line at a time saves calls.  A byte the
  // terminal cannot show (a box-drawing one in KOI8-R, say) becomes "?".
  std::array<char, 512> shown;
  iconv(handle(toTerminal_), nullptr, nullptr, nullptr, nullptr);
  char* inBytes = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  while (inLeft > 0) {
    char* outBytes = shown.data();
    std::size_t outLeft = shown.size();
    const std::size_t result = iconv(handle(toTerminal_), &inBytes, &inLeft, &outBytes, &outLeft);
    // Whatever stops the conversion but a full buffer (a byte the set lacks)
    // takes one byte, so the loop always goes on.
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG && outLeft > 0) {
      *outBytes++ = static_cast<char>(kNoCharacter);
      --outLeft;
      ++inBytes;
      --inLeft;
    }
    std::fwrite(shown.data(), 1, shown.size() - outLeft, out);
  }
}

Decoded Terminal::decode(std::span<const unsigned char> bytes, unsigned char& cp866) const {
  if (!translates() || bytes.empty()) return Decoded::Invalid;
  iconv(handle(fromTerminal_), nullptr, nullptr, nullptr, nullptr);
  char* inBytes = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes.data()));
  std::size_t inLeft = bytes.size();
  std::array<char, 4 * kLongestCharacter> codePoints;
  char* outBytes = codePoints.data();
  std::size_t outLeft = codePoints.size();
  const std::size_t result = iconv(handle(fromTerminal_), &inBytes, &inLeft, &outBytes, &outLeft);
  const std::size_t made = codePoints.size() - outLeft;
  if (result == static_cast<std::size_t>(-1) && errno == EINVAL && made == 0) {
    return bytes.size() < kLongestCharacter ? Decoded::More : Decoded::Invalid;
  }
  // Exactly one character, all bytes taken: anything else is no character.
  if (result == static_cast<std::size_t>(-1) || inLeft != 0 || made != 4) return Decoded::Invalid;
  std::array<char, kLongestCharacter> letter{};
  std::span<char> out(letter);
  cp866 = convert(toCp866_, {codePoints.data(), made}, out) && out.size() == 1 ? static_cast<unsigned char>(out[0])
                                                                                  : kNoCharacter;
  return Decoded::Char;
}

}  // namespace ranvek

namespace ranvek {
namespace {

// A line typed at a UTF-8 terminal is edited by the terminal itself.  Without
// IUTF8 its erase key takes one byte, half a Cyrillic letter, while the screen
// loses the whole letter: the name then looks right and is not.  The session
// turns IUTF8 on where it is off, and off again at its end, also when a
// signal ends the run.
volatile std::sig_atomic_t utf8EditingSetOn = -1;  // the terminal's descriptor, or -1
constexpr std::array kEndingSignals{SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ};

// Only the foreground may change the mode; from the background the change
// would stop the program.
bool setUtf8Editing(int fd, bool on) {
  termios mode{};
  if (tcgetpgrp(fd) != getpgrp() || tcgetattr(fd, &mode) != 0) return false;
  if (on) {
    mode.c_iflag |= IUTF8;
  } else {
    mode.c_iflag &= ~static_cast<tcflag_t>(IUTF8);
  }
  return tcsetattr(fd, TCSANOW, &mode) == 0;
}

void restoreAndReraise(int signal) {
  restoreTypedEditing();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Whether a locale's name says UTF-8 ("ru_RU.UTF-8", "ru_RU.utf8@euro").
bool namesUtf8(const char* locale) {
  const char* dot = locale != nullptr ? std::strchr(locale, '.') : nullptr;
  if (dot == nullptr) return false;
  std::array<char, 5> letters{};
  std::size_t count = 0;
  for (const char* c = dot + 1; *c != '\0' && *c != '@'; ++c) {
    if (*c == '-') continue;
    if (count == letters.size() - 1) return false;
    letters[count++] = static_cast<char>(*c | 0x20);
  }
  return std::string_view(letters.data(), count) == "utf8";
}

// The locale decides the terminal's character set (LC_CTYPE only: numbers
// keep their full stop).  A UTF-8 locale that is named but not installed
// (ru_RU.UTF-8 where only C.UTF-8 is) still tells that the terminal speaks
// UTF-8: C.UTF-8 stands in for it.
const char* terminalCodeset() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) {
    const char* named = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      named = std::getenv(variable);
      if (named != nullptr && *named != '\0') break;
    }
    if (namesUtf8(named)) std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  return localeCodeset();
}

}  // namespace

void withoutSessionEditing(termios& mode) {
  if (utf8EditingSetOn >= 0) mode.c_iflag &= ~static_cast<tcflag_t>(IUTF8);
}

void restoreTypedEditing() {
  const int fd = utf8EditingSetOn;
  utf8EditingSetOn = -1;
  if (fd >= 0) setUtf8Editing(fd, false);
}

ConsoleSession::ConsoleSession() : terminal_(terminalCodeset()) {
  termios mode{};
  if (!terminal_.translates() || std::strcmp(localeCodeset(), "UTF-8") != 0 || !isatty(STDIN_FILENO) ||
      tcgetattr(STDIN_FILENO, &mode) != 0 || (mode.c_iflag & IUTF8) != 0) {
    return;
  }
  // A signal the program was started to ignore stays ignored.
  for (const int s : kEndingSignals) {
    struct sigaction previous {};
    if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL) std::signal(s, restoreAndReraise);
  }
  utf8EditingSetOn = STDIN_FILENO;
  if (!setUtf8Editing(STDIN_FILENO, true)) utf8EditingSetOn = -1;
}

ConsoleSession::~ConsoleSession() {
  restoreTypedEditing();
  for (const int s : kEndingSignals) {
    struct sigaction current {};
    if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == restoreAndReraise) std::signal(s, SIG_DFL);
  }
}

const Terminal* ConsoleSession::inputTerminal() const {
  return terminal_.translates() && isatty(STDIN_FILENO) ? &terminal_ : nullptr;
}

const Terminal* ConsoleSession::outputTerminal() const {
  return terminal_.translates() && isatty(STDOUT_FILENO) ? &terminal_ : nullptr;
}

const Terminal* ConsoleSession::readerTerminal() const { return terminal_.translates() ? &terminal_ : nullptr; }

}  // namespace ranvek
