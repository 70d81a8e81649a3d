// The marks on the views (picture.h): the start point, the tool-change
// returns, the findings ringed and numbered, and the points that the moves
// cut at a frame go on to.
#include <algorithm>
#include <charconv>

#include "svg.h"
#include "view/picture/picture.h"

namespace ranvek::view {
using namespace svg;

void Picture::writeMarks() {
  const std::size_t kept = std::min(survey_.findingCount, kMaxFindings);
  // Marks and rings first, so that no label covers them.
  for (const ViewPlace& place : sheet_.layout.views) {
    writePlaceMarks(place);
    writeRings(place, kept);
  }
  const Rect page{0, 0, sheet_.width, sheet_.height};
  for (const ViewPlace& place : sheet_.layout.views) writeFindingNumbers(place, kept, page);
  writeCutEnds(page);
}

// The start point and the tool-change returns in a view.
void Picture::writePlaceMarks(const ViewPlace& place) {
  TextOutput& o = output_;
  for (std::size_t i = 0; i < survey_.markCount; ++i) {
    const Marked& marked = survey_.marks[i];
    const Point2 p = place.toPage(marked.where);
    if (!place.frame.contains(p)) continue;  // cut off with a move to the start point
    labels_.take({p.x - 5, p.y - 5, 10, 10});
    if (marked.mark == Mark::Start) {
      text(o, "<circle class=\"start\" cx=\"");
      number(o, p.x);
      text(o, "\" cy=\"");
      number(o, p.y);
      text(o, "\" r=\"5\" fill=\"#2ca02c\" fill-opacity=\"0.6\" stroke=\"black\" stroke-width=\"0.5\"/>\n");
    } else {
      text(o, "<rect class=\"return\" x=\"");
      number(o, p.x - 4);
      text(o, "\" y=\"");
      number(o, p.y - 4);
      text(o, "\" width=\"8\" height=\"8\" fill=\"#ff7f0e\" fill-opacity=\"0.6\" stroke=\"black\" stroke-width=\"0.5\"/>\n");
    }
  }
}

// The first `findings` findings ringed in a view.
void Picture::writeRings(const ViewPlace& place, std::size_t findings) {
  TextOutput& o = output_;
  constexpr double kRing = 7;
  for (std::size_t i = 0; i < findings; ++i) {
    const Finding& finding = survey_.findings[i];
    const Point2 p = place.toPage(finding.where);
    if (!finding.placed || !place.frame.contains(p)) continue;
    labels_.take({p.x - kRing, p.y - kRing, 2 * kRing, 2 * kRing});
    text(o, "<circle class=\"problem\" cx=\"");
    number(o, p.x);
    text(o, "\" cy=\"");
    number(o, p.y);
    text(o, "\" r=\"7\" fill=\"none\" stroke=\"red\" stroke-width=\"1.5\"/>\n");
  }
}

// The rings' numbers, the findings' in the list, each where it covers no
// other label on the page; one with no room is left out.
void Picture::writeFindingNumbers(const ViewPlace& place, std::size_t findings, const Rect& page) {
  TextOutput& o = output_;
  for (std::size_t i = 0; i < findings; ++i) {
    const Finding& finding = survey_.findings[i];
    const Point2 p = place.toPage(finding.where);
    if (!finding.placed || !place.frame.contains(p)) continue;
    std::array<char, 24> digits;
    const auto size = static_cast<std::size_t>(std::to_chars(digits.data(), digits.data() + digits.size(), i + 1).ptr -
                                               digits.data());
    Rect box;
    if (!labels_.place(p, static_cast<double>(size) * kCharWidth, kTextHeight, page, box)) continue;
    text(o, "<text class=\"problem\" x=\"");
    number(o, box.left);
    text(o, "\" y=\"");
    number(o, box.top + 10);
    text(o, "\" fill=\"red\">");
    text(o, {digits.data(), size});
    text(o, "</text>\n");
  }
}

// Where a move to or from the start point is cut at a frame, the point it
// goes on to, as room allows.
void Picture::writeCutEnds(const Rect& page) {
  TextOutput& o = output_;
  for (std::size_t i = 0; i < cutCount_; ++i) {
    const Cut& cut = cuts_[i];
    TextLine line;
    line.text("X ");
    trimmedNumber(line, cut.beyond.x);
    line.text(" Y ");
    trimmedNumber(line, cut.beyond.y);
    line.text(" Z ");
    trimmedNumber(line, cut.beyond.z);
    Rect box;
    if (!labels_.place(cut.at, static_cast<double>(line.view().size()) * kSmallCharWidth, kTextHeight, page, box)) continue;
    text(o, "<text class=\"cut\" x=\"");
    number(o, box.left);
    text(o, "\" y=\"");
    number(o, box.top + 10);
    text(o, "\" font-size=\"11\" fill=\"#555555\">");
    writeXmlText(o, line.view());
    text(o, "</text>\n");
  }
}

}  // namespace ranvek::view
