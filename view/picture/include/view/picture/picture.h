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
#include "view/layout/drawing.h"
#include "view/layout/layout.h"
#include "view/layout/sheet.h"
#include "view/picture/simplifier.h"
#include "view/path/survey.h"

namespace ranvek {
class TextOutput;
}

namespace ranvek::view {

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

  const Layout& layout() const { return sheet_.layout; }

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
  void writeRoundArc(Track& track, const ViewPlace& place, const Arc& arc, double facing);
  void drawApproach(Point from, Point to);
  void keepCut(std::size_t view, Point2 at, Point beyond);
  void writeHead();
  void writeFrame(std::size_t view);
  void writeAxes();
  void writeMarks();
  void writePlaceMarks(const ViewPlace& place);
  void writeRings(const ViewPlace& place, std::size_t findings);
  void writeFindingNumbers(const ViewPlace& place, std::size_t findings, const Rect& page);
  void writeCutEnds(const Rect& page);
  void writeLegend();
  void writeFooter();
  void writeScaleBar(double y);
  void writeOverallSize(double y);
  void writePanels();
  void writePanel(const ExtraPanel& panel, double left);

  TextOutput& output_;
  const Survey& survey_;
  std::string_view title_;
  Sheet sheet_;  // grows to hold the panels added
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

}  // namespace ranvek::view
