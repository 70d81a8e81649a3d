// Reads one block of the control program: its words, and the modal state
// it changes.
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "decode/block_reader.h"
#include "decode/scan_word.h"
#include "text/numbers.h"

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
// first occurrences; every other byte has no slot, and the line's terminator
// ends the search.
enum Slot : std::uint8_t {
  SlotX, SlotY, SlotZ, SlotI, SlotJ, SlotK, SlotCyrillicTe, SlotT, SlotF, SlotG,
  kSlotCount, kNoSlot = kSlotCount, kEndOfLine
};

constexpr std::array<std::uint8_t, 256> kSlotOfByte = [] {
  std::array<std::uint8_t, 256> slots{};
  slots.fill(kNoSlot);
  const std::pair<char, Slot> letters[] = {{'X', SlotX}, {'Y', SlotY}, {'Z', SlotZ},
                                           {'I', SlotI}, {'J', SlotJ}, {'K', SlotK},
                                           {kCyrillicTe, SlotCyrillicTe}, {'T', SlotT},
                                           {'F', SlotF}, {'G', SlotG}};
  for (const auto& [letter, slot] : letters) slots[static_cast<unsigned char>(letter)] = slot;
  slots[0] = kEndOfLine;
  return slots;
}();

constexpr std::size_t kAxisCapacity = std::tuple_size_v<AxisText> - 1;
constexpr std::size_t kShortCapacity = std::tuple_size_v<ShortText> - 1;
// G words of one line whose numbers the pass keeps; a line with more is walked again.
constexpr std::size_t kKeptGCodes = 8;

// One pass over a line: where each letter first stands, and the numbers of
// the words that the short conversions read at once (X Y Z I J K F and every
// G).  Where a short conversion cannot be sure, the word is left to scanWord
// and the full conversions; a word read at once is skipped, which skips no
// letter, for its number holds none.
struct LinePass {
  std::array<const char*, kSlotCount> at{};
  std::array<float, kSlotCount> value;  // read only where `read` says so
  unsigned read = 0;  // bit per slot: `value` holds the word's number
  std::array<int, kKeptGCodes> gCodes;  // the first gCount of them
  std::size_t gCount = 0;
  bool gWalk = false;  // a G word that only the full walk reads

  explicit LinePass(const char* p) {
    for (;;) {
      std::uint8_t slot = kSlotOfByte[static_cast<unsigned char>(*p)];
      while (slot == kNoSlot) slot = kSlotOfByte[static_cast<unsigned char>(*++p)];
      if (slot == kEndOfLine) break;
      const char* word = p++;
      if (slot == SlotG) {
        if (at[SlotG] == nullptr) at[SlotG] = word;
        if (gWalk) continue;
        const std::size_t n = gCount < kKeptGCodes ? shortDecimal(p, kShortCapacity, gCodes[gCount]) : 0;
        if (n == 0) {
          gWalk = true;
        } else {
          ++gCount;
          p += n;
        }
        continue;
      }
      if (at[slot] != nullptr) continue;
      at[slot] = word;
      if (slot == SlotCyrillicTe || slot == SlotT) continue;
      const std::size_t n = shortFloat(p, slot == SlotF ? kShortCapacity : kAxisCapacity, value[slot]);
      if (n > 0) {
        read |= 1u << slot;
        p += n;
      }
    }
  }

  bool wasRead(Slot slot) const { return (read >> slot & 1u) != 0; }

  // The word at the letter's first place, as scanWord gives it.
  int scan(Slot slot, std::span<char> text) const {
    return at[slot] != nullptr ? scanWordAt(at[slot], text) : 0;
  }
};

// A word's number: read by the pass, or else by scanWord and "%f".
bool readNumber(const LinePass& letters, Slot slot, float& word) {
  if (letters.wasRead(slot)) {
    word = letters.value[slot];
    return true;
  }
  AxisText axis;
  const int n = letters.scan(slot, axis);
  if (n > 0) convertFloat({axis.data(), static_cast<std::size_t>(n)}, word);
  return n > 0;
}

void readAxis(const LinePass& letters, Slot slot, float& word, double& target, int& missing) {
  if (readNumber(letters, slot, word)) {
    target = word;
  } else {
    missing = 1;
  }
}

