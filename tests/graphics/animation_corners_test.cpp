#include "graphics/animation_corners.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace vnrun {
namespace {

// The four corners placed at once with SSE2 are the floats of the plain
// placement, for every combination of the three rotations, factors and
// matrices with and without a turn.
TEST(AnimationCorners, FourLanesMatchThePlainPlacement) {
  uint32_t seed = 99;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 4000; ++i) {
    TLayerPlacement p;
    p.ax = next(-50, 150);
    p.ay = next(-50, 150);
    p.sx = next(-3, 3);
    p.sy = next(-3, 3);
    p.x = next(-2000, 2000);
    p.y = next(-2000, 2000);
    p.factor = i % 3 ? next(0, 4) : 1;
    if (i & 1) p.r2 = TLayerRotation(next(-2, 2));
    if (i & 2) p.r3 = TLayerRotation(next(-2, 2));
    if (i & 4) p.rz = TLayerRotation(next(-2, 2));
    TMatrix m = MatrixMultiply(MatrixScale(next(0.1f, 3), next(0.1f, 3), 1), MatrixTranslate(next(-99, 99), 7, 0));
    if (i & 8) m = MatrixMultiply(m, MatrixRotateZ(next(-1, 1)));
    const float w = next(0, 500), h = next(0, 500);
    float x[4], y[4], xs[4], ys[4];
    PlaceCorners(p, w, h, m, x, y);
    PlaceCornersScalar(p, w, h, m, xs, ys);
    ASSERT_EQ(std::memcmp(x, xs, sizeof x), 0) << i;
    ASSERT_EQ(std::memcmp(y, ys, sizeof y), 0) << i;
  }
}

}  // namespace
}  // namespace vnrun
