/*
 * Converts the program one line at a time and writes the CLS trailer at the end. run() keeps two
 * line buffers: one holds the block being handled, the other holds the line read after it. Each
 * line goes through readBlock and dispatchBlock. The shared position and previousPosition fields
 * start at the approach point.
 */
#include "decode/converter.h"

#include <cstring>

#include "text/format.h"
#include "cls/statements.h"
#include "editions/edition.h"
#include "platform/console.h"
#include "platform/text_file.h"

namespace ranvek {

Point widen(const SinglePoint& p) { return {p.x, p.y, p.z}; }

// The plane starts from the edition's initialPlane, not from a fixed value.
Converter::Converter(const Edition& ed) : edition(&ed), plane(ed.initialPlane) {}

Converter::~Converter() = default;

// A read that returns no characters counts as the end of input.
bool Converter::readLine(char* buffer) { return input->readLine(buffer, kLineChars) > 0; }

void Converter::clearBlockFields() {
  missingX = missingY = missingZ = 0;
  dwellCode = 0;
  feedPending = 0;
  feedRate = 0;
  g58Seen = 0;
  xWord = yWord = zWord = 0;
  rapidOrAbsolute = 0;
  lastGCode = 0;
}

int Converter::run() {
  toolLoadPending = 1;
  // The first block's moves and arcs start from the approach point.
  position = previousPosition = widen(approachPoint);
  // The two buffers take turns: the next line is read into the one whose
  // block is done.
  char* spare = nextLineBuffer.data();
  currentLine = readLine(currentLineBuffer.data()) ? currentLineBuffer.data() : nullptr;
  nextLine = readLine(spare) ? spare : nullptr;
  while (currentLine != nullptr) {
    readBlock(currentLine);
    dispatchBlock();
    // The operator ended the dialogue: nothing more of this file is wanted.
    if (console != nullptr && console->abandoned()) return 0;
    // The buffer whose block is done becomes the target of the next read.
    spare = currentLine;
    if (nextLine == nullptr) {
      currentLine = nullptr;
    } else {
      currentLine = nextLine;
      // Block fields are reset only when another line follows, just before readBlock reads it.
      clearBlockFields();
    }
    nextLine = readLine(spare) ? spare : nullptr;
  }
  // The trailer comes after the last block: final feed, return to the approach point, spindle off,
  // tool unload, end of path.
  writeTrailer();
  return 0;
}

void Converter::writeTrailer() {
  writeStatement(*output, kFinalFeed);
  writeStatement(*output, kPointStatement, {kGoto, approachPoint.x, approachPoint.y, approachPoint.z});
  writeStatement(*output, kSpindleOff);
  writeStatement(*output, kToolUnload);
  writeStatement(*output, kEndOfPath);
}

}  // namespace ranvek
