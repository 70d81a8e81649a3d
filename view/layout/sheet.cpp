#include "view/layout/sheet.h"

#include <algorithm>

namespace ranvek::view {
namespace {

// The page fits a browser window of 1400 x 900 and a few units (the
// window's own bars take the rest of 1400 x 1000).
constexpr double kMostPageWidth = 1380;
constexpr double kMostPageHeight = 900;
constexpr double kMargin = Sheet::kMargin;
constexpr double kViewsTop = 46;  // below the title
constexpr double kFooter = Sheet::kFooter;
constexpr double kPanelGap = Sheet::kPanelGap;
constexpr double kPanelWidth = Sheet::kPanelWidth;
constexpr double kLine = Sheet::kLine;
constexpr std::size_t kMostRowsBelow = 14;  // the panel's rows when it lies below the views

// The lines of a tool in the panel; they stay in one column.
constexpr std::size_t kToolLines = 3;

// The panel's lines, in columns of `rows`, with this many tools and findings
// shown.
std::size_t panelLines(const Survey& survey, std::size_t tools, std::size_t findings, std::size_t rows) {
  std::size_t at = 1;
  for (std::size_t i = 0; i < tools; ++i) at = toolStart(at, rows) + kToolLines;
  return at + (tools < survey.toolCount ? 1 : 0) + 2 + findings + (findings < survey.findingCount ? 1 : 0);
}

// The panel's lines with every tool and finding kept.
std::size_t allPanelLines(const Survey& survey, std::size_t rows) {
  return panelLines(survey, std::min(survey.toolCount, kMaxTools), std::min(survey.findingCount, kMaxFindings), rows);
}

// How many pieces of `each` fit in `room`: none when the room is not there
// (a box too large for the page leaves less than none, or no number at all).
std::size_t fitting(double room, double each) {
  const double count = room / each;
  return count >= 1 ? static_cast<std::size_t>(std::min(count, 1e6)) : 0;
}

Sheet withPanelRight(const Survey& survey) {
  Sheet sheet;
  const Rect area{kMargin, kViewsTop, kMostPageWidth - 2 * kMargin - kPanelGap - kPanelWidth,
                  kMostPageHeight - kViewsTop - kFooter - kMargin};
  sheet.layout = placeViews(survey.box, survey.workBox, area);
  sheet.panelLeft = kMargin + sheet.layout.width + kPanelGap;
  sheet.panelTop = kViewsTop;
  sheet.rows = static_cast<std::size_t>((kMostPageHeight - kMargin - kViewsTop) / kLine);
  const std::size_t room = fitting(kMostPageWidth - kMargin - sheet.panelLeft, kPanelWidth);
  const std::size_t wanted = allPanelLines(survey, sheet.rows);
  sheet.columns = std::clamp<std::size_t>((wanted + sheet.rows - 1) / sheet.rows, 1, std::max<std::size_t>(room, 1));
  const std::size_t used = std::min(sheet.rows, wanted);
  sheet.width = sheet.panelLeft + static_cast<double>(sheet.columns) * kPanelWidth + kMargin;
  sheet.height = std::max(kViewsTop + sheet.layout.height + kFooter, kViewsTop + static_cast<double>(used) * kLine) + kMargin;
  return sheet;
}

Sheet withPanelBelow(const Survey& survey) {
  Sheet sheet;
  sheet.columns = static_cast<std::size_t>((kMostPageWidth - 2 * kMargin) / kPanelWidth);
  // The fewest rows that hold every line, tools kept whole.
  sheet.rows = kToolLines + 1;
  while (sheet.rows < kMostRowsBelow && allPanelLines(survey, sheet.rows) > sheet.columns * sheet.rows) ++sheet.rows;
  const Rect area{kMargin, kViewsTop, kMostPageWidth - 2 * kMargin,
                  kMostPageHeight - kViewsTop - kFooter - static_cast<double>(sheet.rows) * kLine - kMargin};
  sheet.layout = placeViews(survey.box, survey.workBox, area);
  sheet.panelLeft = kMargin;
  sheet.panelTop = kViewsTop + sheet.layout.height + kFooter + kLine;
  // The room the standard scale leaves below the views holds more lines.
  const std::size_t room = fitting(kMostPageHeight - kMargin - sheet.panelTop, kLine);
  while (sheet.rows < room && allPanelLines(survey, sheet.rows) > sheet.columns * sheet.rows) ++sheet.rows;
  const double panelHeight = static_cast<double>(sheet.rows) * kLine;
  sheet.width = std::max(sheet.layout.width, static_cast<double>(sheet.columns) * kPanelWidth) + 2 * kMargin;
  sheet.height = sheet.panelTop + panelHeight + kMargin;
  return sheet;
}

// What the panel shows: as many tools and findings as fit, the tools at
// most a third of the findings' lines while findings are left out.
void fillPanel(const Survey& survey, Sheet& sheet) {
  const std::size_t room = sheet.columns * sheet.rows;
  std::size_t tools = std::min(survey.toolCount, kMaxTools);
  std::size_t findings = std::min(survey.findingCount, kMaxFindings);
  while (panelLines(survey, tools, findings, sheet.rows) > room && (tools > 0 || findings > 0)) {
    if (findings > 0 && (findings >= 3 * tools || tools == 0)) {
      --findings;
    } else {
      --tools;
    }
  }
  sheet.tools = tools;
  sheet.findings = findings;
}

}  // namespace

std::size_t toolStart(std::size_t at, std::size_t rows) {
  return rows >= kToolLines && at % rows + kToolLines > rows ? (at / rows + 1) * rows : at;
}

Sheet layOutSheet(const Survey& survey) {
  // The panel goes where it leaves the views the larger scale.
  const Sheet right = withPanelRight(survey);
  const Sheet below = withPanelBelow(survey);
  Sheet sheet = below.layout.unitsPerMm > right.layout.unitsPerMm ? below : right;
  sheet.width = std::min(sheet.width, kMostPageWidth);
  sheet.height = std::min(sheet.height, kMostPageHeight);
  sheet.footerTop = kViewsTop + sheet.layout.height;
  fillPanel(survey, sheet);
  return sheet;
}

}  // namespace ranvek::view
