#include "platform/console.h"

#include <charconv>
#include <cstring>
#include <system_error>

#include "text/numbers.h"

namespace ranvek {
namespace {

constexpr int kEnter = 13;
// The way many write a fraction; the answers take a full stop only.
constexpr int kDecimalComma = ',';

bool isSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(int c) { return c >= '0' && c <= '9'; }

// A number is kept for conversion up to this many characters; the digits
// beyond are consumed but make the answer out of range.
constexpr std::size_t kNumberText = 128;

struct NumberText {
  std::array<char, kNumberText> text{};
  std::size_t size = 0;
  bool tooLong = false;
  void add(int c) {
    if (size < text.size()) {
      text[size++] = static_cast<char>(c);
    } else {
      tooLong = true;
    }
  }
};

}  // namespace

void Console::write(std::string_view text) {
  if (silent_) return;
  if (shown_ != nullptr) {
    shown_->write(out_, text);
  } else {
    std::fwrite(text.data(), 1, text.size(), out_);
  }
}

int Console::get() {
  if (pushedCount_ > 0) return pushedBack_[--pushedCount_];
  if (abandoned_) return EOF;
  int c = pendingByte_;
  pendingByte_ = EOF;
  if (c == EOF) c = std::fgetc(in_);
  if (c == EOF && endAbandons_) abandoned_ = silent_ = true;
  if (typed_ == nullptr || c < 0x80) return c;
  return typedCharacter(c);
}

// The bytes of one typed character, however they arrive, make one code page
// 866 byte.  A byte that breaks a character off is kept for the next one.
int Console::typedCharacter(int first) {
  std::array<unsigned char, Terminal::kLongestCharacter> bytes{static_cast<unsigned char>(first)};
  std::size_t count = 1;
  unsigned char letter = kNoCharacter;
  for (;;) {
    switch (typed_->decode({bytes.data(), count}, letter)) {
      case Decoded::Char: return letter;
      case Decoded::More: {
        const int c = std::fgetc(in_);
        if (c == EOF) return kNoCharacter;
        bytes[count++] = static_cast<unsigned char>(c);
        break;
      }
      case Decoded::Invalid:
        if (count > 1) pendingByte_ = bytes[count - 1];
        return kNoCharacter;
    }
  }
}

void Console::unget(int c) {
  if (c != EOF && pushedCount_ < pushedBack_.size()) pushedBack_[pushedCount_++] = c;
}

void Console::skipSpace() {
  int c = get();
  while (isSpace(c)) c = get();
  unget(c);
}

Answer Console::readWord(std::span<char> text, std::size_t& length) {
  flush();
  skipSpace();
  int c = get();
  if (c == EOF) return Answer::End;
  length = 0;
  const std::size_t capacity = text.size() - 1;
  while (c != EOF && !isSpace(c)) {
    if (length < capacity) text[length] = static_cast<char>(c);
    ++length;
    c = get();
  }
  text[length < capacity ? length : capacity] = '\0';
  unget(c);
  return Answer::Read;
}

// A decimal comma where a number begins or goes on: the word is no answer
// to take in part, and nothing of it is left for the next question.
bool Console::dropCommaWord(int c) {
  if (c != kDecimalComma) return false;
  while (c != EOF && !isSpace(c)) c = get();
  unget(c);
  return true;
}

void Console::skipWord() {
  skipSpace();
  int c = get();
  while (c != EOF && !isSpace(c)) c = get();
  unget(c);
}

Answer Console::readInt(int& value) {
  flush();
  skipSpace();
  NumberText number;
  int c = get();
  if (c == EOF) return Answer::End;
  if (c == '+' || c == '-') {
    const int next = get();
    if (dropCommaWord(next)) return Answer::Comma;
    if (!isDigit(next)) {
      unget(next);
      unget(c);
      return Answer::NotANumber;
    }
    if (c == '-') number.add(c);
    c = next;
  } else if (dropCommaWord(c)) {
    return Answer::Comma;
  } else if (!isDigit(c)) {
    unget(c);
    return Answer::NotANumber;
  }
  while (isDigit(c)) {
    number.add(c);
    c = get();
  }
  if (dropCommaWord(c)) return Answer::Comma;
  unget(c);
  int parsed = 0;
  const auto [end, error] = std::from_chars(number.text.data(), number.text.data() + number.size, parsed);
  if (number.tooLong || error != std::errc{}) return Answer::OutOfRange;
  value = parsed;
  return Answer::Read;
}

Answer Console::readFloat(float& value) {
  flush();
  skipSpace();
  NumberText number;
  int c = get();
  if (c == EOF) return Answer::End;
  // Up to three characters may have to go back: a sign, a full stop and the
  // byte that shows there is no digit after them.
  std::array<int, 3> taken{};
  std::size_t takenCount = 0;
  if (c == '+' || c == '-') {
    taken[takenCount++] = c;
    if (c == '-') number.add(c);
    c = get();
  }
  if (c == '.') {
    taken[takenCount++] = c;
    c = get();
  }
  const bool leadingDot = takenCount > 0 && taken[takenCount - 1] == '.';
  if (dropCommaWord(c)) return Answer::Comma;
  if (!isDigit(c)) {
    unget(c);
    while (takenCount > 0) unget(taken[--takenCount]);
    return Answer::NotANumber;
  }
  if (leadingDot) number.add('.');
  bool seenDot = leadingDot;
  while (isDigit(c) || (c == '.' && !seenDot)) {
    if (c == '.') seenDot = true;
    number.add(c);
    c = get();
  }
  if (c == 'e' || c == 'E') {
    const int marker = c;
    int sign = get();
    int first = sign;
    if (sign == '+' || sign == '-') first = get();
    if (isDigit(first)) {
      number.add('e');
      if (sign == '-') number.add('-');
      c = first;
      while (isDigit(c)) {
        number.add(c);
        c = get();
      }
    } else {
      unget(first);
      if (first != sign) unget(sign);
      c = marker;
    }
  }
  if (dropCommaWord(c)) return Answer::Comma;
  unget(c);
  if (number.tooLong) return Answer::OutOfRange;
  // The text is a number by now; the conversion decides only its range.
  return leadingNumber({number.text.data(), number.size}, value) == Leading::Number ? Answer::Read
                                                                                    : Answer::OutOfRange;
}

int Console::keyFromStream() {
  flush();
  int c = get();
  while (c != EOF && c != '\n') c = get();
  c = get();
  if (c == EOF || c == '\n' || c == '\r') return kEnter;
  return c;
}

}  // namespace ranvek
