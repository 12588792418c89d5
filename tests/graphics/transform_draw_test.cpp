// Scaled, quad and two-image draws on small images whose expected pixels
// follow from the sampling and blending rules; rotated quads by coverage.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "graphics/argb8888.h"
#include "graphics/blend.h"
#include "graphics/image_fixture.h"

namespace vnrun {
namespace {

using namespace testimg;

constexpr int kAll = kARGBAllRows;

// Corners run top left, top right, bottom right, bottom left; u2 and v2 copy u and v, so two-image
// draws sample both images at the same point.
TARGBQuad Upright(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
  TARGBQuad q;
  const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    q.x[i] = xs[i];
    q.y[i] = ys[i];
    q.u[i] = q.u2[i] = us[i];
    q.v[i] = q.v2[i] = vs[i];
  }
  return q;
}

// A w x h source rectangle turned by angle (radians) about the point (cx, cy).
TARGBQuad Rotated(int w, int h, float cx, float cy, float angle) {
  // Same corner order as Upright; each source corner is centred on the rectangle's middle and
  // turned by the usual 2D rotation, so the quad's centre lands on (cx, cy).
  TARGBQuad q;
  const float us[4] = {0, float(w), float(w), 0}, vs[4] = {0, 0, float(h), float(h)};
  for (int i = 0; i < 4; ++i) {
    // With w = 20, corner u = 0 gives px = -10 and u = 20 gives px = 10.
    const float px = us[i] - w / 2.0f, py = vs[i] - h / 2.0f;
    q.x[i] = cx + px * std::cos(angle) - py * std::sin(angle);
    q.y[i] = cy + px * std::sin(angle) + py * std::cos(angle);
    q.u[i] = q.u2[i] = us[i];
    q.v[i] = q.v2[i] = vs[i];
  }
  return q;
}

// Opaque pixels that name their own position.
Pixels Positions(int w, int h) {
  // x goes into the blue byte and y into the green byte, so a drawn pixel tells which source pixel
  // was sampled; this holds only for sides up to 256.
  Pixels p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.push_back(0xFF000000u | uint32_t(y) << 8 | uint32_t(x));
  return p;
}

class TransformLevels : public LevelTest {};

TEST_P(TransformLevels, ScaledDrawOfEqualSizeIsADraw) {
  Pixels src = RandomPixels(5 * 4, 1);
  src[0] &= 0x00FFFFFF;  // alpha-0 pixels are skipped on both paths
  src[7] &= 0x00FFFFFF;
  const auto image = MakeImage(5, 4, src);
  struct Case {
    uint32_t add, mul;
    int opacity;
    TBlendMode mode;
  };
  const Case cases[] = {{0, 0xFFFFFF, 255, TBlendMode::Copy},
                        {0, 0xFFFFFF, 255, TBlendMode::Alpha},
                        {0x102030, 0x80FF40, 128, TBlendMode::Screen},
                        {0, 0xFFFFFF, 1, TBlendMode::Subtract}};
  for (const Case& c : cases) {
    // Both targets use seed 2, so they start identical and any difference comes from the draws.
    auto a = MakeImage(9, 7, RandomPixels(63, 2)), b = MakeImage(9, 7, RandomPixels(63, 2));
    // The destination rectangle (2, 1)-(7, 5) is 5 x 4, the source size, so the scaled draw must
    // equal a plain draw at (2, 1) in every case.
    image->DrawScaled(a.get(), c.add, 2, 1, 7, 5, 0, 0, 5, 4, c.mul, c.opacity, c.mode, 0, kAll);
    image->Draw(b.get(), c.add, 2, 1, 0, 0, 5, 4, c.mul, c.opacity, c.mode, 0, kAll);
    EXPECT_EQ(Read(*a), Read(*b)) << "mode " << int(c.mode);
  }
}

TEST_P(TransformLevels, ScaledDrawSamplesBothEndsOfTheSource) {
  // Distinct blue bytes show which source column was sampled; bg marks pixels left untouched.
  const uint32_t A = 0xFF0000AA, B = 0xFF0000BB, C = 0xFF0000CC, D = 0xFF0000DD, bg = 0xFF111111;
  // Enlarging 2 -> 4: u from 0.2 to 1.3 in steps of 1.1 / 3.
  auto two = MakeImage(2, 1, {A, B});
  auto dst = Uniform(4, 1, bg);
  two->DrawScaled(dst.get(), 0, 0, 0, 4, 1, 0, 0, 2, 1, 0xFFFFFF, 255, TBlendMode{1}, 0, kAll);
  // Samples at u = 0.2, 0.567, 0.933 and 1.3 truncate to columns 0, 0, 0 and 1.
  EXPECT_EQ(Read(*dst), (Pixels{A, A, A, B}));
  // Shrinking 4 -> 2: the first and the last column.
  auto four = MakeImage(4, 1, {A, B, C, D});
  dst = Uniform(2, 1, bg);
  four->DrawScaled(dst.get(), 0, 0, 0, 2, 1, 0, 0, 4, 1, 0xFFFFFF, 255, TBlendMode{1}, 0, kAll);
  EXPECT_EQ(Read(*dst), (Pixels{A, D}));
  // A hidden source pixel is skipped by itself, even in copy mode.
  auto hidden = MakeImage(2, 1, {A & 0x00FFFFFF, B});
  dst = Uniform(4, 1, bg);
  hidden->DrawScaled(dst.get(), 0, 0, 0, 4, 1, 0, 0, 2, 1, 0xFFFFFF, 255, TBlendMode{1}, 0, kAll);
  // The three destination pixels that sample hidden column 0 keep bg, while the one sampling B is
  // still written.
  EXPECT_EQ(Read(*dst), (Pixels{bg, bg, bg, B}));
  // Opacity 0 draws nothing.
  dst = Uniform(4, 1, bg);
  four->DrawScaled(dst.get(), 0, 0, 0, 4, 1, 0, 0, 2, 1, 0xFFFFFF, 0, TBlendMode{1}, 0, kAll);
  EXPECT_EQ(Read(*dst), Pixels(4, bg));
}

TEST_P(TransformLevels, ScaledDrawWritesOnlyTheClipRows) {
  const auto src = MakeImage(3, 3, Positions(3, 3));
  auto full = Uniform(5, 10, 0), clipped = Uniform(5, 10, 0);
  src->DrawScaled(full.get(), 0, 0, 0, 5, 10, 0, 0, 3, 3, 0xFFFFFF, 255, TBlendMode{1}, 0, kAll);
  // The clip window keeps rows 3, 4 and 5 (bottom excluded), and they must equal the unclipped
  // draw, so clipping does not shift the sampling.
  src->DrawScaled(clipped.get(), 0, 0, 0, 5, 10, 0, 0, 3, 3, 0xFFFFFF, 255, TBlendMode{1}, 3, 6);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(clipped->ScanLine(y)[x], y >= 3 && y < 6 ? full->ScanLine(y)[x] : 0u) << x << "," << y;
}

TEST_P(TransformLevels, UprightQuadsAreDrawsAndScaledDraws) {
  const auto src = MakeImage(6, 4, RandomPixels(24, 3));
  auto a = MakeImage(12, 10, RandomPixels(120, 4)), b = MakeImage(12, 10, RandomPixels(120, 4));
  // The quad (3, 2)-(9, 6) covers 6 x 4 pixels, the source size, so it must match a plain draw at
  // (3, 2).
  src->DrawQuad(a.get(), Upright(3, 2, 9, 6, 0, 0, 6, 4), 0, 0xFFFFFF, 200, TBlendMode{2}, 0, kAll);
  src->Draw(b.get(), 0, 3, 2, 0, 0, 6, 4, 0xFFFFFF, 200, TBlendMode{2}, 0, kAll);
  EXPECT_EQ(Read(*a), Read(*b));
  // a and b are still equal here, so this pair checks only the stretch to 10 x 8 with an add
  // colour and clip rows 2..6 against DrawScaled.
  src->DrawQuad(a.get(), Upright(1, 1, 11, 9, 0, 0, 6, 4), 0x050505, 0xFFFFFF, 255, TBlendMode{4}, 2, 7);
  src->DrawScaled(b.get(), 0x050505, 1, 1, 11, 9, 0, 0, 6, 4, 0xFFFFFF, 255, TBlendMode{4}, 2, 7);
  EXPECT_EQ(Read(*a), Read(*b));
}

// Every pixel a rotated quad writes lies inside the turned rectangle and
// carries the source pixel nearest to it; together they cover its area.
TEST_P(TransformLevels, RotatedQuadCoversTheTurnedAreaWithNearestSamples) {
  // The 64 x 64 target holds the turned 20 x 14 rectangle, whose diagonal is about 24.4, around a
  // centre near (31, 31).
  const int w = 20, h = 14, size = 64;
  const float angle = 0.5236f, cx = 31.3f, cy = 30.8f;  // 30 degrees
  const auto src = MakeImage(w, h, Positions(w, h));
  auto dst = Uniform(size, size, 0);
  src->DrawQuad(dst.get(), Rotated(w, h, cx, cy, angle), 0, 0xFFFFFF, 255, TBlendMode{1}, 0, kAll);
  int covered = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const uint32_t p = dst->ScanLine(y)[x];
      // The target starts at 0 and every Positions pixel is opaque, so any written pixel is
      // nonzero.
      if (!p) continue;
      ++covered;
      // Back into source coordinates: the pixel's centre must lie near the
      // sample's centre (half a pixel of sampling, half of span rounding and
      // up to one of the corner inset).
      const float px = x + 0.5f - cx, py = y + 0.5f - cy;
      // Turning the offset back by -angle and adding the half sizes gives source coordinates.
      const float su = px * std::cos(angle) + py * std::sin(angle) + w / 2.0f;
      const float sv = -px * std::sin(angle) + py * std::cos(angle) + h / 2.0f;
      // The sampled source position is decoded from the blue (u) and green (v) bytes and compared
      // with that pixel's centre.
      const float du = su - ((p & 255) + 0.5f), dv = sv - (((p >> 8) & 255) + 0.5f);
      EXPECT_LT(std::hypot(du, dv), 2.0f) << x << "," << y;
    }
  // The area is 20 x 14 = 280, and the count may differ from it by 28 pixels.
  EXPECT_NEAR(covered, w * h, w * h / 10) << covered;
}

