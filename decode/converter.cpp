#include "decode/converter.h"

#include <cstring>

#include "cls/format.h"
#include "cls/statements.h"
#include "editions/edition.h"
#include "platform/text_file.h"

namespace ranvek {

Point widen(const SinglePoint& p) { return {p.x, p.y, p.z}; }

Converter::Converter(const Edition& ed) : edition(&ed), plane(ed.initialPlane) {}

Converter::~Converter() = default;

bool Converter::readLine(std::array<char, kLineChars + 2>& buffer) {
  return input->readLine(buffer.data(), kLineChars) > 0;
}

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
  position = previousPosition = widen(approachPoint);
  currentLine = readLine(currentLineBuffer) ? currentLineBuffer.data() : nullptr;
  nextLine = readLine(nextLineBuffer) ? nextLineBuffer.data() : nullptr;
  while (currentLine != nullptr) {
    readBlock(currentLine);
    dispatchBlock();
    if (nextLine == nullptr) {
      currentLine = nullptr;
    } else {
      currentLineBuffer = nextLineBuffer;
      clearBlockFields();
    }
    nextLine = readLine(nextLineBuffer) ? nextLineBuffer.data() : nullptr;
  }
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
