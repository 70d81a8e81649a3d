// The sheet the picture of a path is drawn on: the title, the four views
// (layout.h) with the footer below them (the scale bar and the overall
// size), and the panel of the legend and the findings, right of the views or
// below them, whichever leaves the views the larger scale; within a browser
// window.  The picture draws on it, and the page puts its views where the
// picture does: both lay the sheet out from the survey.
#pragma once

#include <cstddef>

#include "view/layout/layout.h"
#include "view/path/survey.h"

namespace ranvek::view {

struct Sheet {
  // Page units.
  static constexpr double kMargin = 20;
  static constexpr double kFooter = 52;      // below the views
  static constexpr double kPanelGap = 30;
  static constexpr double kPanelWidth = 480;  // a column of the legend and the findings
  static constexpr double kLine = 16;         // a line of the panel

  Layout layout;
  double width = 0, height = 0;
  double footerTop = 0;
  // The panel: lines in columns of `rows`, and the tools and findings it
  // shows.
  double panelLeft = 0, panelTop = 0;
  std::size_t columns = 1, rows = 0;
  std::size_t tools = 0, findings = 0;
};

Sheet layOutSheet(const Survey& survey);

// The panel's line where a tool's lines begin at line `at`, the next
// column's first when they would not fit in this one.
std::size_t toolStart(std::size_t at, std::size_t rows);

}  // namespace ranvek::view
