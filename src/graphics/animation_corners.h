// Where a layer's rectangle lands: its local placement (anchor, scale, the
// three rotations, position, factor) and then the animation's matrix, for
// the four corners at once. SSE2 takes the corners as its four lanes with
// the operations of the plain version in the same order, so both give the
// same floats.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/matrix.h"
#include "foundation/turn_sin_cos.h"

namespace vnrun {

struct TLayerRotation {
  float c = 1, s = 0;
  bool on = false;
  TLayerRotation() = default;
  // No rotation for 0 or a turn that is not a number; most layers never
  // turn, so that test stays inline.
  explicit TLayerRotation(float turns) {
    if (turns != 0 && std::isfinite(turns)) {
      const TSinCos v = SinCosOfTurns(turns);
      c = v.c;
      s = v.s;
      on = true;
    }
  }
};

// Whether any of a layer's three turns is other than zero (either sign):
// most layers turn none, and one test spares three.
inline bool AnyTurn(float a, float b, float c) {
  return ((std::bit_cast<uint32_t>(a) | std::bit_cast<uint32_t>(b) | std::bit_cast<uint32_t>(c)) << 1) != 0;
}

struct TLayerPlacement {
  float ax = 0, ay = 0, sx = 1, sy = 1, x = 0, y = 0, factor = 1;
  TLayerRotation r2, r3, rz;
  // A placement without turns (the layer pass adds them where a layer turns).
  static TLayerPlacement Unturned(float ax, float ay, float sx, float sy, float x, float y, float factor) {
    TLayerPlacement p;
    p.ax = ax;
    p.ay = ay;
    p.sx = sx;
    p.sy = sy;
    p.x = x;
    p.y = y;
    p.factor = factor;
    return p;
  }
  // One point of the rectangle, before the animation's matrix.
  TVector3 Apply(float px, float py) const {
    TVector3 v{(px - ax) * sx, (py - ay) * sy, 0};
    if (r2.on) v = {v.x, v.y * r2.c - v.z * r2.s, v.y * r2.s + v.z * r2.c};
    if (r3.on) v = {v.x * r3.c + v.z * r3.s, v.y, -v.x * r3.s + v.z * r3.c};
    if (rz.on) v = {v.x * rz.c - v.y * rz.s, v.x * rz.s + v.y * rz.c, v.z};
    v.x += x;
    v.y += y;
    if (factor != 1) v = {v.x * factor, v.y * factor, v.z * factor};
    return v;
  }
  // The same placement as a matrix, for the layers of a sub-animation.
  TMatrix Matrix() const;
};

// The column and row (0..2) of an anchor, as anchor % 3 and (anchor / 3) % 3
// give them; the nine anchors in use come from a table, since every drawn
// layer asks for two of them.
struct TAnchorThirds {
  float x = 0, y = 0;
};
inline TAnchorThirds AnchorThirds(int anchor) {
  static constexpr TAnchorThirds kNine[9] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
  if (static_cast<unsigned>(anchor) < 9) return kNine[anchor];
  return {static_cast<float>(anchor % 3), static_cast<float>((anchor / 3) % 3)};
}

// An image's width and height as floats, asked for only when a rectangle of
// zeros takes them.
struct TImageSizeF {
  float w = 0, h = 0;
};

// The source corners of a layer's rectangle r (x, y, width, height) moved by
// its source anchor (0..8: thirds of the width and height, halved); a rectangle
// of all zeros takes the image's size (imageW, imageH) when it has an image.
// Inline: every drawn layer asks for them.
inline void SourceCorners(const float* r, bool hasImage, float imageW, float imageH, int anchor, float* u, float* v);
// The same with the image's size from sizeOf() (a TImageSizeF), which is
// called only for a rectangle of zeros; returns the corners' width and
// height as u[1] - u[0] and v[2] - v[0] give them.
template <class TSizeOf>
inline TImageSizeF SourceCornersBy(const float* r, bool hasImage, TSizeOf sizeOf, int anchor, float* u, float* v);
void SourceCornersScalar(const float* r, bool hasImage, float imageW, float imageH, int anchor, float* u, float* v);

// Whether the corners' bounding box meets [0, width) x [0, height); corners
// that are not numbers count for nothing.
inline bool CornersMeet(const float* x, const float* y, float width, float height);
bool CornersMeetScalar(const float* x, const float* y, float width, float height);
// The screen of a pass as CornersMeet reads it; made once for the pass's
// layers.
struct TScreenTest {
  float Width = 0, Height = 0;
#if defined(__SSE2__)
  __m128 Widths, Heights;  // in all four lanes
#endif
  bool Plain = false;  // neither dimension wider than the box's starting bounds, nor NaN
  TScreenTest(float width, float height)
      : Width(width),
        Height(height),
#if defined(__SSE2__)
        Widths(_mm_set1_ps(width)),
        Heights(_mm_set1_ps(height)),
#endif
        Plain(width <= 1e30f && height <= 1e30f) {
  }
};
inline bool CornersMeet(const float* x, const float* y, const TScreenTest& screen);

// The matrix of a pass as PlaceCorners reads it; made once for the pass's
// layers.
struct TCornerMatrix {
#if defined(__SSE2__)
  // The entries that give x and y, each in all four lanes.
  __m128 x0, x1, x2, x3, y0, y1, y2, y3;
  // x and y each take their own coordinate times one, z times +0, and an
  // offset other than -0 (as most passes' matrices do): a point at z = +0
  // then needs neither product with one nor the z column, which would add
  // +0 to a sum before an offset that leaves it as it would be anyway.
  bool Unit = false;
  explicit TCornerMatrix(const TMatrix& m)
      : x0(_mm_set1_ps(m.m[0])),
        x1(_mm_set1_ps(m.m[4])),
        x2(_mm_set1_ps(m.m[8])),
        x3(_mm_set1_ps(m.m[12])),
        y0(_mm_set1_ps(m.m[1])),
        y1(_mm_set1_ps(m.m[5])),
        y2(_mm_set1_ps(m.m[9])),
        y3(_mm_set1_ps(m.m[13])),
        Unit(m.m[0] == 1 && m.m[5] == 1 && std::bit_cast<uint32_t>(m.m[8]) == 0 &&
             std::bit_cast<uint32_t>(m.m[9]) == 0 && std::bit_cast<uint32_t>(m.m[12]) != 0x80000000u &&
             std::bit_cast<uint32_t>(m.m[13]) != 0x80000000u) {}
#else
  TMatrix Matrix;
  explicit TCornerMatrix(const TMatrix& m) : Matrix(m) {}
#endif
};

// The corners (0, 0), (w, 0), (w, h), (0, h) placed and transformed by m.
// Inline: every drawn layer asks.
inline void PlaceCorners(const TLayerPlacement& placement, float w, float h, const TCornerMatrix& m, float* x,
                         float* y);
inline void PlaceCorners(const TLayerPlacement& placement, float w, float h, const TMatrix& m, float* x, float* y) {
  PlaceCorners(placement, w, h, TCornerMatrix(m), x, y);
}
// The same for a placement without turns, from its numbers one by one:
// most layers never turn, and their placement then stays in registers.
inline void PlaceUnturnedCorners(float ax, float ay, float sx, float sy, float px, float py, float factor, float w,
                                 float h, const TCornerMatrix& m, float* x, float* y);
// The plain version the SSE2 one is tested against.
void PlaceCornersScalar(const TLayerPlacement& placement, float w, float h, const TMatrix& m, float* x, float* y);

#if defined(__SSE2__)

namespace corners_detail {

// The nine anchors' thirds as lanes x, y, 0, 0: one load where a layer
// asks.
alignas(16) inline constexpr float kNineLanes[9][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0},
                                                       {0, 1, 0, 0}, {1, 1, 0, 0}, {2, 1, 0, 0},
                                                       {0, 2, 0, 0}, {1, 2, 0, 0}, {2, 2, 0, 0}};

inline __m128 ThirdsLanes(int anchor) {
  if (static_cast<unsigned>(anchor) < 9) return _mm_load_ps(kNineLanes[anchor]);
  const TAnchorThirds at3 = AnchorThirds(anchor);
  return _mm_setr_ps(at3.x, at3.y, 0, 0);
}

}  // namespace corners_detail

