// Draw, DrawSimple and the fills against the blend-mode table, at every SIMD
// level the processor has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "graphics/argb8888.h"
#include "graphics/blend.h"
#include "image_fixture.h"

namespace vnrun {
namespace {

using testimg::MakeImage;
using testimg::Pixels;
using testimg::Read;
using testimg::Uniform;

int C(uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 255); }

// The mode table, one channel at a time, written out from the table itself.
uint32_t Expected(int mode, uint32_t s, uint32_t d) {
  int k = mode & 127;
  if (k < 2 || k > 9) return s;
  const int a = C(s, 3), f = (255 - a) >> 1;
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    int sc = C(s, c), dc = C(d, c), r = 0;
    const int p = sc * a / 256;  // (s x a) >> 8 for non-negative values
    auto mix = [&](int x) {
      int t = (dc - x) * f;
      return x + (t >= 0 ? t / 128 : -((-t + 127) / 128));  // floor division
    };
    switch (k) {
      case 2:
        r = mix(sc);
        break;
      case 3:
        r = p + dc - p * dc / 256;
        break;
      case 4:
        r = mix(sc * dc / 256);
        break;
      case 5: {
        if (c == 3) dc = 0;
        r = mix(std::abs(sc - dc));
        break;
      }
      case 6:
        r = mix(std::max(sc, dc));
        break;
      case 7:
        r = mix(std::min(sc, dc));
        break;
      case 8:
        r = p + dc;
        break;
      case 9:
        r = dc - p;
        break;
    }
    out |= static_cast<uint32_t>(std::clamp(r, 0, 255)) << (8 * c);
  }
  return out;
}

uint32_t Stage(uint32_t s, uint32_t mulColour, int opacity, uint32_t addColour) {
  const uint32_t mul = (mulColour & 0xFFFFFF) | static_cast<uint32_t>(opacity & 255) << 24;
  const uint32_t add = addColour & 0xFFFFFF;
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    int v = C(s, c);
    if (mul != 0xFFFFFFFFu) v = v * C(mul, c) / 256;
    if (add != 0) v = std::min(v + C(add, c), 255);
    out |= static_cast<uint32_t>(v) << (8 * c);
  }
  return out;
}

class DrawTest : public testimg::LevelTest {};

// Every mode with and without colours at the listed opacities: one row of
// assorted source pixels (alpha 0, 1, 128, 254, 255) over assorted
// destination pixels (channels 0 and 255 among them).
TEST_P(DrawTest, EveryModeFollowsTheTable) {
  const Pixels srcRow = {0x00FFFFFFu, 0x01102030u, 0x80C86400u, 0xFEFF8000u, 0xFF204060u, 0xFFFFFFFFu,
                         0x00000000u, 0x7F00FF7Fu, 0xFF000000u, 0x40FFFFFFu, 0xC0808080u};
  const Pixels dst = {0xFF00C8FFu, 0x00000000u, 0xFFFFFFFFu, 0x80402010u, 0xFF000000u, 0x00FFFFFFu,
                      0xFF808080u, 0xFF10F0A0u, 0x7FFFFFFFu, 0xFF123456u, 0x01020304u};
  const Pixels* src = &srcRow;
  const int n = static_cast<int>(srcRow.size());
  Pixels opaqueSrc = srcRow;
  for (auto& p : opaqueSrc) p |= 0xFF000000u;
  struct Colours {
    uint32_t mul, add;
  };
  const Colours colours[] = {{0xFFFFFF, 0}, {0x80C0FF, 0}, {0xFFFFFF, 0x102030}, {0x40FF80, 0xFF0001}};
  for (const Pixels* source : {src, const_cast<const Pixels*>(&opaqueSrc)}) {
    auto s = MakeImage(n, 1, *source);
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 127, 130, 137})
      for (int opacity : {0, 1, 128, 254, 255})
        for (const Colours& col : colours) {
          auto d = MakeImage(n, 1, dst);
          s->Draw(d.get(), col.add, 0, 0, 0, 0, static_cast<float>(n), 1, col.mul, opacity,
                  static_cast<TBlendMode>(mode), 0, kARGBAllRows);
          const bool verbatim = col.mul == 0xFFFFFF && col.add == 0 && opacity == 255 &&
                                (mode == 1 || (mode == 2 && !s->IsTransparent()));
          Pixels want = dst;
          if (opacity >= 1)
            for (int i = 0; i < n; ++i) {
              if (verbatim) {
                want[i] = (*source)[i];
              } else if (((*source)[i] >> 24) != 0) {
                want[i] = Expected(mode, Stage((*source)[i], col.mul, opacity, col.add), dst[i]);
              }
            }
          ASSERT_EQ(Read(*d), want) << "mode " << mode << " opacity " << opacity << " mul " << std::hex << col.mul
                                    << " add " << col.add << (source == src ? " transparent" : " opaque");
        }
  }
}

