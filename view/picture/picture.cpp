// The picture as a whole (picture.h): the sheet laid out, the document's
// head with the views' frames and axes, and its end.  The rest stands in
// files of its own: the strokes (tracks.cpp, approach.cpp and simplifier.h),
// the marks (marks.cpp, labels.cpp), the legend (legend.cpp), the footer
// and the panels (below.cpp).
#include "view/picture/picture.h"

#include <algorithm>
#include <cmath>

#include "svg.h"

namespace ranvek::view {
using namespace svg;

Picture::Picture(TextOutput& output, const Survey& survey, std::string_view title)
    : output_(output), survey_(survey), title_(title), sheet_(layOutSheet(survey)) {}

void Picture::begin() {
  writeHead();
  for (std::size_t view = 0; view < kViews; ++view) writeFrame(view);
  // The title, the footer and the panel: no label goes over them.
  constexpr double kTitleBottom = 34;
  labels_.take({0, 0, sheet_.width, kTitleBottom});
  labels_.take({0, sheet_.footerTop, Sheet::kMargin + sheet_.layout.width, Sheet::kFooter});
  labels_.take({sheet_.panelLeft, sheet_.panelTop, static_cast<double>(sheet_.columns) * Sheet::kPanelWidth,
                static_cast<double>(sheet_.rows) * Sheet::kLine});
  writeAxes();
}

// The document's start: its size, the styles (a class for each tool's
// colour), the white ground and the title.
void Picture::writeHead() {
  TextOutput& o = output_;
  text(o, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"");
  number(o, sheet_.width);
  text(o, "\" height=\"");
  number(o, sheet_.height);
  text(o, "\" viewBox=\"0 0 ");
  number(o, sheet_.width);
  text(o, " ");
  number(o, sheet_.height);
  text(o, "\" font-family=\"sans-serif\" font-size=\"12\">\n<style>\n"
          "path{fill:none;stroke-width:1;stroke-linejoin:round;stroke-linecap:round}\n"
          ".a{stroke-dasharray:6 4;stroke-linecap:butt}\n"
          ".frame{fill:none;stroke:#bbbbbb;stroke-width:0.5;stroke-dasharray:4 3}\n"
          ".axis{stroke:black;stroke-width:1}\n");
  for (std::size_t i = 0; i < kColours.size(); ++i) {
    text(o, ".t");
    number(o, static_cast<double>(i));
    text(o, "{stroke:");
    text(o, kColours[i]);
    text(o, "}\n");
  }
  text(o, "</style>\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n<text x=\"");
  number(o, Sheet::kMargin);
  text(o, "\" y=\"28\" font-size=\"16\">ranvek-view: ");
  writeXmlText(o, title_);
  text(o, "</text>\n");
}

// A view's frame and its name above it, which no label covers.
void Picture::writeFrame(std::size_t view) {
  TextOutput& o = output_;
  const ViewPlace& place = sheet_.layout.views[view];
  text(o, "<rect class=\"frame\" id=\"view");
  number(o, static_cast<double>(view));
  text(o, "\" x=\"");
  number(o, place.frame.left);
  text(o, "\" y=\"");
  number(o, place.frame.top);
  text(o, "\" width=\"");
  number(o, place.frame.width);
  text(o, "\" height=\"");
  number(o, place.frame.height);
  text(o, "\"/>\n<text x=\"");
  number(o, place.frame.left);
  text(o, "\" y=\"");
  number(o, place.frame.top - 6);
  text(o, "\">");
  text(o, place.name);
  text(o, "</text>\n");
  // The name counts its characters, not its UTF-8 bytes.
  const double letters = static_cast<double>(std::count_if(place.name.begin(), place.name.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
  labels_.take({place.frame.left, place.frame.top - 6 - kTextHeight, letters * kCharWidth, kTextHeight + 2});
}

// Arrows along the axes from each view's origin corner, the corner where the
// box's least coordinates meet, with their letters at the tips.
void Picture::writeAxes() {
  TextOutput& o = output_;
  constexpr double kArrow = 30;
  constexpr double kHead = 6;
  constexpr std::array<std::string_view, 3> kLetters = {"X", "Y", "Z"};
  constexpr std::array<Point, 3> kUnits = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  for (std::size_t view = 0; view < kViews; ++view) {
    const ViewPlace& place = sheet_.layout.views[view];
    const Point2 origin = place.origin;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const Point2 d = place.toPage.direction(kUnits[axis]);
      const double size = std::hypot(d.x, d.y);
      if (size < 1e-9 * sheet_.layout.unitsPerMm) continue;  // along the line of sight
      const Point2 u{d.x / size, d.y / size};
      // Within the frame's extent, the letter included.
      const double extent = std::fabs(u.x) > std::fabs(u.y) ? place.frame.width : place.frame.height;
      const double arrow = std::clamp(extent - 16, 12.0, kArrow);
      const Point2 tip{origin.x + u.x * arrow, origin.y + u.y * arrow};
      // The head: two strokes back from the tip, 25 degrees either side.
      constexpr double kCos = 0.90630778703665, kSin = 0.42261826174070;
      text(o, "<path class=\"axis\" d=\"");
      pathPoint(o, "M", origin);
      pathPoint(o, "L", tip);
      for (const double side : {1.0, -1.0}) {
        pathPoint(o, "M", {tip.x - kHead * (u.x * kCos - side * u.y * kSin), tip.y - kHead * (u.y * kCos + side * u.x * kSin)});
        pathPoint(o, "L", tip);
      }
      text(o, "\"/>\n<text class=\"axis-name\" x=\"");
      const Point2 letter{tip.x + u.x * 9, tip.y + u.y * 9 + 4};
      number(o, letter.x);
      text(o, "\" y=\"");
      number(o, letter.y);
      text(o, "\" text-anchor=\"middle\" font-size=\"11\">");
      text(o, kLetters[axis]);
      text(o, "</text>\n");
      labels_.take({letter.x - 5, letter.y - 10, 10, 12});
    }
  }
}

void Picture::end() {
  drawPending();
  for (Track& track : tracks_) {
    endRun(track);
    flushTrack(track);
  }
  writeMarks();
  writeLegend();
  writeFooter();
  writePanels();
  text(output_, "</svg>\n");
}

}  // namespace ranvek::view
