// Image filters on small images whose expected pixels follow from the
// filters' integer arithmetic.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "graphics/argb8888.h"
#include "graphics/image_fixture.h"

namespace vnrun {
namespace {

using namespace testimg;

uint32_t Grey(uint32_t v, uint32_t a = 255) { return a << 24 | v << 16 | v << 8 | v; }

// Every channel through f.
template <class F>
uint32_t PerChannel(uint32_t p, F f) {
  uint32_t out = 0;
  for (int c = 0; c < 32; c += 8) out |= static_cast<uint32_t>(f(static_cast<int>((p >> c) & 255))) << c;
  return out;
}

// The filters must give the same bits at every SIMD level.
class FilterLevels : public LevelTest {};

TEST_P(FilterLevels, ZoomAtScaleOneLosesTwoStepsOfTheBilinearWeights) {
  auto img = MakeImage(8, 6, RandomPixels(48, 2));
  const Pixels before = Read(*img);
  img->Zoom(4, 3, 1.0f, 1.0f);
  const Pixels after = Read(*img);
  for (size_t i = 0; i < before.size(); ++i)
    ASSERT_EQ(after[i], PerChannel(before[i], [](int c) { return (((c * 127) >> 7) * 127) >> 7; })) << i;
  EXPECT_EQ(PerChannel(0xFFFFFFFF, [](int c) { return (((c * 127) >> 7) * 127) >> 7; }), 0xFBFBFBFBu);
}

TEST_P(FilterLevels, ZoomByHalfClearsTheUncoveredBorder) {
  auto img = Uniform(8, 8, 0xFFFFFFFF);
  img->Zoom(4, 4, 0.5f, 0.5f);
  const Pixels px = Read(*img);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
      EXPECT_EQ(px[y * 8 + x], inside ? 0xFBFBFBFBu : 0u) << x << "," << y;
    }
  // The clear covers every row of a tall image.
  auto tall = Uniform(4, 1100, 0xFFFFFFFF);
  tall->Zoom(2, 550, 0.5f, 0.5f);
  EXPECT_EQ(tall->ScanLine(1099)[0], 0u);
  EXPECT_EQ(tall->ScanLine(550)[2], 0xFBFBFBFBu);
}

TEST_P(FilterLevels, StretchInterpolatesWithSevenBitWeights) {
  // One row A B C D; (0,0)-(2,1) over the whole row: step 512, so columns
  // sample A, A/B at weight 64, B, B/C at weight 64.
  const uint32_t a = Grey(0), b = Grey(200), c = Grey(100), d = Grey(50);
  auto img = MakeImage(4, 1, {a, b, c, d});
  img->Stretch(0, 0, 2, 1);
  auto mix = [](uint32_t p, uint32_t q, int w) {
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
      const int top = (int((p >> s) & 255) * (127 - w) + int((q >> s) & 255) * w) >> 7;
      out |= uint32_t((top * 127) >> 7) << s;
    }
    return out;
  };
  EXPECT_EQ(Read(*img), (Pixels{mix(a, b, 0), mix(a, b, 64), mix(b, c, 0), mix(b, c, 64)}));

  const Pixels before = Read(*img);
  img->Stretch(2, 0, 2, 1);  // empty source rectangles change nothing
  img->Stretch(0, 1, 2, 1);
  EXPECT_EQ(Read(*img), before);
}

// The box blur against a direct sum over the clamped window.
Pixels BlurReference(const Pixels& src, int w, int h, int rx, int ry) {
  auto pass = [&](const Pixels& in) {
    Pixels out(in.size());
    const int n = (2 * rx + 1) * (2 * ry + 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int64_t s[4] = {};
        for (int j = y - ry; j <= y + ry; ++j)
          for (int i = x - rx; i <= x + rx; ++i) {
            const uint32_t p = in[std::clamp(j, 0, h - 1) * w + std::clamp(i, 0, w - 1)];
            for (int c = 0; c < 4; ++c) s[c] += (p >> (8 * c)) & 255;
          }
        uint32_t p = 0;
        for (int c = 0; c < 4; ++c) p |= uint32_t(s[c] / n) << (8 * c);
        out[y * w + x] = p;
      }
    return out;
  };
  return pass(pass(src));
}