TEST_P(DrawTest, TableConsequencesHoldExactly) {
  // Alpha 128 over an opaque destination: f = 63.
  auto s = Uniform(1, 1, 0x80C86400u);
  auto d = Uniform(1, 1, 0xFF00C8FFu);
  s->Draw(d.get(), 0, 0, 0, 0, 0, 1, 1, 0xFFFFFF, 255, TBlendMode{2}, 0, kARGBAllRows);
  EXPECT_EQ(Read(*d)[0], 0xBE65957Du);

  // Opacity 255 with a multiply colour other than white turns alpha 255 into 254.
  s = Uniform(1, 1, 0xFFFFFFFFu);
  d = Uniform(1, 1, 0xFF000000u);
  s->Draw(d.get(), 0, 0, 0, 0, 0, 1, 1, 0xFFFFFE, 255, TBlendMode{1}, 0, kARGBAllRows);
  EXPECT_EQ(Read(*d)[0], 0xFEFEFEFDu);

  // Mode 9 with an opaque source darkens by the source value ((s x 255) >> 8).
  s = Uniform(1, 1, 0xFF102040u);
  d = Uniform(1, 1, 0xFF808080u);
  s->Draw(d.get(), 0, 0, 0, 0, 0, 1, 1, 0xFFFFFF, 255, TBlendMode{9}, 0, kARGBAllRows);
  EXPECT_EQ(Read(*d)[0], 0x01716141u);

  // Mode 5 ignores the destination's alpha: alpha = a + ((0 - a) x f) >> 7.
  for (uint32_t dstAlpha : {0x00u, 0x80u, 0xFFu}) {
    s = Uniform(1, 1, 0x80FF0000u);
    d = Uniform(1, 1, (dstAlpha << 24) | 0x00FF00FFu);
    s->Draw(d.get(), 0, 0, 0, 0, 0, 1, 1, 0xFFFFFF, 255, TBlendMode{5}, 0, kARGBAllRows);
    EXPECT_EQ(Read(*d)[0] >> 24, 128u + ((-128 * 63) >> 7)) << dstAlpha;
  }

  // Mode 0 at opacity 128 writes the source with its alpha halved, unmixed
  // (the multiply stage also takes each colour channel times 255 / 256).
  s = Uniform(1, 1, 0xFF336699u);
  d = Uniform(1, 1, 0xFFFFFFFFu);
  s->Draw(d.get(), 0, 0, 0, 0, 0, 1, 1, 0xFFFFFF, 128, TBlendMode{0}, 0, kARGBAllRows);
  EXPECT_EQ(Read(*d)[0], 0x7F326598u);
}

TEST_P(DrawTest, OpaqueAlphaDrawEqualsVerbatimCopy) {
  auto s = MakeImage(10, 10, testimg::RandomPixels(100, 3));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) s->ScanLine(y)[x] |= 0xFF000000u;
  s->UpdateTransparent();
  auto d = Uniform(12, 12, 0x11223344u);
  s->Draw(d.get(), 0, 1, 1, 0, 0, 10, 10, 0xFFFFFF, 255, TBlendMode{2}, 0, kARGBAllRows);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(d->ScanLine(y + 1)[x + 1], s->ScanLine(y)[x]);
  EXPECT_EQ(d->ScanLine(0)[0], 0x11223344u);
  EXPECT_EQ(d->ScanLine(11)[11], 0x11223344u);
}

