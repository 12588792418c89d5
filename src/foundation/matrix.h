// 4x4 float matrices of the layered animations: row by row, row-vector
// convention (a point is multiplied from the left, the translation is the
// fourth row).
#pragma once

#include <array>

namespace vnrun {

struct TMatrix {
  std::array<float, 16> m{};  // m[row * 4 + column]
  float& operator()(int row, int column) { return m[row * 4 + column]; }
  float operator()(int row, int column) const { return m[row * 4 + column]; }
};

struct TVector3 {
  float x = 0, y = 0, z = 0;
};

TMatrix MatrixIdentity();
// x' = x m11 + y m21 + z m31 + m41, likewise y' and z'.
TVector3 VectorTransform(const TVector3& v, const TMatrix& m);
// Rotations by angle * 2 * pi (the angle in turns) about each axis.
TMatrix MatrixRotateX(float turns);
TMatrix MatrixRotateY(float turns);
TMatrix MatrixRotateZ(float turns);
TMatrix MatrixScale(float x, float y, float z);
TMatrix MatrixTranslate(float x, float y, float z);
// a * b: transforming by the result is transforming by a, then by b.
TMatrix MatrixMultiply(const TMatrix& a, const TMatrix& b);

}  // namespace vnrun
