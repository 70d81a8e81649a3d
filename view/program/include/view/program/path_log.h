// The path a walk hands its sink, kept in memory so that the picture is drawn
// from it without reading and parsing the file a second time: the tools'
// starts, the start points, the pen moves, the lines and the arcs, in their
// order, each number with its bits.  Where a line's end has whole tenths of
// a micrometre for its coordinates (as a CLS file writes them), it is kept
// in those: 7 bytes for a step of at most 3.2 mm from such an end, else 13;
// any other whole.  Fixed room, touched only as far as it fills.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/large_buffer.h"
#include "view/path/geometry.h"
#include "view/path/survey.h"

namespace ranvek::view {

// Aligned to a cache line: two parts' logs are filled side by side on two
// threads.
class alignas(64) PathLog {
 public:
  explicit PathLog(std::size_t room = kRoom);

  void toolStarted();
  void startPoint(Point where);
  void jump(Point to);
  void line(Point from, Point to);
  void arc(const Arc& arc);
  // Nothing after this is kept.
  void seal() { sealed_ = true; }
  // Something was not kept for want of room.
  bool overflowed() const { return overflowed_; }

  // Hands `sink` the path kept, in order.  Tools' starts come with an empty
  // statement and every move with line 0: the picture needs neither.
  void replay(PathSink& sink) const;

  // 12 MB: the half of a 72 MB file like the benchmark's, which takes 0.35
  // bytes of log a byte of the file (7 a move, 177 an arc).
  static constexpr std::size_t kRoom = 12 << 20;

 private:
  enum Kind : unsigned char { kTool, kStart, kJump, kStep, kLine, kLineWhole, kArc };
  // Nothing more is kept once sealed or out of room: a walk going on past
  // that point costs no work here.
  bool keeping() const { return !sealed_ && !overflowed_; }
  unsigned char* reserve(Kind kind, std::size_t bytes);
  void moveTo(Point to);

  LargeBuffer memory_;
  unsigned char* data_;
  std::size_t room_, size_ = 0;
  bool overflowed_ = false;
  bool sealed_ = false;
  bool placed_ = false;  // the walk has a point: the last move's end
  Point last_;
  bool inTenths_ = false;  // the last end has whole tenths, these
  std::array<std::int32_t, 3> lastTenths_{};
};

// Hands everything on to the survey `next` and keeps the path in `log`.
class Recording final : public PathSink {
 public:
  Recording(Survey& next, PathLog& log) : next_(next), log_(log) {}
  void toolStarted(const Statement& s) override { next_.toolStarted(s), log_.toolStarted(); }
  void toolData(const Statement& s) override { next_.toolData(s); }
  void feed(double f) override { next_.feed(f); }
  void jump(Point p) override { next_.jump(p), log_.jump(p); }
  void startPoint(Point p) override { next_.startPoint(p), log_.startPoint(p); }
  void line(Point a, Point b, std::uint64_t n) override { next_.line(a, b, n), log_.line(a, b); }
  void arc(const Arc& a, std::uint64_t n) override { next_.arc(a, n), log_.arc(a); }
  void mark(Mark m, Point p) override { next_.mark(m, p); }
  void found(const Finding& f) override { next_.found(f); }
  void statement(const Statement& s) override { next_.statement(s); }
  bool wantsWrittenText() const override { return next_.wantsWrittenText(); }

 private:
  Survey& next_;  // called straight, not through the table of a sink
  PathLog& log_;
};

}  // namespace ranvek::view
