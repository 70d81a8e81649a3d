// The picture of a CLS file: an SVG document with the four views of the
// path laid out as a drawing (view/layout.h), each tool in its colour with a
// legend, the start point, the tool-change returns and the findings marked
// with labels that never cover one another.  The path is written as it comes
// (the second pass over the file), in the picture's own units: points closer
// to the straight line than a fraction of a unit are merged, so that the size
// follows what can be seen, not the number of statements.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "view/path/geometry.h"
#include "view/layout/layout.h"
#include "view/path/survey.h"

namespace ranvek {
class TextOutput;
}

namespace ranvek::view {

// Merges a polyline's points that lie within kTolerance of the straight
// segment between the points kept ("sleeve" simplification): fixed memory,
// one look at each point.  A point merged lies within kAcross of the line
// from the last point kept through the next one, and at most kBack beyond
// that next one (a path that doubles back), so within the root of the sum
// of their squares, kTolerance, of the segment.
class Simplifier {
 public:
  // Takes the next point; returns true and sets `kept` when a point must be
  // written before it.
  bool add(Point2 p, Point2& kept);
  // The point still held back, at the end of a run; false when none.
  bool finish(Point2& kept);
  void restart(Point2 anchor);
  // Holds the first point after the anchor.
  void holdFirst(Point2 p);

  static constexpr double kAcross = 0.2;     // picture units
  static constexpr double kBack = 0.15;
  static constexpr double kTolerance = 0.25;  // the root of kAcross² + kBack²

 private:
  Point2 anchor_;
  Point2 held_;
  bool holding_ = false;
  double farthestSquared_ = 0;  // distance from the anchor, of the points held
  bool coneSet_ = false;
  Point2 left_, right_;  // the directions that every point held lies within
};

// Texts that must not cover one another: each is placed beside its anchor
// where its box meets no box taken before it.
class LabelPlacer {
 public:
  // Keeps `box` free of the labels placed after it.
  void take(Rect box);
  // A free place for a box of this size beside `anchor` within `bounds`; false
  // (and nothing taken) when there is none.
  bool place(Point2 anchor, double width, double height, Rect bounds, Rect& placed);

 private:
  bool free(const Rect& box) const;
  static constexpr std::size_t kMostBoxes = 2048;
  std::array<Rect, kMostBoxes> taken_{};
  std::size_t count_ = 0;
};

// A picture made elsewhere (the cut stock) placed below the views: an image
// given as base64 PNG data, its size in page units, and numbered marks at
// places on it (page units from its top left corner).
struct PanelMark {
  double x = 0, y = 0;
  std::size_t number = 0;
};
struct ExtraPanel {
  std::string_view title;  // code page 866
  std::string_view base64Png;
  double width = 0, height = 0;
  std::span<const PanelMark> marks;
};

// The colour a tool's path is drawn in: 0 before any tool, then 1, 2, ...
std::string_view toolColour(std::size_t tool);

class Picture : public PathSink {
 public:
  // `title` (code page 866, as the console shows the file's name) heads the picture.
  Picture(TextOutput& output, const Survey& survey, std::string_view title);

  // Before begin(): the panels, placed side by side below the views; the
  // page grows to hold them.
  void addPanels(std::span<const ExtraPanel> panels);
  void begin();
  void toolStarted(const Statement&) override;
  void startPoint(Point where) override { start_.set(where); }
  void jump(Point to) override;
  void line(Point from, Point to, std::uint64_t line) override;
  void arc(const Arc& arc, std::uint64_t line) override;
  void end();

  // Drawing a file in two parts, each on a thread of its own, the second
  // written apart and put after the first (view/two_parts.h).  The second
  // starts at a tool's path, with the tools started before it and the start
  // point of the last; closeTracks ends each part's paths as the tool change
  // between them would, so that the parts together are the picture drawn
  // whole; takeCutsOf then keeps the second part's cut moves as if drawn here.
  void resume(std::size_t tools, const StartPoint& start);
  void closeTracks();
  void takeCutsOf(const Picture& second);

  const Layout& layout() const { return layout_; }
  double pageWidth() const { return pageWidth_; }
  double pageHeight() const { return pageHeight_; }

 private:
  // Room for the longest command: an arc with five numbers, or a path begun.
  static constexpr std::size_t kLongestCommand = 160;
  struct Track {
    Simplifier simplifier;
    bool open = false;      // a path element is begun
    bool placed = false;    // the pen has a point
    Point2 last;            // the last point written
    std::array<char, 1 << 14> data{};
    std::size_t size = 0;
  };
  // Where a move to or from the start point leaves a view's frame, and the
  // point it goes on to.
  struct Cut {
    std::size_t view = 0;
    Point2 at;
    Point beyond;
  };
  // The panel of the legend and the findings: lines in columns.
  struct Panel {
    double left = 0, top = 0;
    std::size_t columns = 1, rows = 0;
    std::size_t tools = 0, findings = 0;  // shown
  };
  // Moves come in batches, each point taken through the four views in turn:
  // the views' work, independent of each other, overlaps in the processor.
  void drawPending();
  void beginPath(Track& track);
  void flushTrack(Track& track);
  void endRun(Track& track);
  void writePoint(Track& track, char command, Point2 p);
  void put(Track& track, std::string_view text);
  void putNumber(Track& track, double value);
  void drawLine(std::size_t view, Point2 page);
  void drawApproach(Point from, Point to);
  void keepCut(std::size_t view, Point2 at, Point beyond);
  void writeAxes();
  void writeMarks();
  void writeLegend();
  void writeFooter();
  void writePanels();

  TextOutput& output_;
  const Survey& survey_;
  std::string_view title_;
  Layout layout_;
  Panel panel_;
  double pageWidth_ = 0, pageHeight_ = 0, footerTop_ = 0;
  std::array<Track, kViews> tracks_{};
  std::size_t tool_ = 0;
  StartPoint start_;
  static constexpr std::size_t kMostCuts = 64;
  std::array<Cut, kMostCuts> cuts_{};
  std::size_t cutCount_ = 0;
  LabelPlacer labels_;
  static constexpr std::size_t kPending = 32;
  std::array<Point, kPending> pending_{};  // the ends of moves not yet drawn
  static constexpr int kMostChords = 720;  // of an arc drawn as chords
  std::array<Point, kMostChords> chordEnds_{};
  std::size_t pendingCount_ = 0;
  std::span<const ExtraPanel> panels_;
  double panelsTop_ = 0, panelsScale_ = 1;
};

// The colours of the paths: the first draws moves before any tool, the tools
// take the others in turn.  No red: red marks the findings.
inline constexpr std::array<std::string_view, 10> kColours = {"#7f7f7f", "#1f77b4", "#2ca02c", "#9467bd", "#8c564b",
                                                              "#e377c2", "#17becf", "#bcbd22", "#393b79", "#637939"};
constexpr std::size_t colourOf(std::size_t tool) { return tool == 0 ? 0 : 1 + (tool - 1) % (kColours.size() - 1); }

// Code page 866 text as UTF-8 for a document, with the characters XML
// reserves escaped; a control character or one the table lacks becomes '?'.
void writeXmlText(TextOutput& output, std::string_view cp866);
// The UTF-8 of one code page 866 byte beyond ASCII; '?' for one the table lacks.
std::string_view cp866Utf8(unsigned char c);

}  // namespace ranvek::view
