// The path kept in memory is handed back with every number's bits: steps
// kept short and long, numbers that are not whole tenths of a micrometre
// (a third, minus nought, the smallest denormal, a world away, infinity,
// NaN), a line that does not start where the last move ended; and when the
// room runs out or the log is sealed, what was kept before is handed back
// whole and nothing after it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "view/program/path_log.h"
#include "view/read/reader.h"

namespace ranvek::view {
namespace {

// What the picture takes of the calls, as bytes: the kind and the numbers.
class Written : public PathSink {
 public:
  void toolStarted(const Statement&) override { text += 'T'; }
  void startPoint(Point p) override { add('S', p); }
  void jump(Point p) override { add('J', p); }
  void line(Point from, Point to, std::uint64_t) override {
    add('L', from);
    add('>', to);
  }
  void arc(const Arc& arc, std::uint64_t) override {
    text += 'A';
    text.append(reinterpret_cast<const char*>(&arc), sizeof(Arc));
  }
  std::string text;

 private:
  void add(char kind, Point p) {
    text += kind;
    text.append(reinterpret_cast<const char*>(&p), sizeof(Point));
  }
};

// Calls made to both a log and a sink that writes them down.
struct Both {
  PathLog& log;
  Written& written;
  Point last;
  void tool() { log.toolStarted(), written.toolStarted(Statement{}); }
  void start(Point p) { log.startPoint(p), written.startPoint(p); }
  void jump(Point p) { log.jump(p), written.jump(p), last = p; }
  void line(Point to) { lineFrom(last, to); }
  void lineFrom(Point from, Point to) { log.line(from, to), written.line(from, to, 0), last = to; }
  void arc(const Arc& a) { log.arc(a), written.arc(a, 0), last = a.end; }
};

Arc arcTo(Point from, Point end) {
  Arc a;
  a.start = from;
  a.end = end;
  a.centre = {from.x + 1.0 / 3, from.y, from.z};
  a.axis = {0, 0, 1};
  a.u = {-1, 0, 0};
  a.v = {0, -1, 0};
  a.startRadius = a.endRadius = 1.0 / 3;
  a.sweep = 1.5;
  return a;
}

std::string replayed(const PathLog& log) {
  Written again;
  log.replay(again);
  return again.text;
}

TEST(ViewPathLog, HandedBackBitForBit) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  constexpr double kDenormal = std::numeric_limits<double>::denorm_min();
  struct Row {
    std::string what;
    std::vector<Point> ends;  // lines after a jump to the first
  };
  const std::vector<Row> rows = {
      {"short steps", {{0, 0, 100}, {0, 0.131, 50}, {0.299, 0.127, -1.912}, {0.707, 0.135, -1.812}, {0.7071, 0.1351, -1.8121}}},
      {"the longest short step and beyond", {{0, 0, 0}, {3.2767, -3.2768, 0}, {0, 0, 0}, {3.2768, 0, 0}, {3.2768, -0.0001, 3.2767}}},
      {"far steps", {{0, 0, 0}, {-199999.9999, 199999.9999, 0}, {199999.9999, 0, -0.0001}}},
      {"not in tenths", {{0, 0, 0}, {1.0 / 3, 0, 0}, {0.00001, 0, 0}, {0.1, 0.2, 0.3}, {0.1 + 0.2, 0, 0}}},
      {"minus nought and a denormal", {{-0.0, 0, 0}, {0, -0.0, 0}, {kDenormal, 0, -kDenormal}, {0, 0, 0}}},
      {"a world away", {{0, 0, 0}, {2.5e5, 0, 0}, {-2.5e5, 1e300, 0}, {1, 2, 3}}},
      {"infinity and NaN", {{0, 0, 0}, {kInfinity, 0, 0}, {1, 1, 1}, {kNaN, 0, -kInfinity}, {1, 1, 1}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    PathLog log(1 << 16);
    Written written;
    Both both{log, written, {}};
    both.tool();
    both.start({0, 0, 100});
    both.jump(row.ends.front());
    for (std::size_t i = 1; i < row.ends.size(); ++i) both.line(row.ends[i]);
    // An arc, a step from its end; a line that starts elsewhere.
    both.arc(arcTo(both.last, {both.last.x + 0.5, both.last.y + 0.5, both.last.z}));
    both.line({both.last.x + 0.0001, both.last.y, both.last.z});
    both.lineFrom({5, 6, 7}, {5.0001, 6, 7});
    both.line({5.0002, 6, 7});
    EXPECT_FALSE(log.overflowed());
    EXPECT_EQ(replayed(log), written.text);
  }
  // A line before the walk has a point.
  PathLog log(1 << 10);
  Written written;
  Both both{log, written, {1, 2, 3}};
  both.line({1.5, 2, 3});
  both.line({1.6, 2, 3});
  EXPECT_EQ(replayed(log), written.text);
}

// A long wandering walk of CLS numbers and others: most kept as short
// steps, all handed back the same.
TEST(ViewPathLog, ALongWalk) {
  std::mt19937_64 random(7);
  PathLog log(1 << 20);
  Written written;
  Both both{log, written, {}};
  both.jump({0, 0, 100});
  for (int i = 0; i < 20000; ++i) {
    const auto tenths = [&](int spread) { return static_cast<double>(static_cast<int>(random() % (2 * spread + 1)) - spread) / 1e4; };
    Point to{both.last.x + tenths(4000), both.last.y + tenths(4000), both.last.z + tenths(100)};
    to = {std::round(to.x * 1e4) / 1e4, std::round(to.y * 1e4) / 1e4, std::round(to.z * 1e4) / 1e4};
    switch (random() % 50) {
      case 0: both.tool(); break;
      case 1: both.jump({to.x, to.y, 100}); break;
      case 2: both.arc(arcTo(both.last, to)); break;
      case 3: both.line({to.x * 3, to.y / 3, to.z}); break;
      default: both.line(to);
    }
  }
  EXPECT_FALSE(log.overflowed());
  EXPECT_EQ(replayed(log), written.text);
}

TEST(ViewPathLog, RoomAndSeal) {
  // Out of room: what fitted is handed back, and nothing after the first
  // call that did not, though a shorter one would fit.
  PathLog full(64);
  Written before;
  Both both{full, before, {}};
  both.jump({0, 0, 0});       // 25 bytes
  both.line({0.1, 0, 0});     // 7
  both.line({10, 0, 0});      // 13
  const std::string kept = before.text;
  both.line({1.0 / 3, 0, 0});  // 49: no room
  EXPECT_TRUE(full.overflowed());
  both.line({1.0 / 3, 0.0001, 0});
  both.tool();
  EXPECT_EQ(replayed(full), kept);

  PathLog sealed(1 << 10);
  Written sealedBefore;
  Both sealing{sealed, sealedBefore, {}};
  sealing.jump({0, 0, 0});
  sealing.line({0.1, 0, 0});
  const std::string sealedKept = sealedBefore.text;
  sealed.seal();
  sealing.line({0.2, 0, 0});
  sealing.tool();
  EXPECT_FALSE(sealed.overflowed());
  EXPECT_EQ(replayed(sealed), sealedKept);
}

}  // namespace
}  // namespace ranvek::view
