#include "graphics/animation_corners.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <numbers>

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
    if (!p.r2.on && !p.r3.on && !p.rz.on) {
      PlaceUnturnedCorners(p.ax, p.ay, p.sx, p.sy, p.x, p.y, p.factor, w, h, TCornerMatrix(m), x, y);
      ASSERT_EQ(std::memcmp(x, xs, sizeof x), 0) << i;
      ASSERT_EQ(std::memcmp(y, ys, sizeof y), 0) << i;
    }
  }
}

// A pass's matrix of unit scale (a translation, as most passes have) skips
// the products that give back what they are handed: the corners stay the
// placement's floats, signed zeros and NaN included, for offsets of either
// zero sign too and matrices just off the unit one.
TEST(AnimationCorners, UnturnedCornersUnderAUnitMatrixMatchThePlainPlacement) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.5f, 3e38f, -3e38f, inf, -inf, nan};
  uint32_t seed = 7;
  auto pick = [&seed, &specials](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    if ((seed >> 28) < 3) return specials[(seed >> 8) % std::size(specials)];
    return lo + (hi - lo) * static_cast<float>((seed >> 8) & 0xFFFF) / 65536.0f;
  };
  for (int i = 0; i < 20000; ++i) {
    TLayerPlacement p;
    p.ax = pick(-50, 150);
    p.ay = pick(-50, 150);
    p.sx = pick(-3, 3);
    p.sy = pick(-3, 3);
    p.x = pick(-2000, 2000);
    p.y = pick(-2000, 2000);
    p.factor = i % 4 ? 1 : pick(-2, 2);
    TMatrix m = MatrixTranslate(pick(-99, 99), pick(-99, 99), 0);
    // Now and then a matrix just off the unit one.
    if (i % 7 == 0) m.m[4] = pick(-1, 1);
    if (i % 11 == 0) m.m[1] = pick(-1, 1);
    if (i % 13 == 0) m.m[8] = -0.0f;
    if (i % 17 == 0) m.m[0] = pick(0, 2);
    const float w = pick(0, 500), h = pick(0, 500);
    float x[4], y[4], xs[4], ys[4];
    PlaceUnturnedCorners(p.ax, p.ay, p.sx, p.sy, p.x, p.y, p.factor, w, h, TCornerMatrix(m), x, y);
    PlaceCornersScalar(p, w, h, m, xs, ys);
    // The same floats as the general placement in four lanes and the plain
    // one, signed zeros included; a NaN where they give a NaN (of either
    // sign: that depends on which way round a sum takes its operands).
    float xg[4], yg[4];
    PlaceCorners(p, w, h, m, xg, yg);
    auto same = [](float a, float b) {
      return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (a != a && b != b);
    };
    for (int c = 0; c < 4; ++c) {
      ASSERT_TRUE(same(x[c], xg[c]) && same(y[c], yg[c])) << i << " " << c;
      ASSERT_TRUE(same(x[c], xs[c]) && same(y[c], ys[c])) << i << " " << c;
    }
  }
}