TEST_P(FilterLevels, BlurMatchesTheWindowMeanTwice) {
  struct Case {
    int w, h, sx, sy;
  };
  const Case cases[] = {{3, 3, 2, 0},  // radius 0 raised to 1
                        {9, 7, 4, 6},  // rx 2, ry 3
                        {3, 2, 9, 9},  // window wider than the image
                        {1, 1, 5, 5},  // one pixel
                        {17, 4, 7, 2}};
  for (const Case& c : cases) {
    const Pixels src = RandomPixels(c.w * c.h, c.w * 31 + c.h);
    auto img = MakeImage(c.w, c.h, src);
    img->Blur(c.sx, c.sy);
    EXPECT_EQ(Read(*img), BlurReference(src, c.w, c.h, std::max(c.sx / 2, 1), std::max(c.sy / 2, 1)))
        << c.w << "x" << c.h << " blur " << c.sx << "," << c.sy;
  }
  // A single white pixel in a black 3x3 image spreads to 255 / 9 everywhere.
  Pixels dot(9, 0);
  dot[4] = 0xFFFFFFFF;
  auto img = MakeImage(3, 3, dot);
  img->Blur(2, 2);
  EXPECT_EQ(Read(*img), Pixels(9, 0x1C1C1C1C));
  // Radius 0 both ways and absurd radii.
  const Pixels src = RandomPixels(12, 9);
  img = MakeImage(4, 3, src);
  img->Blur(1, 1);
  img->Blur(-8, -8);
  EXPECT_EQ(Read(*img), src);
  img->Blur(INT_MAX, INT_MIN);  // clamped: the result is the image's overall edge mix
  EXPECT_EQ(Read(*img).size(), 12u);
}

TEST_P(FilterLevels, ToneTables) {
  const Pixels ramp = [] {
    Pixels p;
    for (int i = 0; i < 256; ++i) p.push_back(uint32_t(255 - i) << 24 | uint32_t(i) << 16 | uint32_t(i) << 8 | i);
    return p;
  }();
  auto run = [&](auto apply) {
    auto img = MakeImage(16, 16, ramp);
    apply(*img);
    return Read(*img);
  };
  // Expected: every colour channel through table t, alpha kept.
  auto expect = [&](auto t) {
    Pixels p;
    for (int i = 0; i < 256; ++i) {
      const uint32_t v = static_cast<uint32_t>(t(i));
      p.push_back(uint32_t(255 - i) << 24 | v << 16 | v << 8 | v);
    }
    return p;
  };
  EXPECT_EQ(run([](TARGB8888& m) { m.LinearLut(100, 0, 100, 255); }), expect([](int i) { return i < 100 ? 0 : 255; }));
  EXPECT_EQ(run([](TARGB8888& m) { m.LinearLut(0, 128, 255, 128); }), expect([](int) { return 128; }));
  EXPECT_EQ(run([](TARGB8888& m) { m.Range(50, 50); }), run([](TARGB8888& m) { m.LinearLut(50, 0, 50, 255); }));
  const Pixels range = run([](TARGB8888& m) { m.Range(200, 100); });  // the line (100, 0)-(200, 255)
  EXPECT_EQ(range[99] & 255, 0u);
  EXPECT_EQ(range[100] & 255, 0u);
  EXPECT_EQ(range[140] & 255, 102u);
  EXPECT_EQ(range[200] & 255, 255u);
  EXPECT_EQ(range[255] & 255, 255u);
  EXPECT_EQ(run([](TARGB8888& m) { m.Gamma(1.0f); }), ramp);
  EXPECT_EQ(run([](TARGB8888& m) { m.Gamma(2.0f); }),
            expect([](int i) { return int(std::floor(255 * std::sqrt(i / 255.0) + 0.5)); }));
  // A gamma of 0 or less, or not a number, does nothing.
  EXPECT_EQ(run([](TARGB8888& m) { m.Gamma(0.0f); }), ramp);
  EXPECT_EQ(run([](TARGB8888& m) { m.Gamma(-2.0f); }), ramp);
  EXPECT_EQ(run([](TARGB8888& m) { m.Gamma(NAN); }), ramp);
  EXPECT_EQ(run([](TARGB8888& m) { m.Bright(0, 0); }), ramp);
  EXPECT_EQ(run([](TARGB8888& m) { m.Bright(0.5f, 0); }), expect([](int i) { return std::min(i + 50, 255); }));
  // Full contrast: the line from (127, 0) to (128, 255).
  EXPECT_EQ(run([](TARGB8888& m) { m.Bright(0, 1.0f); }), expect([](int i) { return i <= 127 ? 0 : 255; }));
  // Huge or meaningless amounts are clamped, never undefined.
  EXPECT_EQ(run([](TARGB8888& m) { m.Bright(1e30f, NAN); }), expect([](int) { return 255; }));
  EXPECT_EQ(run([](TARGB8888& m) { m.LinearLut(INT_MIN, 0, INT_MAX, 255); }), expect([](int) { return 128; }));
  EXPECT_EQ(run([](TARGB8888& m) { m.LinearLut(0, INT_MIN, 1, INT_MAX); }), expect([](int i) { return i ? 255 : 0; }));
}