TEST_P(TransformLevels, QuadSpansWriteRowsFromClipTopUpToClipBottomExcluded) {
  const auto src = MakeImage(20, 20, Positions(20, 20));
  // A 20 x 20 square turned 0.3 radians about (32, 32) reaches about 13.6 rows above and below row
  // 32, so it crosses both bands.
  const TARGBQuad q = Rotated(20, 20, 32, 32, 0.3f);
  auto full = Uniform(64, 64, 0), band = Uniform(64, 64, 0);
  src->DrawQuad(full.get(), q, 0, 0xFFFFFF, 255, TBlendMode{1}, 0, kAll);
  src->DrawQuad(band.get(), q, 0, 0xFFFFFF, 255, TBlendMode{1}, 25, 35);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(band->ScanLine(y)[x], y >= 25 && y < 35 ? full->ScanLine(y)[x] : 0u) << x << "," << y;
  // A redraw of the next band writes its own rows only.
  src->DrawQuad(band.get(), q, 0, 0xFFFFFF, 255, TBlendMode{1}, 35, 45);
  // Row 45 is the exclusive bottom of the second band, so it stays 0.
  for (int x = 0; x < 64; ++x) EXPECT_EQ(band->ScanLine(45)[x], 0u);
}

TEST_P(TransformLevels, QuadSpansAtTheLastColumnOrWithOpacityZeroDrawNothing) {
  const auto src = Uniform(8, 8, 0xFFFFFFFF);
  auto dst = Uniform(64, 64, 0);
  TARGBQuad q = Rotated(8, 8, 68, 20, 0.2f);  // every span starts at or right of column 63
  // Any corner left of 62.6 is pushed to 62.6, so no span can begin before the last column.
  for (int i = 0; i < 4; ++i) q.x[i] = std::max(q.x[i], 62.6f);
  src->DrawQuad(dst.get(), q, 0, 0xFFFFFF, 255, TBlendMode{1}, 0, kAll);
  // This quad lies well inside the image; only its opacity of 0 keeps it from drawing.
  src->DrawQuad(dst.get(), Rotated(8, 8, 30, 30, 0.2f), 0, 0xFFFFFF, 0, TBlendMode{2}, 0, kAll);
  EXPECT_EQ(Read(*dst), Pixels(64 * 64, 0));
}

