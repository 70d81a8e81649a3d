// The stock and the field's cells (simulation.h): the stock a user would
// expect from the motion, or the one given, in whole cells.
#include <algorithm>
#include <cmath>

#include "simulation_parts.h"
#include "text/cp866.h"

namespace ranvek::view::cut {
namespace {

// Below the lowest tip, the bottom of a stock chosen from the motion.
constexpr double kBelowTip = 1.0;

std::string_view kTooManyCells = "ячейка мала для заготовки: по стороне больше 4096 ячеек"_cp866;

}  // namespace

void StockSurvey::reached(Point p) {
  if (hasFrom_ && length(p - from_) < kSamePoint) return;
  highest = hasHighest ? std::max(highest, p.z) : p.z;
  hasHighest = true;
}

void StockSurvey::line(Point, Point to, std::uint64_t) { reached(to); }

void StockSurvey::arc(const Arc& arc, std::uint64_t) {
  reached(arc.end);
  // The top of an arc in a vertical plane.
  const double along = arc.u.z, across = arc.v.z;
  if (along != 0 || across != 0) {
    const double angle = std::fmod(std::atan2(-across, along) + 4 * kPi, 2 * kPi);
    if (angle <= arc.sweep) reached(arc.at(angle));
  }
}

StockPlan planStock(const Survey& survey, const StockSurvey& stock, const CutOptions& options) {
  StockPlan plan;
  if (options.stockGiven) {
    plan.low = options.stockLow;
    plan.high = options.stockHigh;
  } else {
    plan.chosenStock = true;
    const Box& box = survey.box;
    const Point low = box.empty ? Point{0, 0, -kBelowTip} : box.low;
    const Point high = box.empty ? Point{0, 0, 0} : box.high;
    double grow = 0;
    for (std::size_t i = 0; i < std::min(survey.toolCount, kMaxTools); ++i) {
      const ToolRecord& tool = survey.tools[i];
      if (tool.valueCount > 0 && std::isfinite(tool.values[0])) grow = std::max(grow, tool.values[0] / 2);
    }
    grow = std::min(grow, kLargestSize);
    const double top = low.z < 0 ? 0 : stock.hasHighest ? stock.highest : high.z;
    plan.low = {low.x - grow, low.y - grow, std::min(low.z, top) - kBelowTip};
    plan.high = {high.x + grow, high.y + grow, top};
  }
  const double width = plan.high.x - plan.low.x, depth = plan.high.y - plan.low.y;
  const double longer = std::max(width, depth);
  plan.chosenCell = options.cell <= 0;
  plan.cell = plan.chosenCell ? (longer > 0 ? longer / static_cast<double>(kDefaultCells) : 1.0) : options.cell;
  // A side that is a whole number of cells but for rounding takes no more.
  const auto cells = [&plan](double side) { return std::max(1.0, std::ceil(side / plan.cell - 1e-6)); };
  const double columns = cells(width), rows = cells(depth);
  if (columns > static_cast<double>(kMostCells) || rows > static_cast<double>(kMostCells)) {
    plan.problem = kTooManyCells;
    return plan;
  }
  plan.columns = static_cast<std::size_t>(columns);
  plan.rows = static_cast<std::size_t>(rows);
  plan.high.x = plan.low.x + columns * plan.cell;
  plan.high.y = plan.low.y + rows * plan.cell;
  return plan;
}

}  // namespace ranvek::view::cut
