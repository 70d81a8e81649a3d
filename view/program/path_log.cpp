/*
 * Records a walk's events in one byte buffer, each as a kind byte followed by its fields copied in
 * unaligned, and hands them back in the same order. Writing and replaying follow the same state:
 * the last end, and its tenths when it has whole ones. That state lets a line that starts where
 * the last move ended be stored as its end alone, or as a short step from it. The encodings in
 * line() and the cases in replay() must change together.
 */
#include "view/program/path_log.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "view/read/reader.h"

namespace ranvek::view {
namespace {

constexpr double kTenths = 1e4;  // tenths of a micrometre in a millimetre

// `value` as a whole number of tenths of a micrometre, where that number
// divided back gives the same bits (the division is rounded as reading the
// decimal is: to the nearest).
bool asTenths(double value, std::int32_t& tenths) {
  const double scaled = value * kTenths;
  // Written as a negated less-than so that a NaN fails too; the bound keeps the rounded value
  // within int32.
  if (!(std::fabs(scaled) < 2e9)) return false;
  tenths = static_cast<std::int32_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
  // Compared bit for bit, so -0.0 becomes 0 tenths, divides back to +0.0 and is refused, and such
  // a point is kept whole.
  return std::bit_cast<std::uint64_t>(static_cast<double>(tenths) / kTenths) == std::bit_cast<std::uint64_t>(value);
}

bool sameBits(const Point& a, const Point& b) { return std::memcmp(&a, &b, sizeof(Point)) == 0; }

template <class T>
T take(const unsigned char* data, std::size_t& at) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, data + at, sizeof(T));
  at += sizeof(T);
  return value;
}

template <class T>
void put(unsigned char* place, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(place, &value, sizeof(T));
}

using Tenths = std::array<std::int32_t, 3>;
using Step = std::array<std::int16_t, 3>;

// Stops at the first coordinate that fails and leaves the later entries of `tenths` as they were,
// so a caller must not use them on false.
bool inTenths(const Point& p, Tenths& tenths) {
  return asTenths(p.x, tenths[0]) && asTenths(p.y, tenths[1]) && asTenths(p.z, tenths[2]);
}

Point fromTenths(const Tenths& tenths) {
  return {static_cast<double>(tenths[0]) / kTenths, static_cast<double>(tenths[1]) / kTenths,
          static_cast<double>(tenths[2]) / kTenths};
}

// The step from `from` to `to` when each coordinate's fits.
bool stepOf(const Tenths& from, const Tenths& to, Step& step) {
  bool fits = true;
  for (std::size_t k = 0; k < 3; ++k) {
    // Taken in 64 bits so that the difference of two int32 values cannot overflow; `step` is
    // written even when it does not fit, and only the result says it may be used.
    const std::int64_t change = std::int64_t{to[k]} - from[k];
    fits = fits && change >= INT16_MIN && change <= INT16_MAX;
    step[k] = static_cast<std::int16_t>(change);
  }
  return fits;
}

}  // namespace

// data_ comes from memory_, which is declared before it and so is built first.
PathLog::PathLog(std::size_t room) : memory_(room), data_(memory_.as<unsigned char>()), room_(room) {}

unsigned char* PathLog::reserve(Kind kind, std::size_t bytes) {
  if (!keeping()) return nullptr;
  // size_ never passes room_, so this cannot wrap. With 10 bytes left a step (1 + 6) fits and a
  // line in tenths (1 + 12) does not; from then on overflowed_ stays set, so nothing is kept after
  // a missing record.
  if (room_ - size_ < 1 + bytes) {
    overflowed_ = true;
    return nullptr;
  }
  data_[size_] = kind;
  unsigned char* place = data_ + size_ + 1;
  size_ += 1 + bytes;
  return place;
}

void PathLog::toolStarted() { reserve(kTool, 0); }

void PathLog::startPoint(Point where) {
  if (unsigned char* place = reserve(kStart, sizeof(Point))) put(place, where);
}

void PathLog::moveTo(Point to) {
  placed_ = true;
  last_ = to;
  inTenths_ = inTenths(to, lastTenths_);
}

void PathLog::jump(Point to) {
  if (!keeping()) return;
  if (unsigned char* place = reserve(kJump, sizeof(Point))) put(place, to);
  moveTo(to);
}

void PathLog::line(Point from, Point to) {
  if (!keeping()) return;
  Tenths tenths{};
  // Kept whole when there is no last end yet, when the line does not start bit for bit where the
  // last move ended (replay starts the shorter forms there), or when its end has no whole tenths.
  if (!placed_ || !sameBits(from, last_) || !inTenths(to, tenths)) {
    if (unsigned char* place = reserve(kLineWhole, 2 * sizeof(Point))) {
      put(place, from);
      put(place + sizeof(Point), to);
    }
    moveTo(to);
    return;
  }
  Step step;
  // Example: last end (10, 0, 5) mm, tenths (100000, 0, 50000); an end at (12, 0, 5) changes x by
  // 20000, which fits, so 7 bytes; one at (14, 0, 5) changes it by 40000, so the 13-byte kLine.
  if (inTenths_ && stepOf(lastTenths_, tenths, step)) {
    if (unsigned char* place = reserve(kStep, sizeof(Step))) put(place, step);
  } else if (unsigned char* place = reserve(kLine, sizeof(Tenths))) {
    put(place, tenths);
  }
  last_ = to;
  inTenths_ = true;
  lastTenths_ = tenths;
}

void PathLog::arc(const Arc& arc) {
  if (!keeping()) return;
  if (unsigned char* place = reserve(kArc, sizeof(Arc))) put(place, arc);
  moveTo(arc.end);
}

void PathLog::replay(PathSink& sink) const {
  static const Statement kNoStatement{};
  // Where the walk stands, as line() and moveTo() follow it.
  Point last;
  // Only kStep reads this, and the log holds a kStep only after an end in tenths, so the values a
  // failed inTenths below leaves are never used.
  Tenths lastTenths{};
  for (std::size_t at = 0; at < size_;) {
    switch (static_cast<Kind>(data_[at++])) {
      case kTool:
        sink.toolStarted(kNoStatement);
        break;
      case kStart:
        sink.startPoint(take<Point>(data_, at));
        break;
      case kJump:
        last = take<Point>(data_, at);
        inTenths(last, lastTenths);
        sink.jump(last);
        break;
      case kStep: {
        const Step step = take<Step>(data_, at);
        for (std::size_t k = 0; k < 3; ++k) lastTenths[k] += step[k];
        const Point to = fromTenths(lastTenths);
        sink.line(last, to, 0);
        last = to;
        break;
      }
      case kLine: {
        lastTenths = take<Tenths>(data_, at);
        const Point to = fromTenths(lastTenths);
        sink.line(last, to, 0);
        last = to;
        break;
      }
      case kLineWhole: {
        const Point from = take<Point>(data_, at);
        last = take<Point>(data_, at);
        inTenths(last, lastTenths);
        sink.line(from, last, 0);
        break;
      }
      case kArc: {
        const Arc arc = take<Arc>(data_, at);
        last = arc.end;
        inTenths(last, lastTenths);
        sink.arc(arc, 0);
        break;
      }
    }
  }
}

}  // namespace ranvek::view
