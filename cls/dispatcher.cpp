// Decides what one block writes: skip rules, tool load and change, motion.
#include "cls/converter.h"
#include "cls/edition.h"
#include "cls/statements.h"
#include "platform/text_file.h"
#include "text/format.h"

namespace ranvek {

void Converter::dispatchBlock() {
  // Blocks that write nothing: no axis word, a dwell, a G58 block.
  if (block.missingX == 1 && block.missingY == 1 && block.missingZ == 1) return;
  if (block.dwellCode == kDwell) return;
  if (block.g58Seen == 1) return;
  // НЕЙРОН: a rapid or absolute block at the origin only sets the machine up.
  const Point& at = modal.position;
  if (controller == Neuron && block.rapidOrAbsolute == kRapidOrAbsolute && at.x == 0.0 && at.y == 0.0 &&
      at.z == 0.0)
    return;

  if (path.toolLoadPending == 1 || modal.toolNumber != path.activeTool) changeTool();
  writeMotion();
  path.previous = modal.position;
}

void Converter::changeTool() {
  if (path.toolLoadPending == 1) {
    defineTool(edition->firstTool);
    path.toolLoadPending = 0;
    path.activeTool = modal.toolNumber;
  }
  if (modal.toolNumber != path.activeTool) {
    writeStatement(*output, kArcEndMove, {approachPoint.x, approachPoint.y, approachPoint.z});
    writeStatement(*output, kSpindleOff);
    writeStatement(*output, kToolUnload);
    defineTool(edition->nextTool);
    path.activeTool = modal.toolNumber;
  }
}

void Converter::writeMotion() {
  if (modal.motionMode == Linear) {
    emitLinear();
  } else if (modal.motionMode == ClockwiseArc || modal.motionMode == CounterClockwiseArc) {
    if (controller == NS720) {
      emitArcNs720();
    } else if (controller == Indramat) {
      // INDRAMAT centres hold for one arc only.
      switch (modal.plane) {
        case XYPlane: emitArcXY(); modal.centreI = modal.centreJ = 0; break;
        case XZPlane: emitArcXZ(); modal.centreI = modal.centreK = 0; break;
        case YZPlane: emitArcYZ(); modal.centreJ = modal.centreK = 0; break;
        default: break;
      }
    } else {
      emitArcXY();
    }
  }
}

}  // namespace ranvek
