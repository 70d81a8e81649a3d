#include "cls/converter.h"

#include <utility>

#include "cls/edition.h"
#include "cls/statements.h"
#include "platform/console.h"
#include "platform/text_file.h"
#include "text/format.h"

namespace ranvek {

void Converter::run() {
  const Point start = widen(approachPoint);
  modal = Modal{.position = start, .plane = edition->initialPlane};
  block = Block{};
  path = Path{.previous = start};
  tool = Tool{};
  // A line is read a block ahead, into the buffer whose block is done: the
  // block reader's loads of eight bytes then find it in the cache, not in
  // the reader's stores still on their way.
  const auto readLine = [this](char* buffer) { return input->readLine(buffer, kLineChars) > 0; };
  char* current = lines[0].data();
  char* next = lines[1].data();
  bool haveCurrent = readLine(current);
  bool haveNext = readLine(next);
  while (haveCurrent) {
    readBlock(current, approachPoint, modal, block);
    dispatchBlock();
    // The operator ended the dialogue: nothing more of this file is wanted.
    if (console != nullptr && console->abandoned()) return;
    std::swap(current, next);
    haveCurrent = haveNext;
    haveNext = readLine(next);
  }
  writeTrailer();
}

void Converter::writeTrailer() {
  writeStatement(*output, kFinalFeed);
  writeStatement(*output, kPointStatement, {kGoto, approachPoint.x, approachPoint.y, approachPoint.z});
  writeStatement(*output, kSpindleOff);
  writeStatement(*output, kToolUnload);
  writeStatement(*output, kEndOfPath);
}

}  // namespace ranvek
