// The picture of a CLS file: an SVG document with the top view (XY), the
// front (XZ) and side (YZ) views at one scale, and an isometric view; each
// tool in its colour with a legend, the start point, the tool-change returns
// and the findings marked.  The path is written as it comes (the second pass
// over the file), in the picture's own units: points closer to the straight
// line than a fraction of a unit are merged, so that the size follows what
// can be seen, not the number of statements.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "view/geometry.h"
#include "view/survey.h"

namespace ranvek {
class TextOutput;
}

namespace ranvek::view {

inline constexpr std::size_t kViews = 4;  // top, front, side, isometric

struct Point2 {
  double x = 0, y = 0;
};


// Where a view lies on the page: picture units per millimetre, and the page
// point of the view's lowest corner of the bounding box.
struct ViewPlace {
  double left = 0, bottom = 0;  // page units, y downwards
  double width = 0, height = 0;
  double lowH = 0, lowV = 0;    // the box's least projected coordinates, mm
};

// Merges a polyline's points that lie within a tolerance of the straight
// line from the last point kept ("sleeve" simplification), and no farther
// than the tolerance back from the point that ends it: fixed memory, one
// look at each point.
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

  static constexpr double kTolerance = 0.25;  // picture units

 private:
  Point2 anchor_;
  Point2 held_;
  bool holding_ = false;
  double farthestSquared_ = 0;  // distance from the anchor, of the points held
  bool coneSet_ = false;
  Point2 left_, right_;  // the directions that every point held lies within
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
  void jump(Point to) override;
  void line(Point from, Point to, std::uint64_t line) override;
  void arc(const Arc& arc, std::uint64_t line) override;
  void end();

  Point2 project(std::size_t view, Point p) const;
  // A projected point's place on the page, in its view's frame.
  Point2 onPage(std::size_t view, Point2 projected) const;

 private:
  struct Track {
    Simplifier simplifier;
    bool open = false;      // a path element is begun
    bool placed = false;    // the pen has a point
    Point2 last;            // the last point written
    std::array<char, 1 << 14> data{};
    std::size_t size = 0;
  };
  void beginPath(Track& track);
  void flushTrack(Track& track);
  void endRun(Track& track);
  void writePoint(Track& track, char command, Point2 p);
  void put(Track& track, std::string_view text);
  void putNumber(Track& track, double value);
  void drawLine(std::size_t view, Point2 p);
  void writeMarks();
  void writeLegend();
  void writePanels();

  TextOutput& output_;
  const Survey& survey_;
  std::string_view title_;
  double scale_ = 1;
  double pageWidth_ = 0, pageHeight_ = 0, drawingBottom_ = 0, legendLeft_ = 0;
  std::array<ViewPlace, kViews> places_{};
  std::array<Track, kViews> tracks_{};
  std::size_t tool_ = 0;
  std::span<const ExtraPanel> panels_;
  double panelsTop_ = 0, panelsScale_ = 1;
};

// Code page 866 text as UTF-8 for a document, with the characters XML
// reserves escaped; a control character or one the table lacks becomes '?'.
void writeXmlText(TextOutput& output, std::string_view cp866);

}  // namespace ranvek::view
