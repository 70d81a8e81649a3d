// Fuzz target: the address-word scanner over any line, any letter and any
// buffer capacity.
//
// Input: the letter, the capacity of the text buffer (0 to 63), then the line
// (cut at its first NUL byte, as a line of the control program would be).
// Both the line and the text buffer are heap blocks of exactly their size, so
// that a read past the terminator or a write past the buffer is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "decode/scan_word.h"
#include "fuzz/check.h"

namespace {

constexpr std::size_t kCapacities = 64;
constexpr char kUntouched = '\x5A';

bool isCapital(char c) { return c >= 'A' && c <= 'Z'; }
bool isNumberChar(char c) { return (c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-' || c == '.'; }
bool isSpecialLetter(char c) { return c == 'G' || c == 'X' || c == 'Y' || c == 'Z'; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const char letter = static_cast<char>(data[0]);
  const std::size_t capacity = data[1] % kCapacities;
  const std::size_t lineSize = size - 2;

  const auto line = std::make_unique<char[]>(lineSize + 1);
  std::memcpy(line.get(), data + 2, lineSize);
  line[lineSize] = '\0';
  const auto text = std::make_unique<char[]>(capacity);
  std::memset(text.get(), kUntouched, capacity);

  const int result = ranvek::scanWord(line.get(), letter, std::span<char>(text.get(), capacity));

  // What any result must satisfy: the bytes written are the result and the
  // terminator, nothing else is touched, and the text is what follows the
  // first occurrence of the letter.
  FUZZ_CHECK(result >= 0);
  const auto length = static_cast<std::size_t>(result);
  FUZZ_CHECK(length == 0 || length < capacity);
  const std::size_t written = length == 0 ? 0 : length + 1;
  for (std::size_t i = written; i < capacity; ++i) FUZZ_CHECK(text[i] == kUntouched);
  const char* found = letter == '\0' ? nullptr : std::strchr(line.get(), letter);
  if (found == nullptr) {
    FUZZ_CHECK(length == 0);
    return 0;
  }
  if (length == 0) return 0;
  FUZZ_CHECK(text[length] == '\0');
  FUZZ_CHECK(std::memcmp(text.get(), found + 1, length) == 0);
  const char first = found[1];
  if (isSpecialLetter(letter) && (isCapital(first) || first == '\n')) {
    FUZZ_CHECK(length == 1);
    return 0;
  }
  for (std::size_t i = 0; i < length; ++i) FUZZ_CHECK(isNumberChar(text[i]));
  // The run is cut only where the buffer is full.
  FUZZ_CHECK(length == capacity - 1 || !isNumberChar(found[1 + length]));
  return 0;
}
