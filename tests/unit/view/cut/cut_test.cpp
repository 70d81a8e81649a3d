// The stock cut by the tools: the envelope of a swept tool against values
// worked out by hand and against the tool placed at very many points, the
// volumes of slots, an arc and a helix through the whole simulation, and the
// same field whatever the number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <cstring>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "view/cut/scan.h"
#include "view/cut/shape.h"
#include "view/cut/simulation.h"
#include "view/cut/sweep.h"
#include "tests/unit/view/cut/cutting.h"

namespace ranvek::view::cut {
namespace {

double envelope(const Shape& shape, Point from, Point to, double x, double y) {
  const Straight m = Straight::between(from, to);
  return std::visit([&](const auto& s) { return lowestAt(s, m, x, y); }, shape);
}

double reachOf(const Shape& shape) {
  return std::visit([](const auto& s) { return s.reach(); }, shape);
}

double heightOf(const Shape& shape, double r) {
  return std::visit([r](const auto& s) { return s.height(r); }, shape);
}

// The tool placed at `samples` + 1 points along the move, then as many again
// about the best of them (the surface over a point is convex along the
// move): the lowest of its surface over (x, y), or kNotUnder.
double placedMany(const Shape& shape, Point from, Point to, double x, double y, int samples) {
  const double reach = reachOf(shape);
  const auto lowestOver = [&](double first, double last, double& best) {
    double lowest = kNotUnder;
    for (int i = 0; i <= samples; ++i) {
      const double k = std::clamp(first + (last - first) * i / samples, 0.0, 1.0);
      const Point p = from + k * (to - from);
      const double r = std::hypot(x - p.x, y - p.y);
      if (r <= reach && p.z + heightOf(shape, r) < lowest) {
        lowest = p.z + heightOf(shape, r);
        best = k;
      }
    }
    return lowest;
  };
  double best = 0;
  const double coarse = lowestOver(0, 1, best);
  if (coarse == kNotUnder) return coarse;
  const double step = 1.0 / samples;
  return std::min(coarse, lowestOver(best - step, best + step, best));
}

bool adjustedFlag = false;
const Shape kFlat = FlatEnd{5};
const Shape kBall = BallEnd{5};
const Shape kBull = BullNose{3, 2};
const Shape kBarrel = makeBarrel(12, 60, 2, 12, adjustedFlag);
const Shape kSmallBarrel = makeBarrel(10, 4, 1.5, 3, adjustedFlag);

TEST(CutEnvelope, HandWorkedValues) {
  const Point a{0, 0, -3}, b{80, 0, -3};
  const Point rampFrom{0, 0, 0}, rampTo{10, 0, -5};
  struct Case {
    const char* what;
    Shape shape;
    Point from, to;
    double x, y;
    double expected;
  };
  const double segmentBall = -3 + 5 - std::sqrt(25 - 9.0);
  const Case cases[] = {
      {"flat slot, middle", kFlat, a, b, 40, 3, -3},
      {"flat slot, past the side", kFlat, a, b, 40, 5.5, kNotUnder},
      {"flat slot, round end", kFlat, a, b, -4, 2.9, -3},
      {"flat slot, beyond the end", kFlat, a, b, -4, 3.1, kNotUnder},
      {"ball groove, 3 off the middle", kBall, a, b, 40, 3, segmentBall},
      {"ball groove, at its end cap", kBall, a, b, 83, 0, -3 + 5 - 4},
      {"bull slot, on the flat", kBull, a, b, 40, 2.5, -3},
      {"bull slot, on the corner", kBull, a, b, 40, 4, -3 + 2 - std::sqrt(3.0)},
      // Down a ramp the flat end's lowest point over x is the farthest
      // travel that still covers it.
      {"flat ramp, inside", kFlat, rampFrom, rampTo, 0, 0, -2.5},
      {"flat ramp, past the end", kFlat, rampFrom, rampTo, 12, 1, -5},
      {"flat ramp up, behind the start", kFlat, rampTo, rampFrom, -4, 0, -0.5},
      // A ball down a slope sweeps an inclined cylinder: below the axis by
      // the radius over the cosine of the slope.
      {"ball ramp", kBall, rampFrom, rampTo, 5, 0, -2.5 + 5 - 5 * std::sqrt(1.25)},
      {"ball plunge", kBall, {1, 1, 5}, {1, 1, -2}, 4, 1, -2 + 5 - 4},
      {"barrel plunge, its widest", kBarrel, {0, 0, 9}, {0, 0, -1}, 6, 0, -1 + 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double got = envelope(c.shape, c.from, c.to, c.x, c.y);
    if (c.expected == kNotUnder) {
      EXPECT_EQ(got, kNotUnder);
    } else {
      EXPECT_NEAR(got, c.expected, 1e-9);
    }
  }
}

// Over a grid around every move the envelope is never above the tool placed
// at many points, and no lower than it by more than the placements' spacing
// can hide.
TEST(CutEnvelope, NeverAboveTheToolPlacedAtManyPoints) {
  struct Move {
    const char* what;
    Point from, to;
  };
  const Move moves[] = {
      {"level", {0, 0, -2}, {20, 5, -2}},          {"down a ramp", {0, 0, 0}, {20, -6, -4}},
      {"up a ramp", {3, 2, -4}, {-15, 9, 1}},       {"steep", {0, 0, 0}, {1, 0.5, -9}},
      {"plunge", {2, 2, 4}, {2, 2, -3}},            {"gentle", {-5, 0, -1}, {15, 0.2, -1.3}},
      // A finishing program's step: short, a little up or down.
      {"short step down", {0.3, 0.1, -1}, {0.65, 0.13, -1.09}},
      {"short step up", {0.3, 0.1, -1}, {-0.05, 0.07, -0.93}},
  };
  const struct {
    const char* what;
    Shape shape;
  } shapes[] = {{"flat", kFlat},     {"ball", kBall},     {"bull nose", kBull},
                {"barrel", kBarrel}, {"small barrel", kSmallBarrel}};
  constexpr int kSamples = 1000;
  for (const auto& shape : shapes) {
    for (const Move& move : moves) {
      SCOPED_TRACE(std::string(shape.what) + ", " + move.what);
      int compared = 0;
      // Coarse over the whole move, fine about its start.
      std::vector<std::pair<double, double>> points;
      for (double x = -20; x <= 30; x += 1.13) {
        for (double y = -15; y <= 20; y += 0.97) points.emplace_back(x, y);
      }
      for (double x = -7; x <= 7; x += 0.173) {
        for (double y = -7; y <= 7; y += 0.191) points.emplace_back(x, y);
      }
      const Straight straight = Straight::between(move.from, move.to);
      for (const auto& [x, y] : points) {
        {
          const double fast = envelope(shape.shape, move.from, move.to, x, y);
          // The least over the travels, by thirds of the interval (the
          // height over a point is convex in the travel): the touch found
          // by the surface is the place where it is least.
          const double px = x - straight.start.x, py = y - straight.start.y;
          const double along = px * straight.dirX + py * straight.dirY;
          const double across = py * straight.dirX - px * straight.dirY;
          const double reach = reachOf(shape.shape);
          if (fast != kNotUnder && std::fabs(across) < reach) {
            const double half = std::sqrt(reach * reach - across * across);
            const auto over = [&](double travel) {
              const double r = std::min(reach, std::hypot(along - travel, across));
              return straight.start.z + straight.slope * travel + heightOf(shape.shape, r);
            };
            double first = std::max(0.0, along - half), last = std::min(straight.run, along + half);
            for (int i = 0; i < 200; ++i) {
              const double a = first + (last - first) / 3, b = last - (last - first) / 3;
              if (over(a) < over(b)) {
                last = b;
              } else {
                first = a;
              }
            }
            const double least = std::min({over(first), over(0.5 * (first + last)), over(last)});
            EXPECT_LE(fast, least + 1e-9) << x << ", " << y;
            EXPECT_GE(fast, least - 1e-7) << x << ", " << y;
          }
          const double many = placedMany(shape.shape, move.from, move.to, x, y, kSamples);
          if (many == kNotUnder) continue;
          ASSERT_NE(fast, kNotUnder) << x << ", " << y;
          EXPECT_LE(fast, many + 1e-9) << x << ", " << y;
          // A millionth of the move apart, the placements still miss a
          // little where the surface stands steep at the tool's rim.
          EXPECT_GE(fast, many - 0.02) << x << ", " << y;
          ++compared;
        }
      }
      EXPECT_GT(compared, 20);
    }
  }
}

// The slope each surface gives for its profile is the profile's own:
// the sweep trusts it to tell when a move's offsets lie past the touch.
TEST(CutShape, RiseIsTheProfilesSlope) {
  const struct {
    const char* what;
    Shape shape;
  } shapes[] = {{"flat", kFlat},     {"ball", kBall},     {"bull nose", kBull},
                {"barrel", kBarrel}, {"small barrel", kSmallBarrel}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.what);
    const double reach = reachOf(shape.shape);
    for (int i = 1; i < 200; ++i) {
      const double d = reach * i / 200, step = 1e-6;
      const double rise = std::visit([d](const auto& s) { return s.rise(d); }, shape.shape);
      const double slope = (heightOf(shape.shape, d + step) - heightOf(shape.shape, d - step)) / (2 * step);
      EXPECT_NEAR(rise, slope, 1e-4 * (1 + slope)) << d;
    }
  }
}

TEST(CutShape, BarrelFromAnyNumbersIsAShape) {
  struct Case {
    const char* what;
    double diameter, barrel, corner, centre;
    bool adjusted;
  };
  const Case cases[] = {
      {"as drawn", 12, 60, 2, 12, false},
      {"no corner", 12, 60, 0, 12, false},
      {"centre above the arc's reach", 12, 5, 1, 9, true},
      {"corner larger than the centre's height", 12, 60, 20, 5, true},
      {"barrel radius 0", 12, 0, 1, 3, true},
      {"barrel radius negative", 10, -4, 1, 3, true},
      {"arc crossing the axis", 4, 50, 0, 40, true},
      {"not a number", 10, std::nan(""), std::nan(""), std::nan(""), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool adjusted = false;
    const Barrel b = makeBarrel(c.diameter, c.barrel, c.corner, c.centre, adjusted);
    EXPECT_EQ(adjusted, c.adjusted);
    EXPECT_DOUBLE_EQ(b.reach(), c.diameter / 2);
    EXPECT_NEAR(b.height(0), 0, 1e-12);
    // Rising, without a step at the joint, up to the barrel's centre height.
    double previous = 0;
    for (int i = 1; i <= 1000; ++i) {
      const double h = b.height(b.reach() * i / 1000);
      ASSERT_TRUE(std::isfinite(h));
      EXPECT_GE(h, previous - 1e-12) << i;
      EXPECT_LT(h - previous, 0.5 + b.centreHeight / 10) << i;
      previous = h;
    }
    EXPECT_NEAR(b.height(b.reach()), b.centreHeight, 1e-9);
  }
}

// The cells' scan passes a piece by where its bound is no lower than what
// the cell holds: the bound, four pieces at a time in single precision,
// must never stand above the exact envelope as the heights keep it, must
// say "out of reach" only where the envelope does, and must still be close
// to the surface's height at the distance; the same bits with the
// processor's vectors as without.  Cells placed at random, and on the rim
// of the reach, on moves near the origin and far from it.
// floatDown, without a branch on the rounding, is the float nearest below
// or at its argument, the plain way: the float rounded to, one step lower
// where that rounded up (nextafter).  Its bits, noughts' signs included.
TEST(CutScan, FloatDownIsTheFloatAtOrBelow) {
  const auto plain = [](double x) {
    const auto f = static_cast<float>(x);
    return static_cast<double>(f) > x ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
  };
  const double rows[] = {0.0,
                         -0.0,
                         1e-50,
                         -1e-50,
                         1.0,
                         -1.0,
                         0.1,
                         -0.1,
                         1.0 + 0x1p-30,
                         -1.0 - 0x1p-30,
                         1.0 - 0x1p-30,
                         0x1p-149,
                         -0x1p-149,
                         0x1p-150,
                         -0x1p-150,
                         0x1.8p-149,
                         static_cast<double>(std::numeric_limits<float>::max()) * (1 + 0x1p-30),
                         -static_cast<double>(std::numeric_limits<float>::max()) * (1 + 0x1p-30),
                         1e300,
                         -1e300,
                         std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()};
  std::vector<double> values(std::begin(rows), std::end(rows));
  std::mt19937_64 random(3);
  for (int i = 0; i < 200000; ++i) {
    // Any bits but a NaN's.
    const double x = std::bit_cast<double>(random());
    if (!std::isnan(x)) values.push_back(x);
    values.push_back(std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random), static_cast<int>(random() % 40) - 20));
  }
  for (const double x : values) {
    SCOPED_TRACE(x);
    const float fast = floatDown(x), slow = plain(x);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(fast), std::bit_cast<std::uint32_t>(slow));
    ASSERT_LE(static_cast<double>(fast), x);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(floatUp(x)), std::bit_cast<std::uint32_t>(-plain(-x)));
  }
  EXPECT_TRUE(std::isnan(floatDown(std::numeric_limits<double>::quiet_NaN())));
}