TEST_P(TransformLevels, FillQuad) {
  const uint32_t colour = 0x00406080, add = 0x00010101;
  // 0x406080 plus 0x010101 is 0x416181, and alpha is forced to 255, giving 0xFF416181.
  const uint32_t c = (ARGBAddSat(colour, add) & 0xFFFFFF) | 0xFF000000u;
  // Upright rectangle: the rectangle fill.
  auto a = Uniform(10, 10, 0x11111111), b = Uniform(10, 10, 0x11111111);
  a->FillQuad(Upright(2, 3, 7, 9, 0, 0, 0, 0), add, colour, 128, TBlendMode{2}, 0, kAll);
  b->FillRectColoured(add, colour, 2, 3, 7, 9, 128, TBlendMode{2}, 0, kAll);
  EXPECT_EQ(Read(*a), Read(*b));
  // A quad enclosing the image fills every pixel, the last column too.
  TARGBQuad big = Upright(0, 0, 0, 0, 0, 0, 0, 0);
  // The skewed corners lie beyond all four edges, so the quad contains the whole 64 x 64 image.
  const float bx[4] = {-10, 80, 75, -5}, by[4] = {-10, -5, 80, 75};
  for (int i = 0; i < 4; ++i) big.x[i] = bx[i], big.y[i] = by[i];
  a = Uniform(64, 64, 0);
  a->FillQuad(big, add, colour, 255, TBlendMode{2}, 0, kAll);
  EXPECT_EQ(Read(*a), Pixels(64 * 64, c));
  TARGBQuad tallQuad = big;  // every row of a tall image
  // y reaches 1200 on an 1100-row image and x spans -10..20 over four columns, so every pixel
  // falls inside the quad.
  const float tx[4] = {-10, 20, 15, -5}, ty[4] = {-10, -5, 1200, 1190};
  for (int i = 0; i < 4; ++i) tallQuad.x[i] = tx[i], tallQuad.y[i] = ty[i];
  a = Uniform(4, 1100, 0);
  a->FillQuad(tallQuad, add, colour, 255, TBlendMode{2}, 0, kAll);
  EXPECT_EQ(Read(*a), Pixels(4 * 1100, c));
  // A parallelogram: spans [2, 6], [2.25, 6.25], [2.5, 6.5], [2.75, 6.75],
  // [3, 7], rounded, right end excluded.
  TARGBQuad para = big;
  // The corners (2, 2), (6, 2), (7, 6) and (3, 6) move both edges right by a quarter pixel per
  // row.
  const float px[4] = {2, 6, 7, 3}, py[4] = {2, 2, 6, 6};
  for (int i = 0; i < 4; ++i) para.x[i] = px[i], para.y[i] = py[i];
  auto expectRows = [&](int top, int bottom) {
    Pixels e(100, 0);
    // Rows 2-3 round to columns 2..5; from row 4, where 2.5 rounds to 3, they cover columns 3..6.
    // Top and bottom clip as the draw does.
    for (int y = std::max(top, 2); y <= std::min(bottom - 1, 6); ++y)
      for (int x = y < 4 ? 2 : 3; x <= (y < 4 ? 5 : 6); ++x) e[y * 10 + x] = c;
    return e;
  };
  a = Uniform(10, 10, 0);
  a->FillQuad(para, add, colour, 255, TBlendMode{1}, 0, kAll);
  EXPECT_EQ(Read(*a), expectRows(0, 10));
  a = Uniform(10, 10, 0);
  // Clip 3..6 keeps rows 3, 4 and 5 of the same spans.
  a->FillQuad(para, add, colour, 255, TBlendMode{1}, 3, 6);
  EXPECT_EQ(Read(*a), expectRows(3, 6));
  // Through a blend mode, without colour stage: alpha 128 mixes.
  a = Uniform(10, 10, 0xFF204060);
  a->FillQuad(para, add, colour, 128, TBlendMode{2}, 0, kAll);
  // (4, 4) lies inside the parallelogram, so it gets c at alpha 0x80 through the alpha kernel; (1,
  // 4) lies outside and keeps the background.
  EXPECT_EQ(a->ScanLine(4)[4], ARGBBlendPixel(kKernelAlpha, (c & 0xFFFFFF) | 0x80000000u, 0xFF204060));
  EXPECT_EQ(a->ScanLine(4)[1], 0xFF204060u);
}

