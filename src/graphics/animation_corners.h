// Where a layer's rectangle lands: its local placement (anchor, scale, the
// three rotations, position, factor) and then the animation's matrix, for
// the four corners at once. SSE2 takes the corners as its four lanes with
// the operations of the plain version in the same order, so both give the
// same floats.
#pragma once

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/matrix.h"

namespace vnrun {

struct TLayerRotation {
  float c = 1, s = 0;
  bool on = false;
  TLayerRotation() = default;
  // No rotation for 0 or a turn that is not a number; most layers never
  // turn, so that test stays inline.
  explicit TLayerRotation(float turns) {
    if (turns != 0 && std::isfinite(turns)) Turn(turns);
  }

 private:
  void Turn(float turns);
};

struct TLayerPlacement {
  float ax = 0, ay = 0, sx = 1, sy = 1, x = 0, y = 0, factor = 1;
  TLayerRotation r2, r3, rz;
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

// The source corners of a layer's rectangle r (x, y, width, height) moved by
// its source anchor (0..8: thirds of the width and height, halved); a rectangle
// of all zeros takes the image's size (imageW, imageH) when it has an image.
// Inline: every drawn layer asks for them.
inline void SourceCorners(const float* r, bool hasImage, float imageW, float imageH, int anchor, float* u, float* v);
void SourceCornersScalar(const float* r, bool hasImage, float imageW, float imageH, int anchor, float* u, float* v);

// Whether the corners' bounding box meets [0, width) x [0, height); corners
// that are not numbers count for nothing.
inline bool CornersMeet(const float* x, const float* y, float width, float height);
bool CornersMeetScalar(const float* x, const float* y, float width, float height);

// The corners (0, 0), (w, 0), (w, h), (0, h) placed and transformed by m.
// Inline: every drawn layer asks.
inline void PlaceCorners(const TLayerPlacement& placement, float w, float h, const TMatrix& m, float* x, float* y);
// The plain version the SSE2 one is tested against.
void PlaceCornersScalar(const TLayerPlacement& placement, float w, float h, const TMatrix& m, float* x, float* y);

#if defined(__SSE2__)

inline void SourceCorners(const float* r, bool hasImage, float imageW, float imageH, int anchor, float* u, float* v) {
  const __m128 rect = _mm_loadu_ps(r);
  // Lanes: x and y, then width and height; the same operations lane by lane
  // (halving by a product with 0.5 gives the quotient by 2 exactly).
  __m128 size = _mm_movehl_ps(rect, rect);
  if (hasImage && _mm_movemask_ps(_mm_cmpeq_ps(rect, _mm_setzero_ps())) == 15) size = _mm_setr_ps(imageW, imageH, 0, 0);
  const TAnchorThirds at3 = AnchorThirds(anchor);
  const __m128 thirds = _mm_setr_ps(at3.x, at3.y, 0, 0);
  const __m128 at = _mm_sub_ps(rect, _mm_mul_ps(_mm_mul_ps(thirds, size), _mm_set1_ps(0.5f)));
  const __m128 end = _mm_add_ps(at, size);
  const __m128 xs = _mm_unpacklo_ps(at, end);                         // sx, sx + sw, sy, sy + sh
  _mm_storeu_ps(u, _mm_shuffle_ps(xs, xs, _MM_SHUFFLE(0, 1, 1, 0)));  // sx, sx + sw, sx + sw, sx
  _mm_storeu_ps(v, _mm_shuffle_ps(xs, xs, _MM_SHUFFLE(3, 3, 2, 2)));  // sy, sy, sy + sh, sy + sh
}

inline bool CornersMeet(const float* x, const float* y, float width, float height) {
  // A lane that is not a number gives the other operand: the starting bound.
  const __m128 vx = _mm_loadu_ps(x), vy = _mm_loadu_ps(y);
  __m128 lo = _mm_unpacklo_ps(_mm_min_ps(vx, _mm_set1_ps(1e30f)), _mm_min_ps(vy, _mm_set1_ps(1e30f)));
  __m128 lo2 = _mm_unpackhi_ps(_mm_min_ps(vx, _mm_set1_ps(1e30f)), _mm_min_ps(vy, _mm_set1_ps(1e30f)));
  __m128 hi = _mm_unpacklo_ps(_mm_max_ps(vx, _mm_set1_ps(-1e30f)), _mm_max_ps(vy, _mm_set1_ps(-1e30f)));
  __m128 hi2 = _mm_unpackhi_ps(_mm_max_ps(vx, _mm_set1_ps(-1e30f)), _mm_max_ps(vy, _mm_set1_ps(-1e30f)));
  lo = _mm_min_ps(lo, lo2);  // x0|x2, y0|y2, x1|x3, y1|y3
  hi = _mm_max_ps(hi, hi2);
  lo = _mm_min_ps(lo, _mm_movehl_ps(lo, lo));  // min x, min y
  hi = _mm_max_ps(hi, _mm_movehl_ps(hi, hi));
  const __m128 inside =
      _mm_and_ps(_mm_cmpge_ps(hi, _mm_setzero_ps()), _mm_cmplt_ps(lo, _mm_setr_ps(width, height, 0, 0)));
  return (_mm_movemask_ps(inside) & 3) == 3;
}

inline void PlaceCorners(const TLayerPlacement& p, float w, float h, const TMatrix& m, float* x, float* y) {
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
  const auto& a = m.m;
  auto row = [&](int i) {
    return _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, all(a[i])), _mm_mul_ps(vy, all(a[4 + i]))), _mm_mul_ps(vz, all(a[8 + i]))),
        all(a[12 + i]));
  };
  _mm_storeu_ps(x, row(0));
  _mm_storeu_ps(y, row(1));
}

#else

inline void SourceCorners(const float* r, bool hasImage, float imageW, float imageH, int anchor, float* u, float* v) {
  SourceCornersScalar(r, hasImage, imageW, imageH, anchor, u, v);
}

inline bool CornersMeet(const float* x, const float* y, float width, float height) {
  return CornersMeetScalar(x, y, width, height);
}

inline void PlaceCorners(const TLayerPlacement& p, float w, float h, const TMatrix& m, float* x, float* y) {
  PlaceCornersScalar(p, w, h, m, x, y);
}

#endif

}  // namespace vnrun
