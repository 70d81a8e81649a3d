// The cells' scan of a tile's candidates, four pieces at a time in single
// precision (8 or 16 where the processor has AVX2 or AVX-512).  For a cell
// it gives each piece a bound that the piece's envelope there is never below
// (the piece's lowest tip plus the height of the surface at the cell's
// distance from the path), or infinity where the cell lies beyond the
// tool's reach of the path.  The scan only decides
// which pieces get their exact envelope (`lowestAt`, in double precision):
// every piece it passes by would leave the cell as it is, so the cell ends
// at the same height as with no scan at all.
//
// What makes the bound safe, each single-precision operation rounding by at
// most u = 2^-24 of its result:
// * the distance is worked out from the tile's centre (the piece's `across`,
//   `fromStart`, `fromEnd` there, in double precision, then rounded), so its
//   error is a few u of itself and of the cell's offset from the centre (at
//   most 3.5 cells each way): it is shrunk by 2^-19 of itself and 2^-16 of a
//   cell (`kShrink`, `kPad`);
// * the surface's sizes are rounded outwards (a wider flat, larger arcs, a
//   lower barrel centre, a joint nearer the axis, a longer reach: each gives
//   a lower surface), an arc's height is taken as r - sqrt((r - x)(r + x)),
//   x kept within the arc, which rounds by a few u of r, and 2^-20 of the
//   arc's size is taken off (`Profile`);
// * the lowest tip is rounded down after taking off 2^-20 of its size and
//   of a millimetre (`lowestKept`), which also covers the double precision
//   envelope's own rounding.
// So a piece passed by has an envelope no lower than the cell already holds.
// `Plain4` and `Sse4` (and `PlainLanes<W>`, `Avx8` and `Avx16`) give the
// same bits: the same operations, each rounded once, minimum and maximum as
// the processor's (a < b ? a : b).
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if RANVEK_WIDE_SCAN
// GCC 12 takes AVX-512's undefined lanes for uninitialised ones.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

#include "view/cut/shape.h"
#include "view/cut/sweep.h"