// The upright 8 x 8 quad below maps destination pixels 1:1 onto both images
// (the two-image draws have no rectangle shortcut).
TEST_P(TransformLevels, CrossfadeMixesBothImagesAndHidesNoColour) {
  const TARGBQuad q = Upright(0, 0, 8, 8, 0, 0, 8, 8);
  auto red = Uniform(8, 8, 0xFFFF0000), blue = Uniform(8, 8, 0xFF0000FF);
  auto dst = Uniform(8, 8, 0xFF000000);
  red->DrawQuadCrossfade(dst.get(), blue.get(), q, 0, 0xFFFFFF, 255, 128, TBlendMode{2}, 0, kAll);
  // g = 63: R = (255 x 63) >> 7 = 125, B = 255 + ((-255 x 63) >> 7) = 129.
  EXPECT_EQ(Read(*dst), Pixels(64, 0xFF7D0081));
  // A hidden first pixel takes the second's colour: no green fringe.
  auto hidden = Uniform(8, 8, 0x0000FF00);
  dst = Uniform(8, 8, 0xFF000000);
  hidden->DrawQuadCrossfade(dst.get(), blue.get(), q, 0, 0xFFFFFF, 255, 128, TBlendMode{1}, 0, kAll);
  // The hidden pixel adds no colour of its own: the result is blue with alpha 129, the same g = 63
  // mix as above, with the hidden pixel giving 0.
  EXPECT_EQ(dst->ScanLine(3)[3], 0x810000FFu);
  // The ends are single-image quads, the second through the first's coordinates.
  for (int ratio : {0, 255}) {
    auto a = Uniform(8, 8, 0xFF000000), b = Uniform(8, 8, 0xFF000000);
    const TARGBQuad r = Rotated(8, 8, 4, 4, 0.4f);
    red->DrawQuadCrossfade(a.get(), blue.get(), r, 0, 0xFFFFFF, 255, ratio, TBlendMode{2}, 0, kAll);
    (ratio ? blue : red)->DrawQuad(b.get(), r, 0, 0xFFFFFF, 255, TBlendMode{2}, 0, kAll);
    EXPECT_EQ(Read(*a), Read(*b)) << ratio;
  }
}