TEST_P(FilterLevels, ColourFilterKinds) {
  const Pixels src = RandomPixels(5 * 3, 4);
  auto run = [&](uint32_t colour, int kind) {
    auto img = MakeImage(5, 3, src);
    img->ColorFilter(colour, kind);
    return Read(*img);
  };
  // Expected: channel i of pixel (R, G, B order from the colour's bytes).
  auto expect = [&](auto f) {
    Pixels out;
    for (uint32_t p : src) {
      uint32_t q = p & 0xFF000000u;
      for (int s = 0; s < 24; s += 8) q |= uint32_t(f(int((p >> s) & 255), s)) << s;
      out.push_back(q);
    }
    return out;
  };
  EXPECT_EQ(run(0x00123456, 2), src);  // a tint of strength 0 changes nothing
  EXPECT_EQ(run(0xFF123456, 2), expect([](int i, int s) { return (i + 255 * int((0x123456 >> s) & 255)) >> 8; }));
  EXPECT_EQ(run(0xFF808080, 4), expect([](int i, int) { return (i * 128) >> 8; }));
  EXPECT_EQ(run(0xFF404040, 5), expect([](int i, int) { return std::abs(i - 64); }));
  EXPECT_EQ(run(0xFF404040, 6), expect([](int i, int) { return std::max(i, 64); }));
  EXPECT_EQ(run(0xFF404040, 7), expect([](int i, int) { return std::min(i, 64); }));
  // Screen at half strength: the colour first moves halfway from black.
  EXPECT_EQ(run(0x80FF0000, 3), expect([](int i, int s) {
              const int c = s == 16 ? (255 * 128) / 255 : 0;
              return c + i - (i * c) / 255;
            }));
  EXPECT_EQ(run(0xFF404040, 1), src);
  EXPECT_EQ(run(0xFF404040, 8), src);
}

TEST_P(FilterLevels, ChromaMovesChannelsApartOrTogether) {
  auto run = [](uint32_t p, float c) {
    auto img = MakeImage(11, 1, Pixels(11, p));  // odd width: vector body and tail
    img->Chroma(c);
    for (int x = 1; x < 11; ++x) EXPECT_EQ(img->ScanLine(0)[x], img->ScanLine(0)[0]);
    return img->ScanLine(0)[10];
  };
  EXPECT_EQ(run(0x80FF0000, 1.0f), 0x80FF0000u);   // p = -85, q = 425: red saturates, others clamp to 0
  EXPECT_EQ(run(0xFFFFFFFF, 0.0f), 0xFFFEFEFEu);   // q = 255: x 255/256
  EXPECT_EQ(run(0x11FF0000, -1.0f), 0x11545454u);  // p = q = 85: the channel average, 84
  EXPECT_EQ(run(0xFF336699, NAN), run(0xFF336699, 0.0f));
  EXPECT_EQ(run(0xFF336699, 1e9f), run(0xFF336699, 3.0f));
}

TEST_P(FilterLevels, MirrorFlipsRowsAndColumns) {
  const Pixels src = {1, 2, 3, 4, 5, 6};  // 3 x 2
  auto img = MakeImage(3, 2, src);
  img->Mirror(true, true);
  EXPECT_EQ(Read(*img), (Pixels{6, 5, 4, 3, 2, 1}));
  img->Mirror(false, true);
  EXPECT_EQ(Read(*img), (Pixels{3, 2, 1, 6, 5, 4}));
  img->Mirror(true, false);
  EXPECT_EQ(Read(*img), (Pixels{1, 2, 3, 4, 5, 6}));
}