template <class TSizeOf>
inline TImageSizeF SourceCornersBy(const float* r, bool hasImage, TSizeOf sizeOf, int anchor, float* u, float* v) {
  // Read a float at a time: the rectangle was mostly just written so, and
  // one wide load of narrower stores still on their way waits for them.
  const __m128 rect = _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ss(r), _mm_load_ss(r + 1)),
                                    _mm_unpacklo_ps(_mm_load_ss(r + 2), _mm_load_ss(r + 3)));
  // Lanes: x and y, then width and height; the same operations lane by lane
  // (halving by a product with 0.5 gives the quotient by 2 exactly).
  __m128 size = _mm_movehl_ps(rect, rect);
  if (hasImage && _mm_movemask_ps(_mm_cmpeq_ps(rect, _mm_setzero_ps())) == 15) [[unlikely]] {
    const TImageSizeF image = sizeOf();
    size = _mm_setr_ps(image.w, image.h, 0, 0);
  }
  const __m128 thirds = corners_detail::ThirdsLanes(anchor);
  const __m128 at = _mm_sub_ps(rect, _mm_mul_ps(_mm_mul_ps(thirds, size), _mm_set1_ps(0.5f)));
  const __m128 end = _mm_add_ps(at, size);
  const __m128 xs = _mm_unpacklo_ps(at, end);                         // sx, sx + sw, sy, sy + sh
  _mm_storeu_ps(u, _mm_shuffle_ps(xs, xs, _MM_SHUFFLE(0, 1, 1, 0)));  // sx, sx + sw, sx + sw, sx
  _mm_storeu_ps(v, _mm_shuffle_ps(xs, xs, _MM_SHUFFLE(3, 3, 2, 2)));  // sy, sy, sy + sh, sy + sh
  const __m128 spans = _mm_sub_ps(end, at);
  return {_mm_cvtss_f32(spans), _mm_cvtss_f32(_mm_shuffle_ps(spans, spans, _MM_SHUFFLE(1, 1, 1, 1)))};
}