namespace ranvek::view::cut {

// W single-precision numbers, lane by lane: the plain twin of each path.
template <std::size_t W>
struct PlainLanes {
  static constexpr std::size_t kWidth = W;
  float v[W];
  static PlainLanes all(float x) {
    PlainLanes r;
    for (float& lane : r.v) lane = x;
    return r;
  }
  static PlainLanes load(const float* p) {
    PlainLanes r;
    for (std::size_t i = 0; i < W; ++i) r.v[i] = p[i];
    return r;
  }
  void store(float* p) const {
    for (std::size_t i = 0; i < W; ++i) p[i] = v[i];
  }
  template <class Op>
  static PlainLanes each(PlainLanes a, PlainLanes b, Op op) {
    PlainLanes r;
    for (std::size_t i = 0; i < W; ++i) r.v[i] = op(a.v[i], b.v[i]);
    return r;
  }
  friend PlainLanes operator+(PlainLanes a, PlainLanes b) { return each(a, b, [](float x, float y) { return x + y; }); }
  friend PlainLanes operator-(PlainLanes a, PlainLanes b) { return each(a, b, [](float x, float y) { return x - y; }); }
  friend PlainLanes operator*(PlainLanes a, PlainLanes b) { return each(a, b, [](float x, float y) { return x * y; }); }
  friend PlainLanes min(PlainLanes a, PlainLanes b) { return each(a, b, [](float x, float y) { return x < y ? x : y; }); }
  friend PlainLanes max(PlainLanes a, PlainLanes b) { return each(a, b, [](float x, float y) { return x > y ? x : y; }); }
  friend PlainLanes sqrt(PlainLanes a) {
    PlainLanes r;
    for (std::size_t i = 0; i < W; ++i) r.v[i] = std::sqrt(a.v[i]);
    return r;
  }
  // Lane by lane: a > b ? x : y.
  static PlainLanes ifGreater(PlainLanes a, PlainLanes b, PlainLanes x, PlainLanes y) {
    PlainLanes r;
    for (std::size_t i = 0; i < W; ++i) r.v[i] = a.v[i] > b.v[i] ? x.v[i] : y.v[i];
    return r;
  }
  // Bit i set where lane i of a is below lane i of b.
  static unsigned lessMask(PlainLanes a, PlainLanes b) {
    unsigned m = 0;
    for (unsigned i = 0; i < W; ++i) m |= (a.v[i] < b.v[i] ? 1u : 0u) << i;
    return m;
  }
  // The least lane: the lower half's lanes each with the upper half's
  // (the minimum of lanes i and i + W/2), again until one is left.
  float least() const {
    float m[W];
    for (std::size_t i = 0; i < W; ++i) m[i] = v[i];
    for (std::size_t half = W / 2; half > 0; half /= 2) {
      for (std::size_t i = 0; i < half; ++i) m[i] = m[i] < m[i + half] ? m[i] : m[i + half];
    }
    return m[0];
  }
};
using Plain4 = PlainLanes<4>;

#if defined(__SSE2__)
struct Sse4 {
  static constexpr std::size_t kWidth = 4;
  __m128 v;
  static Sse4 all(float x) { return {_mm_set1_ps(x)}; }
  static Sse4 load(const float* p) { return {_mm_loadu_ps(p)}; }
  void store(float* p) const { _mm_storeu_ps(p, v); }
  friend Sse4 operator+(Sse4 a, Sse4 b) { return {_mm_add_ps(a.v, b.v)}; }
  friend Sse4 operator-(Sse4 a, Sse4 b) { return {_mm_sub_ps(a.v, b.v)}; }
  friend Sse4 operator*(Sse4 a, Sse4 b) { return {_mm_mul_ps(a.v, b.v)}; }
  friend Sse4 min(Sse4 a, Sse4 b) { return {_mm_min_ps(a.v, b.v)}; }
  friend Sse4 max(Sse4 a, Sse4 b) { return {_mm_max_ps(a.v, b.v)}; }
  friend Sse4 sqrt(Sse4 a) { return {_mm_sqrt_ps(a.v)}; }
  static Sse4 ifGreater(Sse4 a, Sse4 b, Sse4 x, Sse4 y) {
    const __m128 m = _mm_cmpgt_ps(a.v, b.v);
    return {_mm_or_ps(_mm_and_ps(m, x.v), _mm_andnot_ps(m, y.v))};
  }
  static unsigned lessMask(Sse4 a, Sse4 b) { return static_cast<unsigned>(_mm_movemask_ps(_mm_cmplt_ps(a.v, b.v))); }
  float least() const {
    const __m128 pairs = _mm_min_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_min_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
  }
};
using Lanes = Sse4;
#else
using Lanes = Plain4;
#endif

#if RANVEK_WIDE_SCAN
// Eight lanes with AVX2 and sixteen with AVX-512, for a processor that has
// them (`widestScan`).  Their functions are compiled for that processor
// alone and are not forced inline: they go into the code of the functions
// built for it (`[[gnu::target]]`) that call them, through the generic
// templates between.  Each operation is the SSE2 one, rounded the same way
// (no fused multiply-add: CMake sets -ffp-contract=off), the minimum and
// maximum with the operands in the same order.
struct Avx8 {
  static constexpr std::size_t kWidth = 8;
  __m256 v;
  [[gnu::target("avx2")]] static Avx8 all(float x) { return {_mm256_set1_ps(x)}; }
  [[gnu::target("avx2")]] static Avx8 load(const float* p) { return {_mm256_loadu_ps(p)}; }
  [[gnu::target("avx2")]] void store(float* p) const { _mm256_storeu_ps(p, v); }
  [[gnu::target("avx2")]] friend Avx8 operator+(Avx8 a, Avx8 b) { return {_mm256_add_ps(a.v, b.v)}; }
  [[gnu::target("avx2")]] friend Avx8 operator-(Avx8 a, Avx8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
  [[gnu::target("avx2")]] friend Avx8 operator*(Avx8 a, Avx8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
  [[gnu::target("avx2")]] friend Avx8 min(Avx8 a, Avx8 b) { return {_mm256_min_ps(a.v, b.v)}; }
  [[gnu::target("avx2")]] friend Avx8 max(Avx8 a, Avx8 b) { return {_mm256_max_ps(a.v, b.v)}; }
  [[gnu::target("avx2")]] friend Avx8 sqrt(Avx8 a) { return {_mm256_sqrt_ps(a.v)}; }
  [[gnu::target("avx2")]] static Avx8 ifGreater(Avx8 a, Avx8 b, Avx8 x, Avx8 y) {
    return {_mm256_blendv_ps(y.v, x.v, _mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ))};
  }
  [[gnu::target("avx2")]] static unsigned lessMask(Avx8 a, Avx8 b) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)));
  }
  [[gnu::target("avx2")]] float least() const {
    const __m128 half = _mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    const __m128 pairs = _mm_min_ps(half, _mm_movehl_ps(half, half));
    return _mm_cvtss_f32(_mm_min_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
  }
};

