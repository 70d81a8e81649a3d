// Feed, linear moves and arcs of one block.
#include <cmath>

#include "platform/text_file.h"
#include "text/format.h"
#include "cls/statements.h"
#include "decode/converter.h"
#include "text/numbers.h"

namespace ranvek {

void Converter::feedStep() {
  if (feedPending == 1) {
    writeStatement(*output, kFeedStatement, {kFedrat, feedRate});
    feedPending = 0;
  }
}

void Converter::emitLinear() {
  feedStep();
  writeStatement(*output, kPointStatement, {kGoto, position.x, position.y, position.z});
}

void Converter::writeArc(const Statement& clockwise, const Statement& counterClockwise, double cx, double cy,
                         double cz, double radius) {
  writeStatement(*output, motionMode == ClockwiseArc ? clockwise : counterClockwise,
                 {cx, cy, cz, radius, textToDouble(cutterDiameterText.data()), textToDouble(cutterRadiusText.data())});
  writeStatement(*output, kArcEndMove, {position.x, position.y, position.z});
}

// NS-720: I and J are increments from the start point; always in XY.
void Converter::emitArcNs720() {
  feedStep();
  writeArc(kArcXYClockwise, kArcXYCounterClockwise, previousPosition.x + centreI, previousPosition.y + centreJ,
           position.z, std::sqrt(centreI * centreI + centreJ * centreJ));
}

void Converter::emitArcXY() {
  feedStep();
  const double dx = centreI - previousPosition.x;
  const double dy = centreJ - previousPosition.y;
  writeArc(kArcXYClockwise, kArcXYCounterClockwise, centreI, centreJ, position.z, std::sqrt(dx * dx + dy * dy));
}

void Converter::emitArcXZ() {
  feedStep();
  const double dx = centreI - previousPosition.x;
  const double dz = centreK - previousPosition.z;
  writeArc(kArcXZClockwise, kArcXZCounterClockwise, centreI, position.y, centreK, std::sqrt(dx * dx + dz * dz));
}

void Converter::emitArcYZ() {
  feedStep();
  const double dy = centreJ - previousPosition.y;
  const double dz = centreK - previousPosition.z;
  writeArc(kArcYZClockwise, kArcYZCounterClockwise, position.x, centreJ, centreK, std::sqrt(dy * dy + dz * dz));
}

}  // namespace ranvek