// A source pixel of alpha 0 is skipped on its own, whatever its neighbour,
// for every width (even and odd) and mode.
TEST_P(DrawTest, AlphaZeroSourcePixelsAreSkippedOneByOne) {
  for (int w : {1, 2, 3, 4, 7, 8, 9, 17}) {
    Pixels src(w);
    for (int i = 0; i < w; ++i) src[i] = (i % 2 == 0) ? 0x00FFFFFFu : 0xFF000000u;
    auto s = MakeImage(w, 1, src);
    for (int mode : {0, 2, 4, 9, 130}) {
      auto d = Uniform(w, 1, 0xFF808080u);
      s->Draw(d.get(), 0, 0, 0, 0, 0, static_cast<float>(w), 1, 0xFFFFFF, 255, static_cast<TBlendMode>(mode), 0,
              kARGBAllRows);
      const Pixels got = Read(*d);
      for (int i = 0; i < w; i += 2) ASSERT_EQ(got[i], 0xFF808080u) << "width " << w << " mode " << mode;
      for (int i = 1; i < w; i += 2) ASSERT_EQ(got[i], Expected(mode, 0xFF000000u, 0xFF808080u));
    }
  }
}

TEST_P(DrawTest, Mode130IsNeverTurnedIntoACopy) {
  // The flag says opaque but a pixel has alpha 0: mode 2 copies it verbatim,
  // mode 130 skips it.
  auto s = MakeImage(2, 1, {0x00123456u, 0xFF654321u});
  s->Transparent = false;
  auto d2 = Uniform(2, 1, 0xFFFFFFFFu), d130 = Uniform(2, 1, 0xFFFFFFFFu);
  s->Draw(d2.get(), 0, 0, 0, 0, 0, 2, 1, 0xFFFFFF, 255, TBlendMode{2}, 0, kARGBAllRows);
  s->Draw(d130.get(), 0, 0, 0, 0, 0, 2, 1, 0xFFFFFF, 255, TBlendMode{130}, 0, kARGBAllRows);
  EXPECT_EQ(Read(*d2), (Pixels{0x00123456u, 0xFF654321u}));
  EXPECT_EQ(Read(*d130), (Pixels{0xFFFFFFFFu, 0xFF654321u}));
}

TEST_P(DrawTest, ClippingAndClipRows) {
  auto s = Uniform(4, 4, 0xFF0000FFu);
  auto d = Uniform(6, 6, 0u);
  // Half off the top-left corner, with float coordinates rounded half away.
  s->Draw(d.get(), 0, -2.5f, -1.4f, 0, 0, 4, 4, 0xFFFFFF, 255, TBlendMode{1}, 0, kARGBAllRows);
  Pixels got = Read(*d);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(got[y * 6 + x], (x < 1 && y < 3) ? 0xFF0000FFu : 0u) << x << "," << y;

  // Clip rows [2, 4): rows 2 and 3 only.
  d = Uniform(6, 6, 0u);
  s->Draw(d.get(), 0, 1, 1, 0, 0, 4, 4, 0xFFFFFF, 255, TBlendMode{2}, 2, 4);
  got = Read(*d);
  for (int y = 0; y < 6; ++y) EXPECT_EQ(got[y * 6 + 2], (y == 2 || y == 3) ? 0xFF0000FFu : 0u) << y;

  // Opacity 0 draws nothing.
  d = Uniform(6, 6, 0u);
  s->Draw(d.get(), 0, 0, 0, 0, 0, 4, 4, 0xFFFFFF, 0, TBlendMode{1}, 0, kARGBAllRows);
  EXPECT_EQ(Read(*d), Read(*Uniform(6, 6, 0u)));
}