TEST_P(TransformLevels, RuleQuadCutsAlphaByTheRuleImage) {
  const TARGBQuad q = Upright(0, 0, 8, 8, 0, 0, 8, 8);
  Pixels ramp;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ramp.push_back(0xFF000000u | uint32_t(x * 36));
  const auto rule = MakeImage(8, 8, ramp);
  const auto img = Uniform(8, 8, 0xFF336699);
  const uint32_t bg = 0xFF102030;
  auto run = [&](int progress, int vagueness) {
    auto dst = Uniform(8, 8, bg);
    img->DrawQuadRule(dst.get(), rule.get(), q, 0, 0xFFFFFF, 255, progress, vagueness, TBlendMode{2}, 0, kAll);
    return Read(*dst);
  };
  // Expected row: alpha from the rule value m of each column through
  // c = clamp((m - offset) << shift, 0, 255), then blended over bg.
  auto expect = [&](int progress, int shift) {
    // For progress 128 and shift 7: k = 2, and (127 x 257) / 255 = 127, so offset = 125.
    const int k = 256 >> shift, offset = ((255 - progress) * (k + 255)) / 255 - k;
    Pixels e;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const int c = std::clamp((x * 36 - offset) * (1 << shift), 0, 255);
        // c = 255 gives (255 x 127) >> 7 = 253, which is the almost opaque case.
        const uint32_t a = (255u * uint32_t(c >> 1)) >> 7;
        e.push_back(a ? ARGBBlendPixel(kKernelAlpha, 0x336699u | a << 24, bg) : bg);
      }
    return e;
  };
  // Hardest edge: offset 125 and k = 2, so columns of m >= 127 show almost opaque, the rest not at all.
  EXPECT_EQ(run(128, 7), expect(128, 7));
  // Column 3 has m = 108 < 125, so c = 0; column 4 has m = 144, and (144 - 125) x 128 clamps to
  // 255.
  EXPECT_EQ(run(128, 7)[3], bg);
  EXPECT_NE(run(128, 7)[4], bg);
  // Shift 0 gives k = 256 and offset = (127 x 511) / 255 - 256 = -2, so c = m + 2.
  EXPECT_EQ(run(128, 0), expect(128, 0));  // softest: a 256-level ramp
  EXPECT_EQ(run(60, 3), expect(60, 3));
  // Vagueness outside 0..7 means 3.
  EXPECT_EQ(run(60, 99), run(60, 3));
  EXPECT_EQ(run(60, -1), run(60, 3));
  // Progress 0 gives offset = 255, above every m up to 252, so nothing shows.
  EXPECT_EQ(run(0, 3), Pixels(64, bg));
  auto full = Uniform(8, 8, bg);
  img->DrawQuad(full.get(), q, 0, 0xFFFFFF, 255, TBlendMode{2}, 0, kAll);
  // Progress 255 gives offset = -k, and at shift 3 (m + 32) x 8 is at least 256, so c clamps to
  // 255 in every column.
  EXPECT_EQ(run(255, 3), Read(*full));
}