// An absent centre word leaves the centre as it was.
void readCentre(const LinePass& letters, Slot slot, float& word, double& centre) {
  if (readNumber(letters, slot, word)) {
    centre = word;
  } else {
    word = 0;
  }
}

std::string_view textOf(const ShortText& text, int n) { return {text.data(), static_cast<std::size_t>(n)}; }

void readTool(const LinePass& letters, Modal& modal) {
  if (letters.at[SlotCyrillicTe] == nullptr && letters.at[SlotT] == nullptr) {
    modal.toolWord = 0;  // the usual line
    return;
  }
  ShortText text;
  if (const int n = letters.scan(SlotCyrillicTe, text); n > 0) {
    convertInteger(textOf(text, n), modal.toolWord);
    modal.toolNumber = modal.toolWord;
  } else {
    modal.toolWord = 0;
  }
  if (const int n = letters.scan(SlotT, text); n > 0) {
    convertInteger(textOf(text, n), modal.toolWord);
    modal.toolNumber = modal.toolWord;
  }
}

void readFeed(const LinePass& letters, Block& block) {
  ShortText text;
  if (letters.wasRead(SlotF)) {
    block.feedRate = letters.value[SlotF];
    block.feedPending = 1;
  } else if (const int n = letters.scan(SlotF, text); n > 0) {
    convertFloat(textOf(text, n), block.feedRate);
    block.feedPending = 1;
  }
}

void applyGCode(Modal& modal, Block& block) {
  switch (block.lastGCode) {
    case RapidMove: block.rapidOrAbsolute = kRapidOrAbsolute; break;
    case LinearMove: modal.motionMode = Linear; break;
    case ClockwiseArcMove: modal.motionMode = ClockwiseArc; break;
    case CounterClockwiseMove: modal.motionMode = CounterClockwiseArc; break;
    case DwellCode: block.dwellCode = kDwell; modal.position.x = block.savedX; break;
    case SelectXZPlane: modal.plane = XZPlane; break;
    case SelectYZPlane: modal.plane = YZPlane; break;
    case G58Code: block.g58Seen = 1; break;
    case AbsoluteMode: block.rapidOrAbsolute = kRapidOrAbsolute; break;
    default: modal.plane = XYPlane; break;  // G17 and every code not listed
  }
}

// Every G of the line, comments included, from left to right, each with
// the text that follows it.  The line itself is left as it was.
void readGCodes(const LinePass& letters, const char* line, Modal& modal, Block& block) {
  if (!letters.gWalk) {
    for (std::size_t i = 0; i < letters.gCount; ++i) {
      block.lastGCode = letters.gCodes[i];
      applyGCode(modal, block);
    }
    return;
  }
  ShortText text;
  const char* const end = line + std::strlen(line);
  for (const char* g = letters.at[SlotG]; g != nullptr;
       g = static_cast<const char*>(std::memchr(g + 1, 'G', static_cast<std::size_t>(end - g - 1)))) {
    if (const int n = scanWordAt(g, text); n > 0) {
      convertDecimal(textOf(text, n), block.lastGCode);
      applyGCode(modal, block);
    }
  }
}

}  // namespace

void readBlock(const char* line, const SinglePoint& approachPoint, Modal& modal, Block& block) {
  block = Block{};
  // A tool word in the previous block sends the tool back to the approach point.
  if (modal.toolWord != 0) modal.position = widen(approachPoint);
  block.savedX = modal.position.x;

  const LinePass letters(line);
  readAxis(letters, SlotX, block.xWord, modal.position.x, block.missingX);
  readAxis(letters, SlotY, block.yWord, modal.position.y, block.missingY);
  readAxis(letters, SlotZ, block.zWord, modal.position.z, block.missingZ);
  readCentre(letters, SlotI, modal.iWord, modal.centreI);
  readCentre(letters, SlotJ, modal.jWord, modal.centreJ);
  readCentre(letters, SlotK, modal.kWord, modal.centreK);
  readTool(letters, modal);
  readFeed(letters, block);
  readGCodes(letters, line, modal, block);
}

}  // namespace ranvek