struct Avx16 {
  static constexpr std::size_t kWidth = 16;
  __m512 v;
  [[gnu::target("avx512f")]] static Avx16 all(float x) { return {_mm512_set1_ps(x)}; }
  [[gnu::target("avx512f")]] static Avx16 load(const float* p) { return {_mm512_loadu_ps(p)}; }
  [[gnu::target("avx512f")]] void store(float* p) const { _mm512_storeu_ps(p, v); }
  [[gnu::target("avx512f")]] friend Avx16 operator+(Avx16 a, Avx16 b) { return {_mm512_add_ps(a.v, b.v)}; }
  [[gnu::target("avx512f")]] friend Avx16 operator-(Avx16 a, Avx16 b) { return {_mm512_sub_ps(a.v, b.v)}; }
  [[gnu::target("avx512f")]] friend Avx16 operator*(Avx16 a, Avx16 b) { return {_mm512_mul_ps(a.v, b.v)}; }
  [[gnu::target("avx512f")]] friend Avx16 min(Avx16 a, Avx16 b) { return {_mm512_min_ps(a.v, b.v)}; }
  [[gnu::target("avx512f")]] friend Avx16 max(Avx16 a, Avx16 b) { return {_mm512_max_ps(a.v, b.v)}; }
  [[gnu::target("avx512f")]] friend Avx16 sqrt(Avx16 a) { return {_mm512_sqrt_ps(a.v)}; }
  [[gnu::target("avx512f")]] static Avx16 ifGreater(Avx16 a, Avx16 b, Avx16 x, Avx16 y) {
    return {_mm512_mask_blend_ps(_mm512_cmp_ps_mask(a.v, b.v, _CMP_GT_OQ), y.v, x.v)};
  }
  [[gnu::target("avx512f")]] static unsigned lessMask(Avx16 a, Avx16 b) {
    return static_cast<unsigned>(_mm512_cmp_ps_mask(a.v, b.v, _CMP_LT_OQ));
  }
  [[gnu::target("avx512f")]] float least() const {
    const __m256 eight = _mm256_min_ps(_mm512_castps512_ps256(v), _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1)));
    const __m128 half = _mm_min_ps(_mm256_castps256_ps128(eight), _mm256_extractf128_ps(eight, 1));
    const __m128 pairs = _mm_min_ps(half, _mm_movehl_ps(half, half));
    return _mm_cvtss_f32(_mm_min_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
  }
};
#endif

// The lanes of the widest scan this processor has: 16, 8 or 4.
unsigned widestScan();

inline constexpr float kScanNone = std::numeric_limits<float>::infinity();

// A double rounded to a float no higher, or no lower, than it (a finite
// one: the float next to it is one step of its bits away from nought).
inline float floatDown(double x) {
  const auto f = static_cast<float>(x);
  const bool above = static_cast<double>(f) > x;
  if (f == 0) return above ? -std::numeric_limits<float>::denorm_min() : f;
  // One step down where rounded up, without a branch on it.
  const auto step = static_cast<std::uint32_t>(above) * (f > 0 ? ~std::uint32_t{0} : 1u);
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(f) + step);
}
inline float floatUp(double x) { return -floatDown(-x); }

// A piece's lowest tip as the scan adds to it.
inline float lowestKept(double lowest) {
  constexpr double kShare = 0x1p-20;
  return floatDown(lowest - kShare * (std::fabs(lowest) + 1));
}

// A surface in single precision, its sizes rounded to give a surface no
// higher: a flat out to `flat`, an arc of radius `corner` from there out to
// `joint`, then (a barrel only) the barrel's arc of radius `barrel` centred
// `centreOffset` from the axis and `centreHeight` above the tip; nothing
// beyond `reach`.
struct Profile {
  float reach = 0;
  float flat = 0, corner = 0, cornerMargin = 0;
  bool barrelArc = false;
  float joint = 0, barrel = 0, centreOffset = 0, centreHeight = 0, barrelMargin = 0;

