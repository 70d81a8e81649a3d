// The panel of the legend and the findings (picture.h): each tool in its
// colour with its data, its path and its time, then the findings, in the
// columns the sheet gives the panel.
#include <algorithm>
#include <span>

#include "svg.h"
#include "text/cp866.h"
#include "view/picture/picture.h"

namespace ranvek::view {
using namespace svg;
namespace {

// The sizes of a tool, named as the tool dialogue asks them.
constexpr std::array<std::string_view, 5> kMillSizes = {"D", "CR", "L", "b", "a"};
constexpr std::array<std::string_view, 8> kBarrelSizes = {"D", "R", "R1", "R2", "L", "FL", "Y", "SD"};
constexpr std::size_t kLineChars = 66;  // a panel line longer than this is cut short
constexpr double kIndent = 26;          // a tool's lines, right of its colour

// The panel's lines down its columns, each a text element begun at its
// place.
class PanelRows {
 public:
  PanelRows(TextOutput& output, const Sheet& sheet) : output_(output), sheet_(sheet) {}

  // Begins the next line's text element `indent` in from its column;
  // `attributes` go into its tag.
  void open(double indent, std::string_view attributes = {}) {
    TextOutput& o = output_;
    x_ = sheet_.panelLeft + static_cast<double>(at_ / sheet_.rows) * Sheet::kPanelWidth;
    y_ = sheet_.panelTop + static_cast<double>(at_ % sheet_.rows) * Sheet::kLine + Sheet::kLine - 4;
    ++at_;
    text(o, "<text x=\"");
    number(o, x_ + indent);
    text(o, "\" y=\"");
    number(o, y_);
    text(o, "\"");
    if (!attributes.empty()) text(o, attributes);  // an empty view may have no data to hand on
    text(o, ">");
  }
  void skip() { ++at_; }
  // On to where a tool's lines begin (view/layout/sheet.h).
  void startTool() { at_ = toolStart(at_, sheet_.rows); }
  // The column's left and the baseline of the line begun last.
  double x() const { return x_; }
  double y() const { return y_; }

 private:
  TextOutput& output_;
  const Sheet& sheet_;
  std::size_t at_ = 0;
  double x_ = 0, y_ = 0;
};

// A line of the panel as UTF-8, cut short, and its element ended.
void endLine(TextOutput& o, std::string_view cp866) {
  writeXmlText(o, cp866.substr(0, kLineChars));
  text(o, "</text>\n");
}

// A tool's kind and its sizes, named; a mill's angles only when it has
// them, as a drawing leaves out a 0.
void describeSizes(const ToolRecord& tool, TextLine& line) {
  const std::string_view kind = tool.kind.view();
  std::span<const std::string_view> names;
  if (tool.kind.size == 0) {
    line.text("без TLDATA/"_cp866);
  } else if (kind == "MILL") {
    line.text("фреза"_cp866);
    names = kMillSizes;
  } else if (kind == "BARREL") {
    line.text("бочкообразная фреза"_cp866);
    names = kBarrelSizes;
  } else {
    line.text("TLDATA/").text(kind);
  }
  constexpr std::size_t kMillAngles = 3;
  for (std::size_t k = 0, written = 0; k < tool.valueCount; ++k) {
    if (names.data() == kMillSizes.data() && k >= kMillAngles && tool.values[k] == 0) continue;
    line.text(written++ == 0 ? " " : ", ");
    if (k < names.size()) line.text(names[k]).text(" ");
    trimmedNumber(line, tool.values[k]);
  }
}

// A tool's three lines: its number and name beside a stroke of its colour,
// its kind and sizes, its path and time.
void writeTool(TextOutput& o, PanelRows& rows, const ToolRecord& tool, std::size_t listNumber) {
  rows.startTool();
  rows.open(kIndent);
  TextLine line;
  line.number(listNumber).text(". ");
  describeToolName(tool, line);
  writeXmlText(o, line.view().substr(0, kLineChars));
  text(o, "</text>\n<line x1=\"");
  number(o, rows.x());
  text(o, "\" y1=\"");
  number(o, rows.y() - 4);
  text(o, "\" x2=\"");
  number(o, rows.x() + 20);
  text(o, "\" y2=\"");
  number(o, rows.y() - 4);
  text(o, "\" stroke-width=\"3\" stroke=\"");
  text(o, kColours[colourOf(listNumber)]);
  text(o, "\"/>\n");
  rows.open(kIndent);
  line.clear();
  describeSizes(tool, line);
  endLine(o, line.view());
  rows.open(kIndent);
  line.clear();
  line.text("путь "_cp866).fixed(tool.length).text(" мм, время "_cp866).fixed(tool.minutes).text(" мин"_cp866);
  if (tool.unfedLength > 0) line.text(", без подачи "_cp866).fixed(tool.unfedLength).text(" мм"_cp866);
  endLine(o, line.view());
}

// A finding's line: its number and line in red, then what it is, cut short
// with an ellipsis.
void writeFinding(TextOutput& o, PanelRows& rows, const Finding& finding, std::size_t listNumber) {
  TextLine head;
  head.number(listNumber).text(". ").text("строка "_cp866).number(finding.line).text(": ");
  TextLine line;
  describeFinding(finding, line);
  // The space after the colon is kept by every renderer: preserved.
  rows.open(0, " xml:space=\"preserve\"");
  text(o, "<tspan fill=\"red\">");
  writeXmlText(o, head.view());
  text(o, "</tspan>");
  const std::size_t room = kLineChars > head.view().size() ? kLineChars - head.view().size() : 0;
  writeXmlText(o, line.view().substr(0, room));
  if (line.view().size() > room) text(o, "…");
  text(o, "</text>\n");
}

// The line that counts what the panel leaves out.
void writeLeftOut(TextOutput& o, PanelRows& rows, std::size_t count, std::string_view what) {
  rows.open(0);
  writeXmlText(o, kAndMore);
  number(o, static_cast<double>(count));
  text(o, what);
}

}  // namespace

void Picture::writeLegend() {
  if (sheet_.rows == 0) return;
  TextOutput& o = output_;
  PanelRows rows(o, sheet_);
  rows.open(0);
  text(o, "Инструменты:</text>\n");
  for (std::size_t i = 0; i < sheet_.tools; ++i) writeTool(o, rows, survey_.tools[i], i + 1);
  if (survey_.toolCount > sheet_.tools) writeLeftOut(o, rows, survey_.toolCount - sheet_.tools, " инструм.</text>\n");
  rows.skip();
  rows.open(0);
  text(o, survey_.findingCount == 0 ? "Замечаний нет</text>\n" : "Замечания:</text>\n");
  for (std::size_t i = 0; i < sheet_.findings; ++i) writeFinding(o, rows, survey_.findings[i], i + 1);
  if (survey_.findingCount > sheet_.findings) {
    writeLeftOut(o, rows, survey_.findingCount - sheet_.findings, " замечаний</text>\n");
  }
}

}  // namespace ranvek::view