// The scan's cells: for every shape, about paths near the origin and far
// off it, 400 chunks of four random pieces, each seen from a tile's centre
// placed so that one of its 64 cells lies about the first piece's path (on
// the rim of its reach every other trial); `visit` gets every cell.
struct ScanCell {
  const Profile* profile;
  const ScanChunk* chunk;
  const Straight* lanes;  // the chunk's four pieces
  const double* lowest;   // and their lowest tips
  double x, y;            // the cell's centre
  float offsetX, offsetY, pad;
  bool onRim;             // the cell placed on the first piece's rim
  std::size_t group;      // of the shape and the place
  int trial;
  std::size_t cell;
};

template <class Visit>
void forEachScanCell(Visit&& visit) {
  bool adjusted = false;
  const struct {
    const char* what;
    Shape shape;
  } shapes[] = {{"flat", kFlat},
                {"ball", kBall},
                {"bull nose", kBull},
                {"barrel", kBarrel},
                {"small barrel", kSmallBarrel},
                {"bull nose 18 R4.5", BullNose{4.5, 4.5}},
                {"barrel 8 R40", makeBarrel(8, 40, 2, 8, adjusted)}};
  const Point moves[][2] = {
      {{0, 0, -2}, {20, 5, -2}},          {{0, 0, 0}, {20, -6, -4}},       {{3, 2, -4}, {-15, 9, 1}},
      {{0, 0, 0}, {1, 0.5, -9}},          {{2, 2, 4}, {2, 2, -3}},         {{-5, 0, -1}, {150, 0.2, -1.3}},
      {{0.3, 0.1, -1}, {0.65, 0.13, -1.09}}, {{0.3, 0.1, -1}, {-0.05, 0.07, -0.93}}};
  const Point places[] = {{0, 0, 0}, {1234.5, -987.25, -310}, {-40, 60, 250}};
  constexpr double kCell = 0.2595;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  const auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
  std::size_t group = 0;
  for (const auto& shape : shapes) {
    std::visit(
        [&](const auto& surface) {
          const Profile profile = profileOf(surface);
          const double reach = surface.reach();
          for (const Point& place : places) {
            SCOPED_TRACE(std::string(shape.what) + " at " + std::to_string(place.x));
            for (int trial = 0; trial < 400; ++trial) {
              Straight lanes[4];
              double lowest[4];
              ScanChunk chunk{};
              for (std::size_t lane = 0; lane < 4; ++lane) {
                const auto& move = moves[pick(std::size(moves))];
                lanes[lane] = Straight::between(move[0] + place, move[1] + place);
                lowest[lane] = std::min(move[0].z, move[1].z) + place.z;
              }
              // A point about the first lane's path, or on the rim of its reach.
              const Straight& m = lanes[0];
              const double travel = unit(random) * m.run;
              const double side = trial % 2 == 0 ? (unit(random) * 2 - 1) * (reach + 2)
                                                 : reach * (1 + std::array{-1e-6, -1e-9, 0.0, 1e-9, 1e-6}[pick(5)]);
              const double pointX = m.start.x + travel * m.dirX - side * m.dirY;
              const double pointY = m.start.y + travel * m.dirY + side * m.dirX;
              const std::size_t column = pick(8), row = pick(8);
              const double centreX = pointX - (static_cast<double>(column) - 3.5) * kCell;
              const double centreY = pointY - (static_cast<double>(row) - 3.5) * kCell;
              for (std::size_t lane = 0; lane < 4; ++lane) {
                chunk.set(lane, lanes[lane], centreX, centreY, lowestKept(lowest[lane]), 0);
              }
              for (std::size_t cell = 0; cell < 64; ++cell) {
                const double x = centreX + (static_cast<double>(cell % 8) - 3.5) * kCell;
                const double y = centreY + (static_cast<double>(cell / 8) - 3.5) * kCell;
                visit(surface, ScanCell{&profile, &chunk, lanes, lowest, x, y, static_cast<float>(x - centreX),
                                        static_cast<float>(y - centreY), static_cast<float>(kPad * kCell),
                                        cell == column + 8 * row && trial % 2 == 1, group, trial, cell});
              }
            }
            ++group;
          }
        },
        shape.shape);
  }
}