TEST_P(TransformLevels, MaskedQuadReducesAlphaByTheMask) {
  const TARGBQuad q = Upright(0, 0, 8, 8, 0, 0, 8, 8);
  const auto img = Uniform(8, 8, 0xFF336699);
  const uint32_t bg = 0xFF102030;
  // One pixel, (6, 5), stands for the whole uniform result.
  auto run = [&](uint32_t maskPixel, int factor) {
    auto mask = Uniform(8, 8, maskPixel);
    auto dst = Uniform(8, 8, bg);
    img->DrawQuadMasked(dst.get(), mask.get(), q, 0, 0xFFFFFF, 255, factor, TBlendMode{2}, 0, kAll);
    return dst->ScanLine(5)[6];
  };
  EXPECT_EQ(run(0xFF000000, 255), bg);  // mask 0 at full factor: alpha 0, skipped
  EXPECT_EQ(run(0xFF0000FF, 255), ARGBBlendPixel(kKernelAlpha, 0xFE336699, bg));  // (255 x 255) >> 8
  EXPECT_EQ(run(0xFF000000, 128), ARGBBlendPixel(kKernelAlpha, 0x7D336699, bg));  // 0 + (255 x 63) >> 7
  auto a = Uniform(8, 8, bg), b = Uniform(8, 8, bg);
  auto mask = Uniform(8, 8, 0);
  const TARGBQuad r = Rotated(8, 8, 4, 4, 0.4f);
  // A zero mask at factor 0 must give the same result as a plain draw.
  img->DrawQuadMasked(a.get(), mask.get(), r, 0, 0xFFFFFF, 255, 0, TBlendMode{2}, 0, kAll);
  img->DrawQuad(b.get(), r, 0, 0xFFFFFF, 255, TBlendMode{2}, 0, kAll);
  EXPECT_EQ(Read(*a), Read(*b));
}

TEST_P(TransformLevels, AlternateLineDrawsOnlyRowsOfTheFieldParity) {
  const auto src = MakeImage(10, 10, Positions(10, 10));
  TARGBAlternateLineScope on(true);
  const int saved = GARGBFieldParity;
  // GARGBFieldParity is global, so it is saved and restored once the three draws are done.
  GARGBFieldParity = 1;
  auto scaled = Uniform(20, 20, 0), quad = Uniform(20, 20, 0), pair = Uniform(20, 20, 0);
  src->DrawScaled(scaled.get(), 0, 0, 0, 20, 20, 0, 0, 10, 10, 0xFFFFFF, 255, TBlendMode{1}, 0, kAll);
  src->DrawQuad(quad.get(), Rotated(10, 10, 10, 10, 0.3f), 0, 0xFFFFFF, 255, TBlendMode{1}, 0, kAll);
  src->DrawQuadCrossfade(pair.get(), src.get(), Rotated(10, 10, 10, 10, 0.3f), 0, 0xFFFFFF, 255, 100, TBlendMode{1}, 0,
                         kAll);
  GARGBFieldParity = saved;
  for (const auto* img : {scaled.get(), quad.get(), pair.get()}) {
    int odd = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        if (!img->ScanLine(y)[x]) continue;
        // Every written pixel must lie on an odd row; more than 20 per image shows the draw still
        // wrote something.
        EXPECT_EQ(y & 1, 1) << x << "," << y;
        ++odd;
      }
    EXPECT_GT(odd, 20);
  }
}