inline void SourceCorners(const float* r, bool hasImage, float imageW, float imageH, int anchor, float* u, float* v) {
  SourceCornersBy(
      r, hasImage,
      [imageW, imageH] {
        return TImageSizeF{imageW, imageH};
      },
      anchor, u, v);
}

inline bool CornersMeet(const float* x, const float* y, const TScreenTest& screen) {
  // The box meets the screen when some corner is at or right of 0 and some
  // corner left of the width (and likewise down): a corner that is not a
  // number passes neither test, as it counts for nothing in the box. The
  // box's bounds start at 1e30, which only a wider screen could tell.
  if (!screen.Plain) [[unlikely]]
    return CornersMeetScalar(x, y, screen.Width, screen.Height);
  const __m128 vx = _mm_loadu_ps(x), vy = _mm_loadu_ps(y), zero = _mm_setzero_ps();
  auto mask = [](__m128 m) { return _mm_castps_si128(m); };
  // The four tests' answers for the four corners, packed to bytes: each
  // test's four corners fill one 32-bit lane, which is zero when no corner
  // passes it.
  const __m128i xs = _mm_packs_epi32(mask(_mm_cmpge_ps(vx, zero)), mask(_mm_cmplt_ps(vx, screen.Widths)));
  const __m128i ys = _mm_packs_epi32(mask(_mm_cmpge_ps(vy, zero)), mask(_mm_cmplt_ps(vy, screen.Heights)));
  const __m128i none = _mm_cmpeq_epi32(_mm_packs_epi16(xs, ys), _mm_setzero_si128());
  return _mm_movemask_ps(_mm_castsi128_ps(none)) == 0;
}

inline bool CornersMeet(const float* x, const float* y, float width, float height) {
  return CornersMeet(x, y, TScreenTest(width, height));
}