TEST(CutScan, BoundNeverAboveTheEnvelope) {
  std::map<std::size_t, int> compared, rims;
  forEachScanCell([&](const auto& surface, const ScanCell& c) {
    if (::testing::Test::HasFatalFailure()) return;
    float fast[4], plain[4];
    chunkBounds(*c.chunk, *c.profile, Lanes::all(c.offsetX), Lanes::all(c.offsetY), Lanes::all(c.pad)).store(fast);
    chunkBounds(*c.chunk, *c.profile, Plain4::all(c.offsetX), Plain4::all(c.offsetY), Plain4::all(c.pad)).store(plain);
    ASSERT_EQ(std::memcmp(fast, plain, sizeof fast), 0) << c.trial << ", " << c.cell;
    for (std::size_t lane = 0; lane < 4; ++lane) {
      const double z = lowestAt(surface, c.lanes[lane], c.x, c.y);
      if (fast[lane] == kScanNone) {
        ASSERT_EQ(z, kNotUnder) << c.trial << ", " << c.cell << ", " << lane;
        continue;
      }
      if (z == kNotUnder) continue;
      ASSERT_GE(static_cast<float>(z), fast[lane]) << c.trial << ", " << c.cell << ", " << lane;
      // Nor does the slope's bound pass by a piece that lowers the cell to
      // the height just above its envelope.
      const double above = std::nextafter(static_cast<float>(z), kScanNone);
      ASSERT_FALSE(noLowerThan(surface, c.lanes[lane], c.x, c.y, above)) << c.trial << ", " << c.cell << ", " << lane;
      const double distance = std::sqrt(pathSquared(c.lanes[lane], c.x, c.y));
      if (distance < 0.9 * surface.reach()) {
        EXPECT_GE(fast[lane], c.lowest[lane] + surface.height(distance) - 1e-3) << c.trial << ", " << c.cell;
      }
      if (c.onRim && lane == 0) ++rims[c.group];
      ++compared[c.group];
    }
  });
  // Every shape at every place.
  for (std::size_t group = 0; group < 7 * 3; ++group) {
    SCOPED_TRACE(group);
    EXPECT_GT(compared[group], 10000);
    EXPECT_GT(rims[group], 50);
  }
}