// Source corners and the screen test in SSE2 give what the plain versions
// give: every anchor, rectangles of zeros with and without an image, signed
// zeros, infinities and NaN among the corners.
TEST(AnimationCorners, SourceCornersAndTheScreenTestMatchThePlainVersions) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float specials[] = {0.0f, -0.0f, 1.5f, -7.25f, 640.0f, 639.99f, 480.0f, 3e38f, -3e38f, 1e30f, inf, -inf, nan};
  uint32_t seed = 5;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  auto pick = [&](int i, float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return i % 3 == 0 ? specials[(seed >> 8) % std::size(specials)] : next(lo, hi);
  };
  for (int i = 0; i < 6000; ++i) {
    float r[4];
    for (float& c : r) c = i % 5 == 0 ? 0.0f : pick(i, -300, 300);
    const bool hasImage = i % 2 == 0;
    const int anchor = i % 12;
    float u[4], v[4], us[4], vs[4];
    SourceCorners(r, hasImage, 37, 21, anchor, u, v);
    SourceCornersScalar(r, hasImage, 37, 21, anchor, us, vs);
    ASSERT_EQ(std::memcmp(u, us, sizeof u), 0) << i;
    ASSERT_EQ(std::memcmp(v, vs, sizeof v), 0) << i;
    // The spans handed back are the differences of the corners.
    const TImageSizeF spans = SourceCornersBy(
        r, hasImage,
        [] {
          return TImageSizeF{37, 21};
        },
        anchor, u, v);
    const float want[2] = {us[1] - us[0], vs[2] - vs[0]}, got[2] = {spans.w, spans.h};
    ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << i;

    float x[4], y[4];
    for (int c = 0; c < 4; ++c) {
      x[c] = pick(i + c, -200, 900);
      y[c] = pick(i + 2 * c, -200, 700);
    }
    ASSERT_EQ(CornersMeet(x, y, 640, 480), CornersMeetScalar(x, y, 640, 480)) << i;
    // Screens of no width, and wider than the box's starting bounds.
    const float width = std::array<float, 6>{0, -5, 1e30f, 2e30f, inf, nan}[static_cast<size_t>(i % 6)];
    ASSERT_EQ(CornersMeet(x, y, width, 480), CornersMeetScalar(x, y, width, 480)) << i << " " << width;
    ASSERT_EQ(CornersMeet(x, y, 640, width), CornersMeetScalar(x, y, 640, width)) << i << " " << width;
  }
}

// The anchor table gives the column and row the remainders give, and
// anchors outside the nine (negative ones too) go by the remainders.
TEST(AnimationCorners, AnchorThirdsAreTheRemainders) {
  for (const int anchor : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 26, -1, -3, -4, -9, -10, 1 << 30, INT32_MIN, INT32_MAX}) {
    const TAnchorThirds t = AnchorThirds(anchor);
    EXPECT_EQ(t.x, static_cast<float>(anchor % 3)) << anchor;
    EXPECT_EQ(t.y, static_cast<float>((anchor / 3) % 3)) << anchor;
  }
}

// One test for the three turns: a zero of either sign turns nothing.
TEST(AnimationCorners, AnyTurnIsTheTestOfEachTurn) {
  const float values[] = {0.0f,
                          -0.0f,
                          1e-45f,
                          -1e-45f,
                          0.25f,
                          std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::infinity()};
  for (float a : values)
    for (float b : values)
      for (float c : values) EXPECT_EQ(AnyTurn(a, b, c), a != 0 || b != 0 || c != 0) << a << " " << b << " " << c;
}

// A layer's turn keeps libm's floats of cos and sin of turns * 2 pi; zero of
// either sign and turns that are not numbers turn nothing.
TEST(AnimationCorners, ARotationIsLibmsCosineAndSine) {
  for (const float t : {0.125f, -0.3f, 0.25f, 1.0f / 360, 7.5f, 1e-40f, 3e5f, 1e30f}) {
    const double a = static_cast<double>(t) * 2 * std::numbers::pi;
    const TLayerRotation r(t);
    EXPECT_TRUE(r.on) << t;
    EXPECT_EQ(std::bit_cast<uint32_t>(r.c), std::bit_cast<uint32_t>(static_cast<float>(std::cos(a)))) << t;
    EXPECT_EQ(std::bit_cast<uint32_t>(r.s), std::bit_cast<uint32_t>(static_cast<float>(std::sin(a)))) << t;
  }
  for (const float t : {0.0f, -0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    const TLayerRotation r(t);
    EXPECT_FALSE(r.on) << t;
    EXPECT_EQ(r.c, 1) << t;
    EXPECT_EQ(r.s, 0) << t;
  }
}

}  // namespace
}  // namespace vnrun
