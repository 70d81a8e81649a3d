// What lies below the views (picture.h): the footer with the scale bar and
// the overall size, and the panels of pictures made elsewhere (the cut
// stock).
#include <algorithm>
#include <cmath>

#include "svg.h"
#include "view/picture/picture.h"

namespace ranvek::view {
using namespace svg;

void Picture::addPanels(std::span<const ExtraPanel> panels) {
  panels_ = panels;
  double across = 0, tallest = 0;
  for (const ExtraPanel& panel : panels) {
    across += panel.width + (across > 0 ? Sheet::kPanelGap : 0);
    tallest = std::max(tallest, panel.height);
  }
  if (panels.empty()) return;
  // Side by side within the page's width, never enlarged.
  const double room = sheet_.width - 2 * Sheet::kMargin;
  panelsScale_ = across > room ? room / across : 1;
  // Below the page as laid out, each under its title.
  constexpr double kPanelTitle = 30;
  panelsTop_ = sheet_.height + kPanelTitle;
  sheet_.height = panelsTop_ + tallest * panelsScale_ + Sheet::kMargin;
}

void Picture::writePanels() {
  double left = Sheet::kMargin;
  for (const ExtraPanel& panel : panels_) {
    writePanel(panel, left);
    left += panel.width * panelsScale_ + Sheet::kPanelGap * panelsScale_;
  }
}

// A panel at `left` under its title, its marks ringed and numbered.
void Picture::writePanel(const ExtraPanel& panel, double left) {
  TextOutput& o = output_;
  const double width = panel.width * panelsScale_, height = panel.height * panelsScale_;
  text(o, "<text x=\"");
  number(o, left);
  text(o, "\" y=\"");
  number(o, panelsTop_ - 8);
  text(o, "\">");
  writeXmlText(o, panel.title);
  text(o, "</text>\n<image class=\"cut\" x=\"");
  number(o, left);
  text(o, "\" y=\"");
  number(o, panelsTop_);
  text(o, "\" width=\"");
  number(o, width);
  text(o, "\" height=\"");
  number(o, height);
  text(o, "\" preserveAspectRatio=\"none\" href=\"data:image/png;base64,");
  text(o, panel.base64Png);
  text(o, "\"/>\n");
  for (const PanelMark& mark : panel.marks) {
    const double x = left + mark.x * panelsScale_, y = panelsTop_ + mark.y * panelsScale_;
    text(o, "<g class=\"problem\"><circle cx=\"");
    number(o, x);
    text(o, "\" cy=\"");
    number(o, y);
    text(o, "\" r=\"7\" fill=\"none\" stroke=\"red\" stroke-width=\"1.5\"/><text x=\"");
    number(o, x + 8);
    text(o, "\" y=\"");
    number(o, y - 8);
    text(o, "\" fill=\"red\">");
    number(o, static_cast<double>(mark.number));
    text(o, "</text></g>\n");
  }
}

void Picture::writeFooter() {
  const double y = sheet_.footerTop + 20;
  writeScaleBar(y);
  writeOverallSize(y + 24);
}

// The scale bar at `y`: a round length near a hundred units long, and the
// drawing's scale beside it.
void Picture::writeScaleBar(double y) {
  TextOutput& o = output_;
  const double scale = sheet_.layout.unitsPerMm;
  const double target = 100 / scale;
  double bar = std::pow(10.0, std::floor(std::log10(target)));
  if (bar * 5 <= target) {
    bar *= 5;
  } else if (bar * 2 <= target) {
    bar *= 2;
  }
  const double left = Sheet::kMargin, right = Sheet::kMargin + bar * scale;
  text(o, "<path class=\"scale\" d=\"M");
  number(o, left);
  text(o, " ");
  number(o, y);
  text(o, "h");
  number(o, bar * scale);
  text(o, "M");
  number(o, left);
  text(o, " ");
  number(o, y - 4);
  text(o, "v8M");
  number(o, right);
  text(o, " ");
  number(o, y - 4);
  text(o, "v8\" stroke=\"black\"/>\n<text x=\"");
  number(o, right + 8);
  text(o, "\" y=\"");
  number(o, y + 4);
  text(o, "\">");
  std::array<char, 340> digits;
  text(o, trimmed(digits, bar));
  text(o, " мм</text>\n<text class=\"scale\" x=\"");
  number(o, right + 70);
  text(o, "\" y=\"");
  number(o, y + 5);
  text(o, "\" font-size=\"14\">");
  text(o, sheet_.layout.scale.view());
  text(o, "</text>\n");
}

// The overall size of the path's box, on the line at `y`.
void Picture::writeOverallSize(double y) {
  TextOutput& o = output_;
  text(o, "<text x=\"");
  number(o, Sheet::kMargin);
  text(o, "\" y=\"");
  number(o, y);
  text(o, "\">");
  if (survey_.box.empty) {
    text(o, "Габарит: точек нет");
  } else {
    TextLine line;
    const Point size = survey_.box.high - survey_.box.low;
    line.text("X ").fixed(size.x).text(" x Y ").fixed(size.y).text(" x Z ").fixed(size.z);
    text(o, "Габарит, мм: ");
    text(o, line.view());
  }
  if (sheet_.layout.cut) text(o, "; подвод и отвод обрезаны рамкой");
  text(o, "</text>\n");
}

}  // namespace ranvek::view