// A chunk of W lanes holding the four pieces of `c` again and again, the
// lanes from `used` on without a piece.
template <std::size_t W>
ScanChunkOf<W> widened(const ScanChunk& c, std::size_t used) {
  ScanChunkOf<W> wide{};
  for (std::size_t lane = 0; lane < W; ++lane) {
    if (lane >= used) {
      wide.setNone(lane);
      continue;
    }
    const std::size_t from = lane % 4;
    wide.lowest[lane] = c.lowest[from];
    wide.across[lane] = c.across[from];
    wide.fromStart[lane] = c.fromStart[from];
    wide.fromEnd[lane] = c.fromEnd[from];
    wide.dirX[lane] = c.dirX[from];
    wide.dirY[lane] = c.dirY[from];
    wide.piece[lane] = c.piece[from];
  }
  return wide;
}

// What the cells' scan takes of a chunk: its bounds, the least, and the
// lanes below a height.
template <std::size_t W>
struct ScanOfChunk {
  float bounds[W];
  float least;
  unsigned below;
};

template <class V>
[[gnu::always_inline]] inline ScanOfChunk<V::kWidth> scanOf(const ScanChunkOf<V::kWidth>& chunk, const ScanCell& c, float height) {
  ScanOfChunk<V::kWidth> r;
  const V found = chunkBounds(chunk, *c.profile, V::all(c.offsetX), V::all(c.offsetY), V::all(c.pad));
  found.store(r.bounds);
  r.least = found.least();
  r.below = V::lessMask(found, V::all(height));
  return r;
}

#if RANVEK_WIDE_SCAN
[[gnu::target("avx2")]] ScanOfChunk<8> scanOfAvx8(const ScanChunkOf<8>& chunk, const ScanCell& c, float height) {
  return scanOf<Avx8>(chunk, c, height);
}
[[gnu::target("avx512f")]] ScanOfChunk<16> scanOfAvx16(const ScanChunkOf<16>& chunk, const ScanCell& c,
                                                       float height) {
  return scanOf<Avx16>(chunk, c, height);
}
#endif

// The scan 8 and 16 lanes wide (AVX2, AVX-512) gives each lane the bits of
// the plain four-lane scan, an infinite bound past the last piece, and the
// least and the lanes below a height as the plain scan of as many lanes.
template <std::size_t W, class Wide>
void expectWideScanAsPlain(Wide&& wide) {
  std::size_t used = 1;
  forEachScanCell([&](const auto&, const ScanCell& c) {
    if (::testing::Test::HasFatalFailure()) return;
    used = used % W + 1;
    const ScanChunkOf<W> chunk = widened<W>(*c.chunk, used);
    float four[4];
    chunkBounds(*c.chunk, *c.profile, Plain4::all(c.offsetX), Plain4::all(c.offsetY), Plain4::all(c.pad)).store(four);
    // A height among the bounds, or above them all.
    const float height = used % 3 == 0 ? kScanNone : std::max(four[0], four[1]);
    const ScanOfChunk<W> fast = wide(chunk, c, height);
    const ScanOfChunk<W> plain = scanOf<PlainLanes<W>>(chunk, c, height);
    for (std::size_t lane = 0; lane < W; ++lane) {
      const float expected = lane < used ? four[lane % 4] : kScanNone;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(fast.bounds[lane]), std::bit_cast<std::uint32_t>(expected))
          << c.trial << ", " << c.cell << ", " << lane;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(plain.bounds[lane]), std::bit_cast<std::uint32_t>(expected))
          << c.trial << ", " << c.cell << ", " << lane;
    }
    ASSERT_EQ(std::bit_cast<std::uint32_t>(fast.least), std::bit_cast<std::uint32_t>(plain.least))
        << c.trial << ", " << c.cell;
    ASSERT_EQ(fast.below, plain.below) << c.trial << ", " << c.cell;
  });
}

TEST(CutScan, WideScansGiveThePlainBits) {
#if RANVEK_WIDE_SCAN
  if (widestScan() < 8) GTEST_SKIP() << "this processor has no AVX2: only the SSE2 scan runs here";
  expectWideScanAsPlain<8>(scanOfAvx8);
  if (widestScan() < 16) GTEST_SKIP() << "this processor has no AVX-512: the 16-lane scan not compared";
  expectWideScanAsPlain<16>(scanOfAvx16);
#else
  GTEST_SKIP() << "built with the SSE2 scan alone";
#endif
}

