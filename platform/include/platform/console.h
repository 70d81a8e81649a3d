// The operator's console: answers read from an input stream with the meaning
// of the C conversions "%s", "%d" and "%f", texts written to an output stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string_view>

#include "platform/terminal.h"
#include "text/format.h"

namespace ranvek {

enum class Answer {
  Read,        // a value was read and assigned
  NotANumber,  // the next word does not begin with a number: nothing consumed
  OutOfRange,  // a number was consumed, but the target cannot hold it
  Comma,       // a decimal comma touches the number: the whole word is dropped
  End,         // end of input: nothing assigned
};

class Console {
 public:
  // `typed` and `shown` are the terminals at the input and the output, null
  // where the stream is a pipe or a file (its bytes are then code page 866).
  Console(std::FILE* in, std::FILE* out, const Terminal* typed = nullptr, const Terminal* shown = nullptr)
      : in_(in), out_(out), typed_(translating(typed)), shown_(translating(shown)) {}

  void write(std::string_view text);
  // False once a write to the output failed (a full device, a closed pipe).
  bool flush() { return std::fflush(out_) == 0 && std::ferror(out_) == 0; }

  // At a terminal the end of input is the operator saying stop: from the
  // first read that meets it, the dialogue is over.  Every later read finds
  // the end at once and the dialogue's texts are no longer shown, until
  // resumeOutput() lets the program say why it stopped.  From a pipe or a
  // file the end only leaves the answers unassigned, and the dialogue goes on.
  void endAbandons(bool atTerminal) { endAbandons_ = atTerminal; }
  bool abandoned() const { return abandoned_; }
  void resumeOutput() { silent_ = false; }

  // "%s": skips white space, reads one word.  At most text.size() - 1 bytes
  // are stored, then a terminator; `length` receives the word's whole length.
  Answer readWord(std::span<char> text, std::size_t& length);
  Answer readInt(int& value);     // "%d"
  Answer readFloat(float& value); // "%f", single precision, correctly rounded
  void skipWord();                // drops the next word (a refused answer)

  // Key wait where the input is no terminal: drops the rest of the current
  // input line through its line feed, then takes one byte; a line feed,
  // a carriage return and the end of input count as Enter (13).
  int keyFromStream();

  std::FILE* inputStream() const { return in_; }
  const Terminal* inputTerminal() const { return typed_; }

 private:
  static const Terminal* translating(const Terminal* t) { return t != nullptr && t->translates() ? t : nullptr; }
  int get();
  int typedCharacter(int first);
  void unget(int c);
  void skipSpace();
  bool dropCommaWord(int c);

  std::FILE* in_;
  std::FILE* out_;
  const Terminal* typed_;
  const Terminal* shown_;
  bool endAbandons_ = false;
  bool abandoned_ = false;
  bool silent_ = false;
  int pendingByte_ = EOF;  // a typed byte read ahead, not yet decoded
  std::array<int, 8> pushedBack_{};
  std::size_t pushedCount_ = 0;
};

// Whether the stream is a terminal (a console on Windows) a person types at
// or reads.
bool isTerminal(std::FILE* stream);

// Waits for one key without echo.  On a terminal the key is read raw (Enter 13,
// Esc 27, Ctrl+C 3, a function or cursor key 0 or 224 with the rest of its
// sequence consumed); otherwise as Console::keyFromStream.
int waitKey(Console& console);

// Puts the console into the state the programs expect for the time of a run
// and restores it at the end: on Windows code page 866 for the console's
// output and input, elsewhere the locale's character set for a terminal.
class ConsoleSession {
 public:
  ConsoleSession();
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  // The terminal at standard input and at standard output where it needs its
  // texts translated; null for a pipe, a file, or a terminal of code page 866.
  const Terminal* inputTerminal() const;
  const Terminal* outputTerminal() const;
  // For the texts read by people only (help, version, the viewer's report and
  // messages), wherever they go: on Linux the locale's character set also on
  // pipes and in files, so that a pager, grep or an editor shows them; null
  // where they stay code page 866 (the C locale, Windows).
  const Terminal* readerTerminal() const;

 private:
  Terminal terminal_;
  [[maybe_unused]] unsigned previousCodePage_ = 0;  // used by the Windows console only
};

// One console text with its values.
inline void print(Console& console, std::string_view format, std::initializer_list<FormatArg> args = {}) {
  std::array<char, kStatementRoom> text;
  console.write({text.data(), formatTo(text, format, args, LineEnd::AsIs)});
}

}  // namespace ranvek