TEST(TransformDraw, MissingImagesAndBrokenQuadsDrawNothing) {
  const auto src = Uniform(4, 4, 0xFFFFFFFF);
  TARGB8888 empty(false);
  auto dst = Uniform(8, 8, 0);
  TARGBQuad nan = Rotated(4, 4, 4, 4, 0.2f);
  // A NaN corner, a corner near the float maximum, a null target, an empty source or second image,
  // a null rule, an infinite width and a NaN fill below must all leave dst at 0.
  nan.x[2] = NAN;
  TARGBQuad huge = Rotated(4, 4, 4, 4, 0.2f);
  huge.x[1] = 3e38f;
  src->DrawQuad(dst.get(), nan, 0, 0xFFFFFF, 255, TBlendMode{1}, 0, kAll);
  src->DrawQuad(dst.get(), huge, 0, 0xFFFFFF, 255, TBlendMode{1}, 0, kAll);
  src->DrawQuad(nullptr, nan, 0, 0xFFFFFF, 255, TBlendMode{1}, 0, kAll);
  empty.DrawQuad(dst.get(), Rotated(4, 4, 4, 4, 0.2f), 0, 0xFFFFFF, 255, TBlendMode{1}, 0, kAll);
  src->DrawQuadCrossfade(dst.get(), &empty, Rotated(4, 4, 4, 4, 0.2f), 0, 0xFFFFFF, 255, 100, TBlendMode{1}, 0, kAll);
  src->DrawQuadRule(dst.get(), nullptr, Rotated(4, 4, 4, 4, 0.2f), 0, 0xFFFFFF, 255, 100, 3, TBlendMode{1}, 0, kAll);
  src->DrawScaled(dst.get(), 0, 0, 0, INFINITY, 8, 0, 0, 4, 4, 0xFFFFFF, 255, TBlendMode{1}, 0, kAll);
  dst->FillQuad(nan, 0, 0xFFFFFFFF, 255, TBlendMode{1}, 0, kAll);
  EXPECT_EQ(Read(*dst), Pixels(64, 0));
  // Source coordinates far outside are clamped into the image.
  TARGBQuad far = Rotated(4, 4, 4, 4, 0.2f);
  // Two corners take u near the float maximum; the centre pixel must still be written white.
  far.u[1] = far.u[2] = 3e38f;
  auto drawn = Uniform(8, 8, 0);
  src->DrawQuad(drawn.get(), far, 0, 0xFFFFFF, 255, TBlendMode{1}, 0, kAll);
  EXPECT_EQ(drawn->ScanLine(4)[4], 0xFFFFFFFFu);
  // Clip windows far outside the image, or inverted.
  src->DrawQuad(dst.get(), Rotated(4, 4, 4, 4, 0.2f), 0, 0xFFFFFF, 255, TBlendMode{1}, INT_MIN, INT_MIN);
  src->DrawQuad(dst.get(), Rotated(4, 4, 4, 4, 0.2f), 0, 0xFFFFFF, 255, TBlendMode{1}, 6, 2);
  src->DrawScaled(dst.get(), 0, 0, 0, 8, 8, 0, 0, 3, 3, 0xFFFFFF, 255, TBlendMode{1}, INT_MAX, kAll);
  src->DrawScaled(dst.get(), 0, 0, 1, 8, 8, 0, 0, 3, 3, 0xFFFFFF, 255, TBlendMode{1}, 0, INT_MIN);
  EXPECT_EQ(Read(*dst), Pixels(64, 0));
}

VNRUN_INSTANTIATE_LEVELS(TransformLevels);

}  // namespace
}  // namespace vnrun

