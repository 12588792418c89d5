/*
 * Builds the row-vector 4x4 matrices: each builder starts from the identity or a zeroed TMatrix
 * and sets only its own entries, and VectorTransform applies the fourth row as translation.
 */
#include "foundation/matrix.h"

#include <cmath>
#include <numbers>

namespace vnrun {

namespace {
void CosSin(float turns, float* c, float* s) {
  // Turns to radians in double: 0.25 turns gives pi/2, so cosine about 0 and sine 1.
  const double a = static_cast<double>(turns) * 2 * std::numbers::pi;
  *c = static_cast<float>(std::cos(a));
  *s = static_cast<float>(std::sin(a));
}
}  // namespace

TMatrix MatrixIdentity() {
  TMatrix r;
  r(0, 0) = r(1, 1) = r(2, 2) = r(3, 3) = 1;
  return r;
}

TVector3 VectorTransform(const TVector3& v, const TMatrix& m) {
  return {v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0) + m(3, 0),
          v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1) + m(3, 1),
          v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2) + m(3, 2)};
}

TMatrix MatrixRotateX(float turns) {
  float c, s;
  CosSin(turns, &c, &s);
  TMatrix r = MatrixIdentity();
  r(1, 1) = c;
  r(1, 2) = s;
  r(2, 1) = -s;
  r(2, 2) = c;
  return r;
}

TMatrix MatrixRotateY(float turns) {
  float c, s;
  CosSin(turns, &c, &s);
  TMatrix r = MatrixIdentity();
  r(0, 0) = c;
  r(0, 2) = -s;
  r(2, 0) = s;
  r(2, 2) = c;
  return r;
}

TMatrix MatrixRotateZ(float turns) {
  float c, s;
  CosSin(turns, &c, &s);
  TMatrix r = MatrixIdentity();
  r(0, 0) = c;
  r(0, 1) = s;
  r(1, 0) = -s;
  r(1, 1) = c;
  return r;
}

TMatrix MatrixScale(float x, float y, float z) {
  // TMatrix starts all zero, so only the diagonal is set; the translation row stays 0 apart from
  // the 1 at (3, 3).
  TMatrix r;
  r(0, 0) = x;
  r(1, 1) = y;
  r(2, 2) = z;
  r(3, 3) = 1;
  return r;
}

TMatrix MatrixTranslate(float x, float y, float z) {
  TMatrix r = MatrixIdentity();
  r(3, 0) = x;
  r(3, 1) = y;
  r(3, 2) = z;
  return r;
}

TMatrix MatrixMultiply(const TMatrix& a, const TMatrix& b) {
  TMatrix c;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      // Row i of a times column j of b; with row vectors, v * (a * b) equals (v * a) * b.
      for (int k = 0; k < 4; ++k) sum += a(i, k) * b(k, j);
      c(i, j) = sum;
    }
  return c;
}

}  // namespace vnrun