// The slope's bound beside the plain one (the lowest tip plus the surface
// at the distance from the path): a point past the upper end of a rising
// move, where the lower end is farther, is bound by the upper end's own
// height, which is the envelope; beside the path the tip may still travel
// down, and the bound stays below the envelope.
TEST(CutEnvelope, SlopeBoundAsWorkedByHand) {
  const BullNose tool{4.5, 4.5};
  const Straight up = Straight::between({0, 0, -2}, {0.3, 0, -1.94});
  struct Case {
    const char* what;
    double x, y;
  };
  const Case cases[] = {{"past the upper end", 4.4, -4.5}, {"beside the middle", 0.15, 6}, {"before the start", -3, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double z = lowestAt(tool, up, c.x, c.y);
    const double plain = -2 + tool.height(std::sqrt(pathSquared(up, c.x, c.y)));
    ASSERT_NE(z, kNotUnder);
    EXPECT_FALSE(noLowerThan(tool, up, c.x, c.y, z + 1e-9));
    if (c.x > 0.3) {
      // The end's own height: the tip at the end, the point 6.29 away.
      EXPECT_NEAR(z, -1.94 + tool.height(std::hypot(4.1, 4.5)), 1e-9);
      EXPECT_TRUE(noLowerThan(tool, up, c.x, c.y, z - 1e-4));
      EXPECT_GT(z - plain, 0.05);
    } else {
      EXPECT_TRUE(noLowerThan(tool, up, c.x, c.y, plain - 1e-4));
    }
  }
}

// The slope's bound is the least of its sum over the travels downhill, as
// found by trying them one micrometre apart (the height where the test
// turns lies just below that, never above).  Points beside the middle (the
// least inside), near the lower end (the least at the run's end), past the
// upper end (at no travel), and a move steeper than the surface there.
TEST(CutEnvelope, SlopeBoundIsTheLeastOverTheTravels) {
  const BullNose tool{4.5, 4.5};
  struct Case {
    const char* what;
    Point from, to;
    double x, y;
  };
  const Case cases[] = {
      {"beside the middle of a long rise", {0, 0, -2}, {6, 0, -1.4}, 3, 6},
      {"beside the lower end of a short rise", {0, 0, -2}, {0.3, 0, -1.94}, 0.2, 6.5},
      {"past the upper end", {0, 0, -2}, {0.3, 0, -1.94}, 4.4, -4.5},
      {"a falling move, far across", {0, 0, -1}, {6, 1, -2.5}, 2, 7},
      {"steeper than the flat", {0, 0, -1}, {0.2, 0, -3}, 0.1, 4.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Straight m = Straight::between(c.from, c.to);
    // The sum as the bound states it, at the travel u downhill from the
    // point nearest (the same margins).
    const double px = c.x - m.start.x, py = c.y - m.start.y;
    const double along = px * m.dirX + py * m.dirY, across = std::fabs(py * m.dirX - px * m.dirY);
    const double a = std::clamp(along, 0.0, m.run), beyond = std::fabs(along - a);
    const double d = std::max(0.0, std::sqrt(across * across + beyond * beyond) * (1 - 1e-9) - 1e-9);
    const double still = m.start.z + m.slope * a + tool.height(d) - 1e-6 * (1 + tool.reach());
    const double rise = tool.rise(d * (1 - 1e-6)), drop = std::fabs(m.slope);
    const double downhill = m.slope > 0 ? a : m.run - a;
    double least = 0;
    constexpr int kTries = 1000000;
    for (int i = 0; i <= kTries; ++i) {
      const double u = downhill * i / kTries;
      least = std::min(least, rise * (std::hypot(across, beyond + u) - d) - drop * u);
    }
    const double bound = still + least;
    EXPECT_FALSE(noLowerThan(tool, m, c.x, c.y, bound + 1e-9));
    EXPECT_TRUE(noLowerThan(tool, m, c.x, c.y, bound - 1e-7));
    EXPECT_LT(least, c.x > 4 ? 1.0 : -1e-4);
  }
}

TEST(CutSimulation, SlotVolumesAsWorkedByHand) {
  struct Case {
    const char* what;
    std::vector<double> tool;
    double expected;
  };
  // 80 mm along, 3 deep; the two round ends make one whole tool's solid.
  const double ballSegment = 25 * std::acos(0.4) - 2 * std::sqrt(21.0);
  const Case cases[] = {
      {"flat end 10", {10, 0, 50, 0, 0}, 80 * 10 * 3 + kPi * 25 * 3},
      {"ball 10", {10, 5, 50, 0, 0}, 80 * ballSegment + kPi * 9 * (15 - 3) / 3},
      // Width 10 less the corners' (4 - pi) each; the ends by Pappus: the
      // flat core, the corner's quarter disc about the axis, the straight
      // side above it.
      {"bull nose 10 R2", {10, 2, 50, 0, 0},
       80 * (30 - 2 * (4 - kPi)) + 18 * kPi + 2 * kPi * (3 + 8 / (3 * kPi)) * kPi + 25 * kPi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cutting run({-10, -10, -10}, {90, 10, 0}, 0.05);
    run.tool("MILL", c.tool);
    run.simulation->line({0, 0, 10}, {0, 0, -3}, 1);
    run.simulation->line({0, 0, -3}, {80, 0, -3}, 2);
    run.simulation->line({80, 0, -3}, {80, 0, 10}, 3);
    run.simulation->finish();
    // The cells' centres stand for the cells: a few tenths of a cell's
    // area along the outline.
    EXPECT_NEAR(run.simulation->removedTotal(), c.expected, c.expected * 5e-4);
    // The deepest cell centres lie a fortieth of a millimetre off the middle.
    EXPECT_NEAR(run.simulation->lowestCut().z, -3, 1e-4);
    EXPECT_TRUE(run.simulation->findings().empty());
  }
}

// Every cell of a circle pocket cut by one arc, and of a helix, within a
// small tolerance of the exact envelope at its centre.
TEST(CutSimulation, ArcAndHelixCellByCell) {
  Cutting run({-30, -30, -10}, {30, 30, 0}, 0.5);
  run.tool("MILL", {10, 5, 50, 0, 0});  // ball 10
  Arc arc;
  // A full circle of radius 20 at depth 2, then a helix of radius 8 from
  // depth 1 down to depth 4 in one turn.
  ASSERT_TRUE(makeArc({20, 0, -2}, {20, 0, -2}, {0, 0, -2}, {0, 0, 1}, arc));
  run.simulation->arc(arc, 1);
  Arc helix;
  ASSERT_TRUE(makeArc({8, 0, -1}, {8, 0, -4}, {0, 0, 0}, {0, 0, -1}, helix));
  ASSERT_GT(helix.rise, 0);
  run.simulation->arc(helix, 2);
  run.simulation->finish();
  const Grid& g = run.simulation->grid();
  int checked = 0;
  for (std::size_t row = 0; row < g.rows; ++row) {
    for (std::size_t column = 0; column < g.columns; ++column) {
      const double x = g.originX + (static_cast<double>(column) + 0.5) * g.cell;
      const double y = g.originY + (static_cast<double>(row) + 0.5) * g.cell;
      // The ball's centre runs on a circle at height 3: straight below it.
      const double off = std::hypot(x, y) - 20;
      double exact = std::fabs(off) < 5 ? -2 + 5 - std::sqrt(25 - off * off) : 0;
      // The helix placed at very many points.
      for (int i = 0; std::fabs(std::hypot(x, y) - 8) < 5 && i <= 4000; ++i) {
        const Point p = helix.at(helix.sweep * i / 4000);
        const double r = std::hypot(x - p.x, y - p.y);
        if (r < 5) exact = std::min(exact, p.z + 5 - std::sqrt(25 - r * r));
      }
      exact = std::min(exact, 0.0);
      EXPECT_NEAR(run.simulation->heights()[row * g.columns + column], exact, 0.02) << x << ", " << y;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 120 * 120);
}

TEST(CutSimulation, SameFieldWhateverTheThreads) {
  std::vector<float> first;
  std::vector<std::uint8_t> firstTools;
  double firstRemoved = 0;
  for (unsigned workers : {1u, 2u, 5u}) {
    SCOPED_TRACE(workers);
    Cutting run({-20, -20, -10}, {60, 40, 0}, 0.2, workers);
    run.tool("MILL", {8, 2, 30, 0, 0});
    for (int i = 0; i < 200; ++i) {
      const double t = i * 0.3;
      run.simulation->line({t - 10, 10 * std::sin(t), -1 - std::cos(t)}, {t - 9.7, 10 * std::sin(t + 0.3), -2}, i + 1);
    }
    run.simulation->finish();
    if (first.empty()) {
      first = run.simulation->heights();
      firstTools = run.simulation->cutBy();
      firstRemoved = run.simulation->removed(0);
    } else {
      EXPECT_EQ(std::memcmp(first.data(), run.simulation->heights().data(), first.size() * sizeof(float)), 0);
      // The volumes too, bit for bit: each band's added up in one order.
      EXPECT_EQ(run.simulation->cutBy(), firstTools);
      EXPECT_EQ(run.simulation->removed(0), firstRemoved);
    }
  }
}

// The same heights bit for bit and the same tools, and more cells cut than
// `leastCut`.
void expectSameField(const Simulation& a, const Simulation& b, std::size_t leastCut) {
  ASSERT_EQ(a.heights().size(), b.heights().size());
  std::size_t cut = 0;
  for (std::size_t at = 0; at < a.heights().size(); ++at) {
    ASSERT_EQ(a.heights()[at], b.heights()[at]) << at;
    ASSERT_EQ(a.cutBy()[at], b.cutBy()[at]) << at;
    if (a.cutBy()[at] != 0) ++cut;
  }
  EXPECT_GT(cut, leastCut);
}

// Every shape in turn: a zigzag finishing over a wavy floor, a ramp, a
// plunge and an arc each, moves that cross and recut each other, tool
// changes inside a batch included.
void cutEveryShape(Cutting& run) {
  struct Tool {
    const char* kind;
    std::vector<double> values;
  };
  const Tool tools[] = {{"MILL", {8, 2, 30, 0, 0}},
                        {"MILL", {6, 3, 30, 0, 0}},
                        {"MILL", {5, 0, 30, 0, 0}},
                        {"BARREL", {8, 40, 2, 2, 75, 16, 8, 8}},
                        {"BARREL", {10, 4, 1.5, 1, 40, 10, 3, 6}}};
  std::uint64_t line = 0;
  for (const Tool& tool : tools) {
    run.tool(tool.kind, tool.values);
    // Steps that put no cell's centre exactly on a tool's rim, where the
    // plain way's rows and the tiles' distances may round apart.
    for (int pass = 0; pass < 12; ++pass) {
      const double y = pass * 1.7131 - 5.0173;
      for (int i = 0; i < 60; ++i) {
        const double x0 = (pass % 2 == 0 ? i : 60 - i) * 0.6037 - 10.011;
        const double x1 = x0 + (pass % 2 == 0 ? 0.6037 : -0.6037);
        run.simulation->line({x0, y, -1.5 + std::sin(x0 * 0.3 + y * 0.2)},
                             {x1, y + 0.05, -1.5 + std::sin(x1 * 0.3 + y * 0.2)}, ++line);
      }
    }
    run.simulation->line({30, 25, 1}, {45, 30, -4}, ++line);
    run.simulation->line({45, 30, 5}, {45, 30, -3}, ++line);
    Arc arc;
    ASSERT_TRUE(makeArc({20, 30, -2}, {20, 30, -3}, {20, 25, -2}, {0, 0, 1}, arc));
    run.simulation->arc(arc, ++line);
  }
  run.simulation->finish();
}

// The tiles' way (each cell by the pieces in the order of their bounds)
// against the plain one (move after move over every cell under it): the
// same heights bit for bit, the same tools, the volumes but for their sums'
// rounding, for every shape.
TEST(CutSimulation, TilesCutAsMoveAfterMove) {
  std::array<std::unique_ptr<Cutting>, 2> runs;
  for (std::size_t way = 0; way < runs.size(); ++way) {
    runs[way] = std::make_unique<Cutting>(Point{-20, -20, -10}, Point{60, 40, 0}, 0.2, 2, way == 1);
    cutEveryShape(*runs[way]);
    ASSERT_FALSE(HasFatalFailure());
  }
  const Simulation& tiles = *runs[0]->simulation;
  const Simulation& plain = *runs[1]->simulation;
  expectSameField(tiles, plain, 10000);
  for (std::size_t slot = 0; slot < Simulation::kSlots; ++slot) {
    EXPECT_NEAR(tiles.removed(slot), plain.removed(slot), 1e-6 * (1 + plain.removed(slot))) << slot;
  }
  EXPECT_GT(plain.removed(0), 100);
  EXPECT_EQ(tiles.lowestCut().x, plain.lowestCut().x);
  EXPECT_EQ(tiles.lowestCut().y, plain.lowestCut().y);
  EXPECT_EQ(tiles.lowestCut().z, plain.lowestCut().z);
  EXPECT_LT(tiles.cellsVisited(), plain.cellsVisited());
}

// The cells' scan 4, 8 and 16 candidates at a time (SSE2, AVX2, AVX-512):
// the same heights, tools and volumes bit for bit.
// A cell whose centre lies exactly at the tool's reach from the path (at
// the flat end's rim) is cut alike whether the holder stands in the material
// (each band then cut move after move, for the holder's check) or not (the
// tiles' way).  Centres and paths on quarter millimetres, so that the
// distances are exact: a level cut along each axis, along a 3:4 diagonal,
// and a plunge alone.  Along an axis and about a plunge the rim's cells are
// cut; along the diagonal, whose direction a double does not hold exactly,
// which of them are is the rounding's, but the same both ways.
TEST(CutSimulation, CellsAtTheReachCutAlikeWhetherTheHolderTouchesOrNot) {
  struct Case {
    const char* what;
    Point from, to;
    bool rimCut;
  };
  const Case cases[] = {
      {"along X", {5.25, 10.25, -2}, {30.25, 10.25, -2}, true},
      {"along Y", {10.25, 5.25, -2}, {10.25, 30.25, -2}, true},
      {"a 3:4 diagonal", {10.25, 10.25, -2}, {22.25, 26.25, -2}, false},
      {"a plunge", {20.25, 20.25, -2}, {20.25, 20.25, -2}, true},
  };
  constexpr long long kReach = 5 * 4;  // quarter millimetres
  const auto quarters = [](double mm) { return std::llround(mm * 4); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const long long ax = quarters(c.from.x), ay = quarters(c.from.y);
    const long long dx = quarters(c.to.x) - ax, dy = quarters(c.to.y) - ay;
    // A centre's squared distance from the path against the reach's, both
    // times the run's square (exact in whole quarter millimetres): below 0
    // within the reach, 0 at it.
    const auto beyondReach = [&](long long px, long long py) {
      const long long ux = px - ax, uy = py - ay, run = dx * dx + dy * dy, along = ux * dx + uy * dy;
      if (run == 0 || along <= 0) return ux * ux + uy * uy - kReach * kReach;
      if (along >= run) return (ux - dx) * (ux - dx) + (uy - dy) * (uy - dy) - kReach * kReach;
      const long long across = ux * dy - uy * dx;
      return across * across - kReach * kReach * run;
    };
    std::vector<float> fields[2];
    std::size_t atReach = 0;
    for (const bool touches : {false, true}) {
      SCOPED_TRACE(touches ? "the holder in the material" : "the holder above it");
      Cutting run({0, 0, -10}, {40, 40, 0}, 0.5);
      run.tool("MILL", {10, 0, touches ? 1.0 : 40.0, 0, 0});
      run.simulation->line({c.from.x, c.from.y, 10}, c.from, 2);
      run.simulation->line(c.from, c.to, 3);
      run.simulation->line(c.to, {c.to.x, c.to.y, 10}, 4);
      run.simulation->finish();
      EXPECT_EQ(run.simulation->findings().size(), touches ? 1u : 0u);
      const Grid& g = run.simulation->grid();
      atReach = 0;
      for (std::size_t row = 0; row < g.rows; ++row) {
        for (std::size_t column = 0; column < g.columns; ++column) {
          const long long px = quarters(g.originX + (static_cast<double>(column) + 0.5) * g.cell);
          const long long py = quarters(g.originY + (static_cast<double>(row) + 0.5) * g.cell);
          const long long beyond = beyondReach(px, py);
          atReach += beyond == 0 ? 1 : 0;
          if (beyond == 0 && !c.rimCut) continue;
          const float height = run.simulation->heights()[row * g.columns + column];
          if (height != (beyond <= 0 ? -2.0f : 0.0f)) {
            ADD_FAILURE() << "the cell at X " << static_cast<double>(px) / 4 << " Y " << static_cast<double>(py) / 4
                          << " stands at " << height;
          }
        }
      }
      fields[touches ? 1 : 0] = run.simulation->heights();
    }
    EXPECT_GT(atReach, 0u);
    EXPECT_TRUE(fields[0] == fields[1]);
  }
}

TEST(CutSimulation, SameFieldWhateverTheScan) {
  Cutting four({-20, -20, -10}, {60, 40, 0}, 0.2, 2, false, 4);
  cutEveryShape(four);
  ASSERT_FALSE(HasFatalFailure());
  for (const unsigned lanes : {8u, 16u}) {
    SCOPED_TRACE(lanes);
    if (widestScan() < lanes) {
      GTEST_SKIP() << "this processor has no " << (lanes == 8 ? "AVX2" : "AVX-512") << ": the " << lanes
                   << "-lane scan not compared";
    }
    Cutting wide({-20, -20, -10}, {60, 40, 0}, 0.2, 2, false, lanes);
    cutEveryShape(wide);
    ASSERT_FALSE(HasFatalFailure());
    expectSameField(*wide.simulation, *four.simulation, 10000);
    for (std::size_t slot = 0; slot < Simulation::kSlots; ++slot) {
      EXPECT_EQ(wide.simulation->removed(slot), four.simulation->removed(slot)) << slot;
    }
  }
}

// More candidates than are gathered at once in a band (a helix of short
// moves going down, every one below the stock's top over every tile it
// reaches): the band's tiles are cut in parts, as they were by one thread,
// and the field is the plain way's; the volumes the same bits for one
// thread and for two.
TEST(CutSimulation, CandidatesCutInPartsAsMoveAfterMove) {
  std::array<std::unique_ptr<Cutting>, 3> runs;
  for (std::size_t way = 0; way < runs.size(); ++way) {
    runs[way] = std::make_unique<Cutting>(Point{-8, -8, -10}, Point{8, 8, 0}, 0.1, way == 1 ? 1 : 2, way == 2);
    Cutting& run = *runs[way];
    run.tool("MILL", {8, 2, 30, 0, 0});
    constexpr int kMoves = 24000;
    Point from{3, 0, -0.1};
    for (int i = 1; i <= kMoves; ++i) {
      const double angle = i * 0.0131;
      const Point to{3 * std::cos(angle), 3 * std::sin(angle), -0.1 - i * 1e-4};
      run.simulation->line(from, to, static_cast<std::uint64_t>(i));
      from = to;
    }
    run.simulation->finish();
  }
  const Simulation& tiles = *runs[0]->simulation;
  const Simulation& alone = *runs[1]->simulation;
  const Simulation& plain = *runs[2]->simulation;
  expectSameField(tiles, plain, 10000);
  expectSameField(tiles, alone, 10000);
  EXPECT_EQ(tiles.removed(0), alone.removed(0));
  EXPECT_NEAR(tiles.removed(0), plain.removed(0), 1e-6 * plain.removed(0));
  EXPECT_LT(tiles.cellsVisited(), plain.cellsVisited());
}

// Two threads sharing the bands and their tiles as they come, against one:
// the same field, tools, volumes, findings and counts, bit for bit.
// Several batches a tool, tool changes and a TLDATA/ after moves inside
// them, an arc's chords across a batch's end, a holder that reaches the
// material (its bands cut move after move), and tools beyond those kept.
TEST(CutSimulation, SameBitsForOneThreadAndTwo) {
  std::array<std::unique_ptr<Cutting>, 2> runs;
  for (std::size_t way = 0; way < runs.size(); ++way) {
    runs[way] = std::make_unique<Cutting>(Point{-20, -20, -10}, Point{20, 20, 0}, 0.25, way == 0 ? 1 : 2);
    Cutting& run = *runs[way];
    std::uint64_t line = 0;
    const auto raster = [&](int passes, double depth) {
      for (int pass = 0; pass < passes; ++pass) {
        const double y = -18 + pass * (36.0 / passes);
        for (int i = 0; i < 400; ++i) {
          const double x0 = (pass % 2 == 0 ? i : 400 - i) * 0.09 - 18, x1 = x0 + (pass % 2 == 0 ? 0.09 : -0.09);
          run.simulation->line({x0, y, depth + 0.5 * std::sin(x0 * 0.4 + y * 0.3)},
                               {x1, y + 0.02, depth + 0.5 * std::sin(x1 * 0.4 + y * 0.3)}, ++line);
        }
      }
    };
    run.tool("MILL", {6, 1.5, 30, 0, 0});
    raster(200, -1);
    Statement start;
    start.word = Word::ToolPath;
    run.simulation->toolStarted(start);
    raster(10, -2.5);
    run.tool("MILL", {4, 2, 3, 0, 0});  // its holder 3 above the tip
    raster(100, -3);
    Arc arc;
    ASSERT_TRUE(makeArc({10, 0, -4}, {10, 0, -4}, {0, 0, -4}, {0, 0, 1}, arc));
    run.simulation->arc(arc, ++line);
    for (std::size_t k = 0; k < kMaxTools; ++k) run.tool("BARREL", {8, 40, 2, 2, 75, 16, 8, 8});
    raster(30, -3.5);
    run.simulation->finish();
  }
  const Simulation& one = *runs[0]->simulation;
  const Simulation& two = *runs[1]->simulation;
  expectSameField(two, one, 20000);
  for (std::size_t slot = 0; slot < Simulation::kSlots; ++slot) {
    EXPECT_EQ(two.removed(slot), one.removed(slot)) << slot;
  }
  EXPECT_EQ(two.cellsVisited(), one.cellsVisited());
  EXPECT_EQ(two.lowestCut().z, one.lowestCut().z);
  ASSERT_EQ(two.findings().size(), one.findings().size());
  EXPECT_GE(one.findings().size(), 2u);
  for (std::size_t i = 0; i < one.findings().size(); ++i) {
    const CutFinding &a = two.findings()[i], &b = one.findings()[i];
    EXPECT_EQ(a.check, b.check) << i;
    EXPECT_EQ(a.tool, b.tool) << i;
    EXPECT_EQ(a.line, b.line) << i;
    EXPECT_EQ(a.moves, b.moves) << i;
    EXPECT_EQ(a.where.x, b.where.x) << i;
    EXPECT_EQ(a.where.y, b.where.y) << i;
  }
}

TEST(CutSimulation, FindingsWithTheirFirstLineAndMoves) {
  struct Case {
    const char* what;
    std::string kind;
    std::vector<double> tool;
    CutCheck check;
    std::uint64_t line, moves;
  };
  const Case cases[] = {
      // 5 deep with a holder 4 above the tip: wider than the tool, it
      // still stands in the stock as the tool leaves the slot.
      {"holder", "MILL", {10, 0, 4, 0, 0}, CutCheck::Holder, 2, 3},
      // Cutting 3 long, the shank 4 wide from 3 up to 30.
      {"shank", "BARREL", {10, 20, 1, 1, 30, 3, 5, 4}, CutCheck::Shank, 2, 2},
      {"no TLDATA/", "DRILL", {5}, CutCheck::Undescribed, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cutting run({-20, -20, -10}, {60, 20, 0}, 0.5);
    run.tool(c.kind, c.tool);
    run.simulation->line({0, 0, 10}, {0, 0, 1}, 1);
    run.simulation->line({0, 0, 1}, {0, 0, -5}, 2);
    run.simulation->line({0, 0, -5}, {40, 0, -5}, 3);
    run.simulation->line({40, 0, -5}, {40, 0, 10}, 4);
    run.simulation->finish();
    ASSERT_EQ(run.simulation->findings().size(), 1u);
    const CutFinding& f = run.simulation->findings()[0];
    EXPECT_EQ(f.check, c.check);
    EXPECT_EQ(f.line, c.line);
    EXPECT_EQ(f.moves, c.moves);
  }
}

// A tool's moves before its TLDATA/ cut as the needle and are found, and
// the moves after it cut with its shape, wherever the batches end; so do
// the moves of two tools beyond those kept, which share a slot.
TEST(CutSimulation, MovesCutWithTheShapeTheirToolHadThen) {
  const auto statement = [](Word word, std::string_view kind, std::vector<double> values) {
    Statement s;
    s.word = word;
    s.kind = kind;
    s.valueCount = values.size();
    std::copy(values.begin(), values.end(), s.values.begin());
    return s;
  };
  const Statement start = statement(Word::ToolPath, "", {});
  const Statement ball = statement(Word::ToolData, "MILL", {6, 3, 40, 0, 0});
  {
    SCOPED_TRACE("TLDATA/ after moves");
    Cutting run({-10, -10, -5}, {40, 40, 0}, 0.25);
    run.simulation->toolStarted(start);
    run.simulation->line({0.125, 0.125, 10}, {0.125, 0.125, -1}, 2);
    run.simulation->line({0.125, 0.125, -1}, {20.125, 0.125, -1}, 3);
    run.simulation->toolData(ball);
    run.simulation->line({0.125, 20.125, -2}, {20.125, 20.125, -2}, 5);
    run.simulation->finish();
    ASSERT_EQ(run.simulation->findings().size(), 1u);
    EXPECT_EQ(run.simulation->findings()[0].check, CutCheck::Undescribed);
    EXPECT_EQ(run.simulation->findings()[0].line, 2u);
    EXPECT_EQ(run.simulation->findings()[0].moves, 2u);
    // The needle leaves the material 2 mm beside its path; the ball the
    // height of its surface there.
    EXPECT_EQ(run.at(10.1, 2.1), 0.0f);
    EXPECT_NEAR(run.at(10.1, 22.1), -2 + (3 - std::sqrt(5.0)), 1e-5);
  }
  {
    SCOPED_TRACE("tools beyond those kept");
    Cutting run({-10, -10, -5}, {40, 40, 0}, 0.25);
    for (std::size_t k = 0; k < kMaxTools; ++k) run.simulation->toolStarted(start);
    run.simulation->toolStarted(start);
    run.simulation->toolData(ball);
    run.simulation->line({0.125, 0.125, -1}, {20.125, 0.125, -1}, 7);
    run.simulation->toolStarted(start);
    run.simulation->line({0.125, 20.125, -2}, {20.125, 20.125, -2}, 9);
    run.simulation->finish();
    ASSERT_EQ(run.simulation->findings().size(), 1u);
    EXPECT_EQ(run.simulation->findings()[0].line, 9u);
    EXPECT_NEAR(run.at(10.1, 2.1), -1 + (3 - std::sqrt(5.0)), 1e-5);
    EXPECT_EQ(run.at(10.1, 22.1), 0.0f);
  }
}

}  // namespace
}  // namespace ranvek::view::cut
