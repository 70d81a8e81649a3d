/*
 * Writes the cut simulation's summary to the console, one line at a time. It reports the stock's
 * bounds and cell grid, the total volume removed, and each listed tool's share with notes on its
 * shape. It then adds one line for tools past the listed ones, material cut before any tool, the
 * lowest cut point, and, when verbose, the timing. Every line is built in a single TextLine and
 * flushed by put, which also empties it for the next line.
 */
#include <algorithm>
#include <cmath>

#include "platform/console.h"
#include "text/cp866.h"
#include "view/cut/simulation.h"
#include "view/path/describe.h"

namespace ranvek::view::cut {
namespace {

// Adds the newline, writes the line and clears it. Every later line depends on the clear, or its
// text would run on from the one before.
void put(Console& console, TextLine& line) {
  line.text("\n");
  console.write(line.view());
  line.clear();
}

// A volume to a tenth: "2635.6".
void tenths(TextLine& line, double value) {
  // Clamping to [0, 1e17] keeps ten times the value within a 64-bit count after llround. NaN and
  // infinities print as 0.0.
  constexpr double kLargest = 1e17;
  const double kept = std::isfinite(value) ? std::clamp(value, 0.0, kLargest) : 0;
  const auto count = static_cast<std::uint64_t>(std::llround(kept * 10));
  // The tenths are split as whole integers, so rounding carries over correctly. For example,
  // 2635.96 gives llround(26359.6) = 26360, which prints as 2636 and 0.
  line.number(count / 10).text(".").number(count % 10);
}

void volume(TextLine& line, double value) {
  tenths(line, value);
  line.text(" куб. мм"_cp866);
}

}  // namespace

void writeCutReport(Console& console, const Simulation& simulation, bool verbose) {
  const StockPlan& plan = simulation.plan();
  TextLine line;
  line.text("Заготовка, мм: X "_cp866).fixed(plan.low.x).text(" .. ").fixed(plan.high.x);
  line.text(", Y ").fixed(plan.low.y).text(" .. ").fixed(plan.high.y);
  line.text(", Z ").fixed(plan.low.z).text(" .. ").fixed(plan.high.z);
  if (plan.chosenStock) line.text(" (по движению и инструментам)"_cp866);
  put(console, line);
  line.text("Ячейка, мм: "_cp866).fixed(plan.cell).text(" (").number(plan.columns).text(" x ").number(plan.rows);
  put(console, line.text(plan.chosenCell ? " ячеек, выбрана по заготовке)"_cp866 : " ячеек)"_cp866));
  line.text("Снято материала: "_cp866);
  volume(line, simulation.removedTotal());
  put(console, line);
  // Only the first kMaxTools tools get a line each. Any later tools share the kBeyond slot and are
  // reported together below.
  const std::size_t kept = std::min(simulation.toolCount(), kMaxTools);
  for (std::size_t slot = 0; slot < kept; ++slot) {
    const CutTool& tool = simulation.tool(slot);
    line.text("  ").number(slot + 1).text(". ");
    volume(line, simulation.removed(slot));
    if (!tool.described) {
      line.text(", без TLDATA/: снимает как игла в ячейку"_cp866);
    } else {
      // Printed as a diameter, which is twice the holder radius.
      line.text(", держатель "_cp866).fixed(2 * tool.holderRadius).text(" мм"_cp866);
      if (tool.adjusted) line.text(", размеры заменены ближайшей формой"_cp866);
      if (tool.anglesLeftOut) line.text(", углы b и a не учтены"_cp866);
    }
    put(console, line);
  }
  // Reports how many tools were not listed one by one, and the volume all of them removed
  // together.
  if (simulation.toolCount() > kept) {
    line.text("  ").text(kAndMore).number(simulation.toolCount() - kept).text(": ");
    volume(line, simulation.removed(Simulation::kBeyond));
    put(console, line);
  }
  // Material cut while no tool had started yet. The line appears only when some was removed.
  if (simulation.removed(Simulation::kNoTool) > 0) {
    line.text("  до первого инструмента: "_cp866);
    volume(line, simulation.removed(Simulation::kNoTool));
    put(console, line);
  }
  if (simulation.cutAny()) {
    const Point p = simulation.lowestCut();
    put(console, line.text("Нижняя точка съёма, мм: X "_cp866).fixed(p.x).text(" Y ").fixed(p.y).text(" Z ").fixed(p.z));
  } else {
    put(console, line.text("Материал не снят"_cp866));
  }
  if (verbose) {
    const double seconds = simulation.seconds();
    line.text("Съём: "_cp866).fixed(seconds).text(" с, ячеек "_cp866).number(simulation.cellsVisited());
    // Millions of cells a second. The line is skipped when no time was measured, which avoids
    // dividing by zero.
    if (seconds > 0) {
      line.text(", ").fixed(static_cast<double>(simulation.cellsVisited()) / seconds / 1e6).text(" млн ячеек/с"_cp866);
    }
    put(console, line);
  }
}

}  // namespace ranvek::view::cut