TEST_P(FilterLevels, ShrinkDrawAveragesBlocks) {
  // 4 x 4 into 2 x 2: blocks of four, reciprocal 1024: sum / 4 truncated.
  const Pixels src = RandomPixels(16, 6);
  auto img = MakeImage(4, 4, src);
  auto dst = Uniform(2, 2, 0x12345678);
  img->ShrinkDraw(dst.get(), 0, 0, 2, 2, 0, 0, 4, 4);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      uint32_t expect = 0;
      for (int c = 0; c < 32; c += 8) {
        uint32_t s = 0;
        for (int y = 0; y < 2; ++y)
          for (int x = 0; x < 2; ++x) s += (src[(2 * j + y) * 4 + 2 * i + x] >> c) & 255;
        expect |= (s / 4) << c;
      }
      EXPECT_EQ(dst->ScanLine(j)[i], expect) << i << "," << j;
    }

  // Offsets on both sides: the source block (2, 1)-(4, 3) lands at (1, 1).
  auto one = Uniform(3, 3, 0);
  img->ShrinkDraw(one.get(), 1, 1, 2, 2, 2, 1, 4, 3);
  uint32_t expect = 0;
  for (int c = 0; c < 32; c += 8) {
    uint32_t s = 0;
    for (int y = 1; y < 3; ++y)
      for (int x = 2; x < 4; ++x) s += (src[y * 4 + x] >> c) & 255;
    expect |= (s / 4) << c;
  }
  EXPECT_EQ(Read(*one), (Pixels{0, 0, 0, 0, expect, 0, 0, 0, 0}));

  // A destination larger than the source is left alone.
  auto big = Uniform(8, 8, 0x01020304);
  img->ShrinkDraw(big.get(), 0, 0, 8, 8, 0, 0, 4, 4);
  EXPECT_EQ(Read(*big), Pixels(64, 0x01020304));

  // Blocks above 4096 pixels divide exactly instead of losing the reciprocal.
  auto wide = Uniform(65, 65, 0xC8C8C8C8);
  auto single = Uniform(1, 1, 0);
  wide->ShrinkDraw(single.get(), 0, 0, 1, 1, 0, 0, 65, 65);
  EXPECT_EQ(single->ScanLine(0)[0], 0xC8C8C8C8u);
}

TEST_P(FilterLevels, StretchCopyIntoAnotherImageClipsBothRectangles) {
  // The destination rectangle hangs off the left: the source moves in proportion.
  auto src = Uniform(4, 4, 0xFFFFFFFF);
  auto dst = Uniform(6, 6, 0xFF000000);
  src->StretchCopy(dst.get(), -2, 0, 6, 8, 0, 0, 4, 4);
  const Pixels px = Read(*dst);
  for (uint32_t p : px) EXPECT_EQ(p, 0xFBFBFBFBu);
  // Uncovered area beyond one pixel is cleared to transparent black first.
  dst = Uniform(6, 6, 0xFF000000);
  src->StretchCopy(dst.get(), 3, 3, 5, 5, 0, 0, 4, 4);
  EXPECT_EQ(dst->ScanLine(0)[0], 0u);
  EXPECT_EQ(dst->ScanLine(3)[3], 0xFBFBFBFBu);
}

TEST(Filters, EmptyImagesAreLeftAlone) {
  TARGB8888 empty(false);
  empty.Zoom(0, 0, 2, 2);
  empty.Blur(4, 4);
  empty.Gamma(2);
  empty.Mirror(true, true);
  empty.Chroma(1);
  auto img = Uniform(2, 2, 7);
  empty.ShrinkDraw(img.get(), 0, 0, 1, 1, 0, 0, 2, 2);
  empty.StretchCopy(img.get(), 0, 0, 2, 2, 0, 0, 1, 1);
  img->ShrinkDraw(nullptr, 0, 0, 1, 1, 0, 0, 2, 2);
  EXPECT_EQ(empty.GetWidth(), 0);
  EXPECT_EQ(Read(*img), Pixels(4, 7));
}

VNRUN_INSTANTIATE_LEVELS(FilterLevels);

}  // namespace
}  // namespace vnrun
