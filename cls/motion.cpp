// Feed, linear moves and arcs of one block.
#include <cmath>

#include "cls/converter.h"
#include "cls/statements.h"
#include "platform/text_file.h"
#include "text/format.h"
#include "text/numbers.h"

namespace ranvek {

// A block has one move at most: its feed goes before it.
void Converter::feedStep() {
  // readFeed sets feedPending only for a block that carries an F word, so FEDRAT appears once,
  // just before that block's move.
  if (block.feedPending == 1) writeStatement(*output, kFeedStatement, {kFedrat, block.feedRate});
}

void Converter::emitLinear() {
  feedStep();
  // readBlock has already placed this block's axis words in modal.position, and an absent axis
  // keeps its last value.
  const Point& at = modal.position;
  writeStatement(*output, kPointStatement, {kGoto, at.x, at.y, at.z});
}

void Converter::writeArc(const Statement& clockwise, const Statement& counterClockwise, double cx, double cy,
                         double cz, double radius) {
  // G2 takes the clockwise template and any other mode the counter-clockwise one. The tool's
  // diameter and radius texts become the last two numbers.
  writeStatement(*output, modal.motionMode == ClockwiseArc ? clockwise : counterClockwise,
                 {cx, cy, cz, radius, textToDouble(tool.diameterText.data()), textToDouble(tool.radiusText.data())});
  const Point& end = modal.position;
  // After the CIRCLE statement, a GOTO to the block's end point.
  writeStatement(*output, kArcEndMove, {end.x, end.y, end.z});
}

// NS-720: I and J are increments from the start point; always in XY.
void Converter::emitArcNs720() {
  feedStep();
  const double i = modal.centreI;
  const double j = modal.centreJ;
  // The centre is the start point plus the increments. For example, a start of (10, 5) with I=3
  // and J=-4 gives a centre of (13, 1) and a radius of 5.
  writeArc(kArcXYClockwise, kArcXYCounterClockwise, path.previous.x + i, path.previous.y + j, modal.position.z,
           std::sqrt(i * i + j * j));
}

void Converter::emitArcXY() {
  feedStep();
  const Modal& m = modal;
  const double dx = m.centreI - path.previous.x;
  const double dy = m.centreJ - path.previous.y;
  writeArc(kArcXYClockwise, kArcXYCounterClockwise, m.centreI, m.centreJ, m.position.z, std::sqrt(dx * dx + dy * dy));
}

void Converter::emitArcXZ() {
  feedStep();
  const Modal& m = modal;
  const double dx = m.centreI - path.previous.x;
  const double dz = m.centreK - path.previous.z;
  // In XZ the centre takes its Y from the end point.
  writeArc(kArcXZClockwise, kArcXZCounterClockwise, m.centreI, m.position.y, m.centreK, std::sqrt(dx * dx + dz * dz));
}

void Converter::emitArcYZ() {
  feedStep();
  const Modal& m = modal;
  const double dy = m.centreJ - path.previous.y;
  const double dz = m.centreK - path.previous.z;
  // In YZ the centre takes its X from the end point.
  writeArc(kArcYZClockwise, kArcYZCounterClockwise, m.position.x, m.centreJ, m.centreK, std::sqrt(dy * dy + dz * dz));
}

}  // namespace ranvek
