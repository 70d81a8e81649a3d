// Reads one block of the control program into the converter's state.
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "decode/converter.h"
#include "decode/numbers.h"
#include "decode/scan_word.h"

namespace ranvek {
namespace {

enum GCode : int {
  RapidMove = 0,            // G0
  LinearMove = 1,           // G1
  ClockwiseArcMove = 2,     // G2
  CounterClockwiseMove = 3, // G3
  DwellCode = 4,            // G4
  SelectXZPlane = 18,       // G18
  SelectYZPlane = 19,       // G19
  G58Code = 58,             // G58
  AbsoluteMode = 90,        // G90
};

using AxisText = std::array<char, 20>;  // X Y Z I J K: 19 characters
using ShortText = std::array<char, 12>; // tool word, F, G: 11 characters

// The letters the block reader asks for, each with its slot in the table of
// first occurrences; every other byte has the slot after them, which nothing reads.
enum Slot : std::uint8_t { SlotX, SlotY, SlotZ, SlotI, SlotJ, SlotK, SlotCyrillicTe, SlotT, SlotF, SlotG, kNoSlot };

constexpr std::array<std::uint8_t, 256> kSlotOfByte = [] {
  std::array<std::uint8_t, 256> slots{};
  slots.fill(kNoSlot);
  const std::pair<char, Slot> letters[] = {{'X', SlotX}, {'Y', SlotY}, {'Z', SlotZ},
                                           {'I', SlotI}, {'J', SlotJ}, {'K', SlotK},
                                           {kCyrillicTe, SlotCyrillicTe}, {'T', SlotT},
                                           {'F', SlotF}, {'G', SlotG}};
  for (const auto& [letter, slot] : letters) slots[static_cast<unsigned char>(letter)] = slot;
  return slots;
}();

// Where each letter first stands in a line, found in one pass over it.
struct FirstLetters {
  std::array<const char*, kNoSlot + 1> at{};
  const char* end;  // the line's terminator

  // From the end backwards, so that the first occurrence is the one that stays.
  explicit FirstLetters(const char* line) : end(line + std::strlen(line)) {
    for (const char* p = end; p != line;) {
      --p;
      at[kSlotOfByte[static_cast<unsigned char>(*p)]] = p;
    }
  }

  // The word at the letter's first place, as scanWord gives it.
  int scan(Slot slot, std::span<char> text) const {
    return at[slot] != nullptr ? scanWordAt(at[slot], text) : 0;
  }
};

}  // namespace

void Converter::applyGCode() {
  switch (lastGCode) {
    case RapidMove: rapidOrAbsolute = kRapidOrAbsolute; break;
    case LinearMove: motionMode = Linear; break;
    case ClockwiseArcMove: motionMode = ClockwiseArc; break;
    case CounterClockwiseMove: motionMode = CounterClockwiseArc; break;
    case DwellCode: dwellCode = kDwell; position.x = savedX; break;
    case SelectXZPlane: plane = XZPlane; break;
    case SelectYZPlane: plane = YZPlane; break;
    case G58Code: g58Seen = 1; break;
    case AbsoluteMode: rapidOrAbsolute = kRapidOrAbsolute; break;
    default: plane = XYPlane; break;  // G17 and every code not listed
  }
}

void Converter::readBlock(char* line) {
  // A tool word in the previous block sends the tool back to the approach point.
  if (toolWord != 0) position = widen(approachPoint);
  savedX = position.x;

  const FirstLetters letters(line);
  AxisText axis;
  const auto readAxis = [&](Slot slot, float& word, double& target, int& missing) {
    if (const int n = letters.scan(slot, axis); n > 0) {
      convertFloat({axis.data(), static_cast<std::size_t>(n)}, word);
      target = word;
    } else {
      missing = 1;
    }
  };
  readAxis(SlotX, xWord, position.x, missingX);
  readAxis(SlotY, yWord, position.y, missingY);
  readAxis(SlotZ, zWord, position.z, missingZ);

  const auto readCentre = [&](Slot slot, float& word, double& centre) {
    if (const int n = letters.scan(slot, axis); n > 0) {
      convertFloat({axis.data(), static_cast<std::size_t>(n)}, word);
      centre = word;
    } else {
      word = 0;
    }
  };
  readCentre(SlotI, iWord, centreI);
  readCentre(SlotJ, jWord, centreJ);
  readCentre(SlotK, kWord, centreK);

  ShortText text;
  const auto textOf = [&](int n) { return std::string_view(text.data(), static_cast<std::size_t>(n)); };
  if (const int n = letters.scan(SlotCyrillicTe, text); n > 0) {
    convertInteger(textOf(n), toolWord);
    toolNumber = toolWord;
  } else {
    toolWord = 0;
  }
  if (const int n = letters.scan(SlotT, text); n > 0) {
    convertInteger(textOf(n), toolWord);
    toolNumber = toolWord;
  }

  if (const int n = letters.scan(SlotF, text); n > 0) {
    convertFloat(textOf(n), feedRate);
    feedPending = 1;
  } else {
    feedPending = 0;
  }

  // Every G of the line, comments included, from left to right, each with
  // the text that follows it.  The line itself is left as it was.
  for (const char* g = letters.at[SlotG]; g != nullptr;
       g = static_cast<const char*>(std::memchr(g + 1, 'G', static_cast<std::size_t>(letters.end - g - 1)))) {
    if (const int n = scanWordAt(g, text); n > 0) {
      convertDecimal(textOf(n), lastGCode);
      applyGCode();
    }
  }
}

}  // namespace ranvek
