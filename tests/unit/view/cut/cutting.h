// The simulation of the cut fed as the viewer's walker feeds it, on a stock
// given as --stock gives it: for the tests of the cut and of its pictures.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "view/cut/simulation.h"

namespace ranvek::view::cut {

// The simulation fed as the walker feeds it.
struct Cutting {
  StockPlan plan;
  std::unique_ptr<Simulation> simulation;

  Cutting(Point low, Point high, double cell, unsigned workers = 0, bool inOrder = false, unsigned lanes = 0) {
    StockSurvey none;
    Survey survey;
    CutOptions options;
    options.stockGiven = true;
    options.stockLow = low;
    options.stockHigh = high;
    options.cell = cell;
    plan = planStock(survey, none, options);
    simulation = std::make_unique<Simulation>(plan, options, workers, inOrder, lanes);
  }
  void tool(const std::string& kind, std::vector<double> values) {
    Statement s;
    s.word = Word::ToolData;
    kinds.push_back(kind);
    s.kind = kinds.back();
    s.valueCount = values.size();
    std::copy(values.begin(), values.end(), s.values.begin());
    simulation->toolStarted(s);
    simulation->toolData(s);
  }
  double at(double x, double y) const {
    const Grid& g = simulation->grid();
    const auto column = static_cast<std::size_t>((x - g.originX) / g.cell);
    const auto row = static_cast<std::size_t>((y - g.originY) / g.cell);
    return simulation->heights()[row * g.columns + column];
  }
  std::vector<std::string> kinds = std::vector<std::string>();
};

}  // namespace ranvek::view::cut
