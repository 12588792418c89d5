/*
 * Plain float versions of the corner work: Matrix folds a placement into one matrix,
 * PlaceCornersScalar places four corners and applies a pass matrix, SourceCornersScalar shifts
 * source corners by an anchor, and CornersMeetScalar tests their bounding box against the screen.
 */
#include "graphics/animation_corners.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vnrun {

TMatrix TLayerPlacement::Matrix() const {
  TMatrix m = MatrixMultiply(MatrixTranslate(-ax, -ay, 0), MatrixScale(sx, sy, 1));
  // atan2 recovers the angle in radians from the stored cosine and sine, and dividing by 2π gives
  // turns: c = 0, s = 1 gives 0.25.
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
  // anchor % 3 picks the column and (anchor / 3) % 3 the row: anchor 4 with sw = 10 and sh = 6
  // moves the origin back by 5 and 3, centring the rectangle.
  sx -= static_cast<float>(anchor % 3) * sw / 2;
  sy -= static_cast<float>((anchor / 3) % 3) * sh / 2;
  u[0] = u[3] = sx;
  u[1] = u[2] = sx + sw;
  v[0] = v[1] = sy;
  v[2] = v[3] = sy + sh;
}

bool CornersMeetScalar(const float* x, const float* y, float width, float height) {
  // std::min and std::max keep the current bound when handed NaN, so NaN corners are ignored; four
  // NaN corners leave maxX at -1e30, and the test fails.
  float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
  for (int c = 0; c < 4; ++c) {
    minX = std::min(minX, x[c]);
    maxX = std::max(maxX, x[c]);
    minY = std::min(minY, y[c]);
    maxY = std::max(maxY, y[c]);
  }
  return maxX >= 0 && minX < width && maxY >= 0 && minY < height;
}

}  // namespace vnrun
