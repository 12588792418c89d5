#include "graphics/animation_corners.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vnrun {

void TLayerRotation::Turn(float turns) {
  const double a = static_cast<double>(turns) * 2 * std::numbers::pi;
  c = static_cast<float>(std::cos(a));
  s = static_cast<float>(std::sin(a));
  on = true;
}

TMatrix TLayerPlacement::Matrix() const {
  TMatrix m = MatrixMultiply(MatrixTranslate(-ax, -ay, 0), MatrixScale(sx, sy, 1));
  if (r2.on) m = MatrixMultiply(m, MatrixRotateX(std::atan2(r2.s, r2.c) / (2 * std::numbers::pi_v<float>)));
  if (r3.on) m = MatrixMultiply(m, MatrixRotateY(std::atan2(r3.s, r3.c) / (2 * std::numbers::pi_v<float>)));
  if (rz.on) m = MatrixMultiply(m, MatrixRotateZ(std::atan2(rz.s, rz.c) / (2 * std::numbers::pi_v<float>)));
  m = MatrixMultiply(m, MatrixTranslate(x, y, 0));
  if (factor != 1) m = MatrixMultiply(m, MatrixScale(factor, factor, factor));
  return m;
}

void PlaceCornersScalar(const TLayerPlacement& placement, float w, float h, const TMatrix& m, float* x, float* y) {
  const float cx[4] = {0, w, w, 0}, cy[4] = {0, 0, h, h};
  const auto& a = m.m;
  for (int c = 0; c < 4; ++c) {
    const TVector3 v = placement.Apply(cx[c], cy[c]);
    x[c] = v.x * a[0] + v.y * a[4] + v.z * a[8] + a[12];
    y[c] = v.x * a[1] + v.y * a[5] + v.z * a[9] + a[13];
  }
}

void SourceCornersScalar(const float* r, bool hasImage, float imageW, float imageH, int anchor, float* u, float* v) {
  float sx = r[0], sy = r[1], sw = r[2], sh = r[3];
  if (sx == 0 && sy == 0 && sw == 0 && sh == 0 && hasImage) {
    sw = imageW;
    sh = imageH;
  }
  sx -= static_cast<float>(anchor % 3) * sw / 2;
  sy -= static_cast<float>((anchor / 3) % 3) * sh / 2;
  u[0] = u[3] = sx;
  u[1] = u[2] = sx + sw;
  v[0] = v[1] = sy;
  v[2] = v[3] = sy + sh;
}

bool CornersMeetScalar(const float* x, const float* y, float width, float height) {
  float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
  for (int c = 0; c < 4; ++c) {
    minX = std::min(minX, x[c]);
    maxX = std::max(maxX, x[c]);
    minY = std::min(minY, y[c]);
    maxY = std::max(maxY, y[c]);
  }
  return maxX >= 0 && minX < width && maxY >= 0 && minY < height;
}

#if defined(__SSE2__)

void PlaceCorners(const TLayerPlacement& p, float w, float h, const TMatrix& m, float* x, float* y) {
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

void PlaceCorners(const TLayerPlacement& p, float w, float h, const TMatrix& m, float* x, float* y) {
  PlaceCornersScalar(p, w, h, m, x, y);
}

#endif

}  // namespace vnrun
