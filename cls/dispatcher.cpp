// Decides what one block writes: skip rules, tool load and change, motion.
#include "platform/text_file.h"
#include "text/format.h"
#include "cls/statements.h"
#include "decode/converter.h"
#include "editions/edition.h"

namespace ranvek {
int Converter::dispatchBlock() {
  if (missingX == 1 && missingY == 1 && missingZ == 1) return NoAxisWords;
  if (dwellCode == kDwell) return Dwell;
  if (g58Seen == 1) return G58Block;
  // НЕЙРОН: a rapid or absolute block at the origin only sets the machine up.
  if (controller == Neuron && rapidOrAbsolute == kRapidOrAbsolute && position.x == 0.0 && position.y == 0.0 &&
      position.z == 0.0)
    return NeuronOriginBlock;

  if (toolLoadPending == 1) {
    defineTool(edition->firstTool);
    toolLoadPending = 0;
    activeTool = toolNumber;
  }
  if (toolNumber != activeTool) {
    writeStatement(*output, kArcEndMove, {approachPoint.x, approachPoint.y, approachPoint.z});
    writeStatement(*output, kSpindleOff);
    writeStatement(*output, kToolUnload);
    defineTool(edition->nextTool);
    activeTool = toolNumber;
  }

  if (motionMode == Linear) {
    emitLinear();
  } else if (motionMode == ClockwiseArc || motionMode == CounterClockwiseArc) {
    if (controller == NS720) {
      emitArcNs720();
    } else if (controller == Indramat) {
      // INDRAMAT centres hold for one arc only.
      switch (plane) {
        case XYPlane: emitArcXY(); centreI = centreJ = 0; break;
        case XZPlane: emitArcXZ(); centreI = centreK = 0; break;
        case YZPlane: emitArcYZ(); centreJ = centreK = 0; break;
        default: break;
      }
    } else {
      emitArcXY();
    }
  }
  previousPosition = position;
  return 0;
}

}  // namespace ranvek