  // The surface's height at `distance` (kept below the true distance), never
  // above the surface's own there.
  template <class V>
  [[gnu::always_inline]] V below(V distance) const {
    const V zero = V::all(0);
    const V r = V::all(corner);
    const V x = min(max(distance - V::all(flat), zero), r);
    V height = r - sqrt((r - x) * (r + x)) - V::all(cornerMargin);
    if (barrelArc) {
      // The offset from the barrel's centre rounded down however far the
      // centre lies past the axis.
      constexpr float kBelowOne = 1 - 0x1p-22f;
      const V b = V::all(barrel);
      const V out = min(max((distance - V::all(centreOffset)) * V::all(kBelowOne), zero), b);
      const V barrelHeight = V::all(centreHeight) - sqrt((b - out) * (b + out)) - V::all(barrelMargin);
      height = V::ifGreater(distance, V::all(joint), barrelHeight, height);
    }
    return height;
  }
};

inline float arcMargin(float size) { return size * 0x1p-20f; }

// A flat out to `flat`, then an arc of radius `corner`, out to `reach`.
inline Profile cornerProfile(double reach, double flat, double corner) {
  Profile p;
  p.reach = floatUp(reach);
  p.flat = floatUp(flat);
  p.corner = floatUp(corner);
  p.cornerMargin = arcMargin(p.corner);
  return p;
}

inline Profile profileOf(const FlatEnd& s) { return cornerProfile(s.radius, s.radius, 0); }
inline Profile profileOf(const BallEnd& s) { return cornerProfile(s.radius, 0, s.radius); }
inline Profile profileOf(const BullNose& s) { return cornerProfile(s.reach(), s.flat, s.corner); }
inline Profile profileOf(const Barrel& s) {
  Profile p = cornerProfile(s.reach(), s.flat, s.corner);
  // Past the joint the barrel's arc lies below the corner's continuation
  // (the corner is the rounder arc, and they touch there): a joint taken
  // nearer the axis gives a lower surface.
  p.barrelArc = true;
  p.joint = floatDown(s.joint);
  p.barrel = floatUp(s.barrel);
  p.centreOffset = floatUp(s.centreOffset);
  p.centreHeight = floatDown(s.centreHeight);
  p.barrelMargin = arcMargin(p.barrel + std::fabs(p.centreHeight));
  return p;
}

// W of a tile's candidates; a lane past the last candidate has every bound
// infinite.
template <std::size_t W>
struct ScanChunkOf {
  float lowest[W];     // lowestKept
  float across[W];     // the tile's centre across the piece's direction
  float fromStart[W];  // and along it from its start
  float fromEnd[W];    // and along it past its end
  float dirX[W], dirY[W];
  std::uint32_t piece[W];

  // A piece seen from the tile's centre.
  void set(std::size_t lane, const Straight& m, double centreX, double centreY, float low, std::uint32_t index) {
    const double px = centreX - m.start.x, py = centreY - m.start.y;
    const double along = px * m.dirX + py * m.dirY;
    lowest[lane] = low;
    across[lane] = static_cast<float>(py * m.dirX - px * m.dirY);
    fromStart[lane] = static_cast<float>(along);
    fromEnd[lane] = static_cast<float>(along - m.run);
    dirX[lane] = static_cast<float>(m.dirX);
    dirY[lane] = static_cast<float>(m.dirY);
    piece[lane] = index;
  }
  // No piece: every bound infinite.
  void setNone(std::size_t lane) {
    lowest[lane] = across[lane] = kScanNone;
    fromStart[lane] = fromEnd[lane] = dirX[lane] = dirY[lane] = 0;
    piece[lane] = 0;
  }
};

using ScanChunk = ScanChunkOf<4>;

// The scan's own margins on the distance (see above).
inline constexpr float kShrink = 1 - 0x1p-19f;
inline constexpr float kPad = 0x1p-16f;  // of a cell

// The bounds of a chunk's pieces at the cell `offsetX`, `offsetY` from the
// tile's centre; `pad` is kPad of a cell.
template <class V>
[[gnu::always_inline]] inline V chunkBounds(const ScanChunkOf<V::kWidth>& c, const Profile& profile, V offsetX, V offsetY, V pad) {
  const V dirX = V::load(c.dirX), dirY = V::load(c.dirY);
  const V along = dirX * offsetX + dirY * offsetY;
  const V across = V::load(c.across) + (dirX * offsetY - dirY * offsetX);
  const V zero = V::all(0);
  const V past = max(max(zero - (V::load(c.fromStart) + along), V::load(c.fromEnd) + along), zero);
  const V distance = sqrt(across * across + past * past) * V::all(kShrink) - pad;
  const V bound = V::load(c.lowest) + profile.below(distance);
  return V::ifGreater(distance, V::all(profile.reach), V::all(kScanNone), bound);
}

}  // namespace ranvek::view::cut