namespace vnrun {
namespace {

using namespace testimg;

// Whole draws at every level against the scalar path, on random images with
// alpha 0 and 255 sprinkled in, odd sizes and one-pixel images.
TEST(TransformDraw, SimdLevelsAgreeWithScalarOnRandomImages) {
  struct Size {
    int sw, sh, dw, dh;
  };
  // The sizes include a one-pixel source, a one-pixel destination, and a shrink in one axis with a
  // stretch in the other.
  const Size sizes[] = {{37, 23, 61, 47}, {1, 1, 9, 7}, {5, 3, 1, 1}, {64, 64, 33, 65}};
  auto sprinkle = [](Pixels p) {
    for (size_t i = 0; i < p.size(); ++i) {
      // Later rules override earlier ones: i = 15 is cleared by the first, then made opaque; i =
      // 21 ends as 0xFFFFFFFF.
      if (i % 3 == 0) p[i] &= 0x00FFFFFF;
      if (i % 5 == 0) p[i] |= 0xFF000000;
      if (i % 7 == 0) p[i] = i % 2 ? 0xFFFFFFFF : 0;
    }
    return p;
  };
  for (const Size& s : sizes) {
    const auto a = MakeImage(s.sw, s.sh, sprinkle(RandomPixels(s.sw * s.sh, 10)));
    const auto b = MakeImage(s.sw, s.sh, sprinkle(RandomPixels(s.sw * s.sh, 11)));
    const Pixels background = sprinkle(RandomPixels(s.dw * s.dh, 12));
    TARGBQuad q;
    // Each corner sticks out past a different edge of the destination, so the quad crosses every
    // clip edge.
    const float qx[4] = {-3.3f, s.dw * 0.8f, s.dw + 2.5f, 1.7f}, qy[4] = {2.2f, -4.1f, s.dh * 0.9f, s.dh + 1.2f};
    const float us[4] = {0, float(s.sw), float(s.sw), 0}, vs[4] = {0, 0, float(s.sh), float(s.sh)};
    for (int i = 0; i < 4; ++i) {
      q.x[i] = qx[i];
      q.y[i] = qy[i];
      q.u[i] = q.u2[i] = us[i];
      q.v[i] = q.v2[i] = vs[i];
    }
    // Each draw starts from a fresh copy of the same background, and the results are returned in a
    // fixed order, so index i names the same draw at every level.
    auto drawAll = [&] {
      std::vector<Pixels> out;
      auto run = [&](auto draw) {
        auto dst = MakeImage(s.dw, s.dh, background);
        draw(*dst);
        out.push_back(Read(*dst));
      };
      run([&](TARGB8888& d) { a->DrawQuad(&d, q, 0x101010, 0xC0FFC0, 200, TBlendMode{2}, 0, kAll); });
      run([&](TARGB8888& d) { a->DrawQuad(&d, q, 0, 0xFFFFFF, 255, TBlendMode{6}, 0, kAll); });
      run([&](TARGB8888& d) { a->DrawQuadCrossfade(&d, b.get(), q, 0, 0xFFFFFF, 255, 77, TBlendMode{2}, 0, kAll); });
      run([&](TARGB8888& d) { a->DrawQuadRule(&d, b.get(), q, 0, 0xFFFFFF, 180, 140, 2, TBlendMode{3}, 0, kAll); });
      run([&](TARGB8888& d) {
        a->DrawQuadMasked(&d, b.get(), q, 0x203040, 0xFFFFFF, 255, 99, TBlendMode{8}, 0, kAll);
      });
      run([&](TARGB8888& d) { d.FillQuad(q, 0x010203, 0x405060, 128, TBlendMode{4}, 0, kAll); });
      run([&](TARGB8888& d) {
        // A fractional offset and scales of 1.3 and 0.7 exercise non-integer sampling in the
        // scaled path.
        a->DrawScaled(&d, 0, -1.5f, 0.5f, s.dw * 1.3f, s.dh * 0.7f, 0, 0, float(s.sw), float(s.sh), 0xFFFFFF, 255,
                      TBlendMode{2}, 0, kAll);
      });
      return out;
    };
    std::vector<Pixels> reference;
    {
      // The scope puts the previous level back when the block ends.
      TSimdLevelScope scalar(TSimdLevel::Scalar);
      reference = drawAll();
    }
    for (TSimdLevel level : {TSimdLevel::Sse2, TSimdLevel::Avx2}) {
      // Levels the processor lacks are skipped rather than failed.
      if (level > DetectedSimdLevel()) continue;
      TSimdLevelScope scope(level);
      const auto got = drawAll();
      for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], reference[i]) << SimdLevelName(level) << " draw " << i << " size " << s.sw << "x" << s.sh;
    }
  }
}

}  // namespace
}  // namespace vnrun
