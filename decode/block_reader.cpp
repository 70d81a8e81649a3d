// Reads one block of the control program into the converter's state.
#include <array>
#include <cstring>
#include <string_view>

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

  AxisText axis;
  const auto readAxis = [&](char letter, float& word, double& target, int& missing) {
    if (scanWord(line, letter, axis) > 0) {
      convertFloat(axis.data(), word);
      target = word;
    } else {
      missing = 1;
    }
  };
  readAxis('X', xWord, position.x, missingX);
  readAxis('Y', yWord, position.y, missingY);
  readAxis('Z', zWord, position.z, missingZ);

  const auto readCentre = [&](char letter, float& word, double& centre) {
    if (scanWord(line, letter, axis) > 0) {
      convertFloat(axis.data(), word);
      centre = word;
    } else {
      word = 0;
    }
  };
  readCentre('I', iWord, centreI);
  readCentre('J', jWord, centreJ);
  readCentre('K', kWord, centreK);

  ShortText text;
  if (scanWord(line, kCyrillicTe, text) > 0) {
    convertInteger(text.data(), toolWord);
    toolNumber = toolWord;
  } else {
    toolWord = 0;
  }
  if (scanWord(line, 'T', text) > 0) {
    convertInteger(text.data(), toolWord);
    toolNumber = toolWord;
  }

  if (scanWord(line, 'F', text) > 0) {
    convertFloat(text.data(), feedRate);
    feedPending = 1;
  } else {
    feedPending = 0;
  }

  // Every G of the line, comments included, from left to right, each with
  // the text that follows it.  The line itself is left as it was.
  for (const char* g = std::strchr(line, 'G'); g != nullptr; g = std::strchr(g + 1, 'G')) {
    if (scanWord(g, 'G', text) > 0) {
      convertDecimal(text.data(), lastGCode);
      applyGCode();
    }
  }
}

}  // namespace ranvek