TEST_P(DrawTest, AlternateLineWritesOneFieldOfTheDestination) {
  auto s = Uniform(3, 10, 0xFFFFFFFFu);
  for (int parity : {0, 1}) {
    auto d = Uniform(3, 24, 0u);
    TARGBAlternateLineScope on(true);
    GARGBFieldParity = parity;
    s->Draw(d.get(), 0, 0, 10, 0, 0, 3, 10, 0x808080, 200, TBlendMode{2}, 0, kARGBAllRows);
    for (int y = 0; y < 24; ++y) {
      const bool written = y >= 10 && y < 20 && (y & 1) == parity;
      EXPECT_EQ(d->ScanLine(y)[1] != 0, written) << "parity " << parity << " row " << y;
    }
  }
  GARGBFieldParity = 0;
  EXPECT_EQ(GARGBAlternateLine, 0);
}

TEST_P(DrawTest, DrawingOntoItselfReadsTheOriginalPixels) {
  Pixels px(16);
  for (int i = 0; i < 16; ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i);
  // Shifted right, and down (where a row-by-row copy would read rows it has
  // already written).
  for (auto [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
    auto img = MakeImage(4, 4, px);
    img->DrawSimple(img.get(), dx, dy, 0, 0, 4, 4);
    const Pixels got = Read(*img);
    for (int y = dy; y < 4; ++y)
      for (int x = dx; x < 4; ++x) EXPECT_EQ(got[y * 4 + x], px[(y - dy) * 4 + x - dx]) << dx << "," << dy;
  }
  // The same for a transition blend.
  auto img = MakeImage(4, 4, px);
  img->AverageTo(img.get(), 0, 1, 0, 0, 4, 4);
  const Pixels got = Read(*img);
  for (int i = 4; i < 16; ++i) {
    const uint32_t a = px[i - 4], b = px[i];
    EXPECT_EQ(got[i], ((a >> 1) & 0x7F7F7F7Fu) + ((b >> 1) & 0x7F7F7F7Fu)) << i;
  }
}

TEST_P(DrawTest, FillsFollowTheirModes) {
  auto img = Uniform(3, 2, 0xFF204060u);
  img->FillRectMode(0x00FFFFFFu, TBlendMode{2}, 0, 0, 3, 2, 0, kARGBAllRows);  // alpha 0, mode 2: nothing
  EXPECT_EQ(Read(*img), Read(*Uniform(3, 2, 0xFF204060u)));
  img->FillRectMode(0x00FFFFFFu, TBlendMode{1}, 0, 0, 3, 2, 0, kARGBAllRows);  // mode 1 writes it
  EXPECT_EQ(Read(*img), Read(*Uniform(3, 2, 0x00FFFFFFu)));

  img = Uniform(3, 2, 0xFF204060u);
  img->FillRectMode(0x80FFFFFFu, TBlendMode{8}, 0.6f, 0, 3, 1, 0, kARGBAllRows);  // x1 rounds to 1
  const uint32_t added = Expected(8, 0x80FFFFFFu, 0xFF204060u);
  EXPECT_EQ(Read(*img), (Pixels{0xFF204060u, added, added, 0xFF204060u, 0xFF204060u, 0xFF204060u}));

  img = Uniform(2, 2, 0xFF000000u);
  img->FillRectColoured(0x00010203u, 0x00FF1010u, 0, 0, 2, 2, 255, TBlendMode{2}, 0, kARGBAllRows);
  EXPECT_EQ(Read(*img), Read(*Uniform(2, 2, 0xFFFF1213u)));
}

// "The whole image" is every row: tall images and full screens are covered.
TEST_P(DrawTest, WholeImageOperationsCoverEveryRow) {
  auto img = Uniform(2, 1200, 0u);
  img->FillRect(0, 0, 2, 1200, 0xFFABCDEFu);
  EXPECT_EQ(img->ScanLine(1199)[1], 0xFFABCDEFu);
  auto copy = Uniform(2, 1200, 0u);
  img->DrawSimple(copy.get(), 0, 0, 0, 0, 2, 1200);
  EXPECT_EQ(copy->ScanLine(1100)[0], 0xFFABCDEFu);
}

VNRUN_INSTANTIATE_LEVELS(DrawTest);

}  // namespace
}  // namespace vnrun