inline void PlaceCorners(const TLayerPlacement& p, float w, float h, const TCornerMatrix& m, float* x, float* y) {
  auto all = [](float v) { return _mm_set1_ps(v); };
  const __m128 px = _mm_setr_ps(0, w, w, 0), py = _mm_setr_ps(0, 0, h, h);
  __m128 vx = _mm_mul_ps(_mm_sub_ps(px, all(p.ax)), all(p.sx));
  __m128 vy = _mm_mul_ps(_mm_sub_ps(py, all(p.ay)), all(p.sy));
  __m128 vz = _mm_setzero_ps();
  if (p.r2.on) {
    const __m128 c = all(p.r2.c), s = all(p.r2.s);
    const __m128 ny = _mm_sub_ps(_mm_mul_ps(vy, c), _mm_mul_ps(vz, s));
    vz = _mm_add_ps(_mm_mul_ps(vy, s), _mm_mul_ps(vz, c));
    vy = ny;
  }
  if (p.r3.on) {
    const __m128 c = all(p.r3.c), s = all(p.r3.s);
    const __m128 negX = _mm_xor_ps(vx, _mm_set1_ps(-0.0f));
    const __m128 nx = _mm_add_ps(_mm_mul_ps(vx, c), _mm_mul_ps(vz, s));
    vz = _mm_add_ps(_mm_mul_ps(negX, s), _mm_mul_ps(vz, c));
    vx = nx;
  }
  if (p.rz.on) {
    const __m128 c = all(p.rz.c), s = all(p.rz.s);
    const __m128 nx = _mm_sub_ps(_mm_mul_ps(vx, c), _mm_mul_ps(vy, s));
    vy = _mm_add_ps(_mm_mul_ps(vx, s), _mm_mul_ps(vy, c));
    vx = nx;
  }
  vx = _mm_add_ps(vx, all(p.x));
  vy = _mm_add_ps(vy, all(p.y));
  if (p.factor != 1) {
    const __m128 f = all(p.factor);
    vx = _mm_mul_ps(vx, f);
    vy = _mm_mul_ps(vy, f);
    vz = _mm_mul_ps(vz, f);
  }
  auto row = [&](__m128 a0, __m128 a1, __m128 a2, __m128 a3) {
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, a0), _mm_mul_ps(vy, a1)), _mm_mul_ps(vz, a2)), a3);
  };
  _mm_storeu_ps(x, row(m.x0, m.x1, m.x2, m.x3));
  _mm_storeu_ps(y, row(m.y0, m.y1, m.y2, m.y3));
}

inline void PlaceUnturnedCorners(float ax, float ay, float sx, float sy, float px, float py, float factor, float w,
                                 float h, const TCornerMatrix& m, float* x, float* y) {
  // A factor of one has one pattern of bits.
  if (!m.Unit || std::bit_cast<uint32_t>(factor) != 0x3F800000u) {
    PlaceCorners(TLayerPlacement::Unturned(ax, ay, sx, sy, px, py, factor), w, h, m, x, y);
    return;
  }
  // The general placement's operations less those that give back what they
  // are handed: products with one, and the z column of a point at z = +0.
  // Unturned, the corners take two values of x and two of y, worked out
  // once in the lanes left, top, right, bottom.
  auto pair = [](float a, float b) { return _mm_unpacklo_ps(_mm_set1_ps(a), _mm_set1_ps(b)); };
  const __m128 ends = _mm_movelh_ps(_mm_setzero_ps(), pair(w, h));
  const __m128 box = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(ends, pair(ax, ay)), pair(sx, sy)), pair(px, py));
  const __m128 vx = _mm_shuffle_ps(box, box, _MM_SHUFFLE(0, 2, 2, 0));  // left, right, right, left
  const __m128 vy = _mm_shuffle_ps(box, box, _MM_SHUFFLE(3, 3, 1, 1));  // top, top, bottom, bottom
  _mm_storeu_ps(x, _mm_add_ps(_mm_add_ps(vx, _mm_mul_ps(vy, m.x1)), m.x3));
  _mm_storeu_ps(y, _mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, m.y0), vy), m.y3));
}

#else

inline void SourceCorners(const float* r, bool hasImage, float imageW, float imageH, int anchor, float* u, float* v) {
  SourceCornersScalar(r, hasImage, imageW, imageH, anchor, u, v);
}

template <class TSizeOf>
inline TImageSizeF SourceCornersBy(const float* r, bool hasImage, TSizeOf sizeOf, int anchor, float* u, float* v) {
  const TImageSizeF image = hasImage ? sizeOf() : TImageSizeF{};
  SourceCornersScalar(r, hasImage, image.w, image.h, anchor, u, v);
  return {u[1] - u[0], v[2] - v[0]};
}

inline bool CornersMeet(const float* x, const float* y, const TScreenTest& screen) {
  return CornersMeetScalar(x, y, screen.Width, screen.Height);
}

inline bool CornersMeet(const float* x, const float* y, float width, float height) {
  return CornersMeetScalar(x, y, width, height);
}

inline void PlaceCorners(const TLayerPlacement& p, float w, float h, const TCornerMatrix& m, float* x, float* y) {
  PlaceCornersScalar(p, w, h, m.Matrix, x, y);
}

inline void PlaceUnturnedCorners(float ax, float ay, float sx, float sy, float px, float py, float factor, float w,
                                 float h, const TCornerMatrix& m, float* x, float* y) {
  PlaceCorners(TLayerPlacement::Unturned(ax, ay, sx, sy, px, py, factor), w, h, m, x, y);
}

#endif

}  // namespace vnrun
