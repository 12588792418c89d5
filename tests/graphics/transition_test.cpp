// Transition blends, alpha operations and the conversion into display
// surfaces, at every SIMD level the processor has.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/argb8888.h"
#include "graphics/dddd7.h"
#include "graphics/surface_convert.h"
#include "image_fixture.h"
#include "platform/headless/headless_display.h"

namespace vnrun {
namespace {

using testimg::MakeImage;
using testimg::Pixels;
using testimg::Read;
using testimg::Uniform;

// C reads byte c of a pixel, 0 being the lowest; Mix moves each channel of x towards y by f/128
// with an arithmetic shift, so 0x10 towards 0x30 at f = 64 gives 0x10 + (32 * 64 >> 7) = 0x20, and
// f = 127 stops just short of y.
int C(uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 255); }
uint32_t Mix(uint32_t x, uint32_t y, int f) {
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) out |= static_cast<uint32_t>(C(x, c) + (((C(y, c) - C(x, c)) * f) >> 7)) << (8 * c);
  return out;
}

// The fixture runs every test once per SIMD level, as instantiated at the end of the file.
class TransitionTest : public testimg::LevelTest {};

// Ratio 255 leaves self unchanged in dst, and ratio 0 moves each pixel 127/128 of the way to
// other; five columns leave an odd one at the end.
TEST_P(TransitionTest, CrossfadeEnds) {
  const Pixels a = testimg::RandomPixels(15, 1), b = testimg::RandomPixels(15, 2);
  auto self = MakeImage(5, 3, a), other = MakeImage(5, 3, b);
  auto dst = Uniform(5, 3, 0u);
  self->CrossfadeTo(dst.get(), other.get(), 0, 0, 0, 0, 5, 3, 255);
  EXPECT_EQ(Read(*dst), a);
  self->CrossfadeTo(dst.get(), other.get(), 0, 0, 0, 0, 5, 3, 0);
  const Pixels got = Read(*dst);
  for (int i = 0; i < 15; ++i) ASSERT_EQ(got[i], Mix(a[i], b[i], 127)) << i;  // odd last column included
}

TEST_P(TransitionTest, RuleDissolveFollowsTheRuleAlpha) {
  // Vagueness 0 at t = 128: offset 0, f = rule >> 1.
  Pixels a(9), b(9, 0xFF0000FFu);
  // The rule alpha, i * 31, runs 0 to 248 across the row, so f = rule >> 1 runs 0 to 124.
  for (int i = 0; i < 9; ++i) a[i] = (static_cast<uint32_t>(i * 31) << 24) | 0x00FF0000u;
  auto self = MakeImage(9, 1, a), other = MakeImage(9, 1, b);
  auto dst = Uniform(9, 1, 0u);
  self->RuleDissolveTo(dst.get(), other.get(), 0, 0, 0, 0, 9, 1, 128, 0);
  Pixels got = Read(*dst);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], Mix(a[i], b[i], (i * 31) >> 1)) << i;

  // At t = 255 every pixel is self; t = 0 does nothing; vagueness out of
  // range counts as 3.
  self->RuleDissolveTo(dst.get(), other.get(), 0, 0, 0, 0, 9, 1, 255, 0);
  EXPECT_EQ(Read(*dst), a);
  self->RuleDissolveTo(dst.get(), other.get(), 0, 0, 0, 0, 9, 1, 0, 0);
  EXPECT_EQ(Read(*dst), a);
  auto d3 = Uniform(9, 1, 0u), d40 = Uniform(9, 1, 0u);
  self->RuleDissolveTo(d3.get(), other.get(), 0, 0, 0, 0, 9, 1, 100, 3);
  self->RuleDissolveTo(d40.get(), other.get(), 0, 0, 0, 0, 9, 1, 100, 40);
  EXPECT_EQ(Read(*d3), Read(*d40));
}

TEST_P(TransitionTest, DrawRuleEndsAndHardEdge) {
  // Alphas 0, 1, 0x80, 0xFF and 0 cover both ends and the middle; at t = 255 every pixel is copied
  // whatever its alpha.
  const Pixels src = {0x00102030u, 0x01405060u, 0x80708090u, 0xFFA0B0C0u, 0x00D0E0F0u};
  auto self = MakeImage(5, 1, src);
  auto dst = Uniform(5, 1, 0xFF000000u);
  self->DrawRule(dst.get(), 0, 0, 0, 0, 5, 1, 0, 0xFFFFFF, 255, 0, TBlendMode{2}, 0, kARGBAllRows);
  EXPECT_EQ(Read(*dst), src);

  // t = 1, vagueness 7: alpha-0 pixels move halfway (f = 64); the others
  // keep the destination to within 1/128 (f = 127).
  dst = Uniform(5, 1, 0xFF000000u);
  self->DrawRule(dst.get(), 0, 0, 0, 0, 5, 1, 0, 0xFFFFFF, 1, 7, TBlendMode{2}, 0, kARGBAllRows);
  const Pixels got = Read(*dst);
  // Mix takes src as x, so f is the pull towards the destination; pixel 0 at f = 64 gives alpha 0
  // + (255 * 64 >> 7) = 0x7F and blue 0x30 - 24 = 0x18, that is 0x7F081018.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], Mix(src[i], 0xFF000000u, (src[i] >> 24) == 0 ? 64 : 127)) << i;

  // Rows outside [clipTop, clipBottom) stay.
  auto tall = Uniform(2, 4, 0xFF000000u);
  auto img = Uniform(2, 4, 0xFFFFFFFFu);
  // With clip rows 1 to 3, rows 1 and 2 turn white and rows 0 and 3 stay black.
  img->DrawRule(tall.get(), 0, 0, 0, 0, 2, 4, 0, 0xFFFFFF, 255, 0, TBlendMode{2}, 1, 3);
  EXPECT_EQ(Read(*tall), (Pixels{0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                 0xFF000000u, 0xFF000000u}));
}

TEST_P(TransitionTest, ColourBlendAndAverage) {
  auto self = MakeImage(3, 1, {0xFF102030u, 0x00FFFFFFu, 0x80000000u});
  auto b = Uniform(3, 1, 0u);
  self->ColourBlendTo(b.get(), 0, 0, 3, 1, 0xFF336699u, TBlendMode{2});  // opaque alpha: a fill
  EXPECT_EQ(Read(*b), Read(*Uniform(3, 1, 0xFF336699u)));
  self->ColourBlendTo(b.get(), 0, 0, 3, 1, 0x80FFFFFFu, TBlendMode{8});  // d comes from self
  EXPECT_EQ(Read(*b)[0], 0xFF8F9FAFu);
  // Self and B may be one image.
  self->ColourBlendTo(self.get(), 0, 0, 3, 1, 0x00000000u, TBlendMode{1});
  EXPECT_EQ(Read(*self), Read(*Uniform(3, 1, 0u)));

  auto s = MakeImage(3, 1, {0xFFFFFFFFu, 0x01010101u, 0x80402010u});
  auto d = MakeImage(3, 1, {0xFFFFFFFFu, 0x03030303u, 0x00000000u});
  // Each channel becomes (s >> 1) + (d >> 1), dropping both low bits: 0xFF and 0xFF give 0x7F +
  // 0x7F = 0xFE, and 0x80 and 0x00 give 0x40.
  s->AverageTo(d.get(), 0, 0, 0, 0, 3, 1);
  EXPECT_EQ(Read(*d), (Pixels{0xFEFEFEFEu, 0x01010101u, 0x40201008u}));
}

TEST_P(TransitionTest, AlphaOperations) {
  // The Transparent flag follows the alpha bytes: it stays set while any pixel is below 255.
  auto img = Uniform(3, 2, 0x00112233u);
  img->SetAlphaRect(0, 0, 3, 1, 300);  // clamped to 255, all three columns
  EXPECT_EQ(Read(*img), (Pixels{0xFF112233u, 0xFF112233u, 0xFF112233u, 0x00112233u, 0x00112233u, 0x00112233u}));
  EXPECT_TRUE(img->Transparent);
  img->SetAlphaRect(0, 0, 3, 2, 255);
  EXPECT_FALSE(img->Transparent);
  // The corners come reversed in x and are swapped to columns 1 to 2, exclusive of the right edge;
  // with rows 1 to 2 that is pixel (1, 1), index 4.
  img->SetAlphaRect(2, 1, 1, 2, -5);  // ordered, alpha 0
  EXPECT_EQ(Read(*img)[4], 0x00112233u);
  EXPECT_TRUE(img->Transparent);

  auto rule = MakeImage(2, 1, {0x000000ABu, 0xFFFFFF01u});
  auto big = Uniform(3, 2, 0xFF445566u);
  // The low byte of each rule pixel becomes the alpha of the matching pixel; pixels outside the 2
  // x 1 rule keep their alpha.
  big->CopyBlueToAlpha(rule.get());
  EXPECT_EQ(Read(*big), (Pixels{0xAB445566u, 0x01445566u, 0xFF445566u, 0xFF445566u, 0xFF445566u, 0xFF445566u}));
}

// One target pixel format, with the bytes expected in memory for white and for mid grey.
struct SurfaceCase {
  int bitCount;
  uint32_t gMask;
  std::vector<uint8_t> white, grey;  // bytes of 0xFFFFFFFF and 0x80808080
};

TEST_P(TransitionTest, SurfaceConversionByFormat) {
  // The two 16-bit cases differ only in the green mask, six bits against five; expected words are
  // stored low byte first, so 0x8410 is 0x10, 0x84.
  const SurfaceCase cases[] = {
      {32, 0xFF00, {0xFF, 0xFF, 0xFF, 0xFF}, {0x80, 0x80, 0x80, 0xFF}},
      {24, 0xFF00, {0xFF, 0xFF, 0xFF}, {0x80, 0x80, 0x80}},
      {16, 0x07E0, {0xFF, 0xFF}, {0x10, 0x84}},  // 0x8410
      {16, 0x03E0, {0xFF, 0x7F}, {0x10, 0x42}},  // 0x4210
  };
  // The first pixel has alpha 0 yet must come out white, so output alpha is forced; only the first
  // two image pixels are copied.
  auto img = MakeImage(3, 1, {0x00FFFFFFu, 0x80808080u, 0x12345678u});
  for (const SurfaceCase& c : cases) {
    const int bpp = c.bitCount / 8;
    // 0xEE fills the surface so any byte written outside the rectangle shows.
    std::vector<uint8_t> mem(3 * bpp * 2, 0xEE);
    TSurfaceDesc desc;
    desc.Width = 3;
    desc.Height = 2;
    desc.Pitch = 3 * bpp;
    desc.Bits = mem.data();
    desc.Format.BitCount = c.bitCount;
    desc.Format.GMask = c.gMask;
    EXPECT_TRUE(ARGBConvertSurfaceRows(img.get(), desc, 1, 1, 0, 0, 2, 1));
    // Row 0 untouched, (0, 1) untouched, (1, 1) white, (2, 1) grey.
    EXPECT_EQ(std::vector<uint8_t>(mem.begin(), mem.begin() + 3 * bpp + bpp), std::vector<uint8_t>(4 * bpp, 0xEE))
        << c.bitCount;
    EXPECT_EQ(std::vector<uint8_t>(mem.begin() + 4 * bpp, mem.begin() + 5 * bpp), c.white) << c.bitCount;
    EXPECT_EQ(std::vector<uint8_t>(mem.begin() + 5 * bpp, mem.end()), c.grey) << c.bitCount;
  }
  // Unknown depth: nothing, still true.
  std::vector<uint8_t> mem(8, 0xEE);
  TSurfaceDesc desc;
  desc.Width = 2;
  desc.Height = 1;
  desc.Pitch = 8;
  desc.Bits = mem.data();
  desc.Format.BitCount = 8;
  // An 8-bit surface is not converted, yet the call still reports success.
  EXPECT_TRUE(ARGBConvertSurfaceRows(img.get(), desc, 0, 0, 0, 0, 2, 1));
  EXPECT_EQ(mem, std::vector<uint8_t>(8, 0xEE));
}

TEST_P(TransitionTest, SurfaceConversionOddWidthClipAndAlternateLines) {
  // A 1919-pixel-wide row converts whole; rows follow the field parity of
  // the surface row; the rectangle is clipped to the surface.
  const int w = 1919, h = 4;
  auto img = Uniform(w, h, 0x00102030u);
  std::vector<uint32_t> mem(static_cast<size_t>(w) * h, 0);
  TSurfaceDesc desc;
  desc.Width = w;
  desc.Height = h;
  desc.Pitch = w * 4;
  desc.Bits = reinterpret_cast<uint8_t*>(mem.data());
  {
    // With alternate lines on and parity 1, only odd surface rows are written: row 0 lies outside
    // the rectangle and row 2 is skipped.
    TARGBAlternateLineScope on(true);
    GARGBFieldParity = 1;
    ARGBConvertSurfaceRows(img.get(), desc, 0, 1, 0, 0, w, h);  // rows 1..3 of the surface
  }
  // The parity is a global, so it is reset before other tests run.
  GARGBFieldParity = 0;
  for (int y = 0; y < h; ++y) {
    const uint32_t want = (y == 1 || y == 3) ? 0xFF102030u : 0u;
    EXPECT_EQ(mem[static_cast<size_t>(y) * w], want) << y;
    EXPECT_EQ(mem[static_cast<size_t>(y) * w + w - 1], want) << y;
  }
}

// CopyToSurface fails on a null display, on one without a back buffer and on a failed lock; on
// success it releases the lock and writes opaque pixels at (3, 2).
TEST_P(TransitionTest, CopyToSurfaceLocksConvertsAndUnlocks) {
  THeadlessDisplay platform;
  TDDDD7 display(platform);
  auto img = MakeImage(2, 1, {0x00102030u, 0x80405060u});
  EXPECT_FALSE(img->CopyToSurface(nullptr, 0, 0, 0, 0, 2, 1));
  EXPECT_FALSE(img->CopyToSurface(&display, 0, 0, 0, 0, 2, 1));  // no back buffer yet
  display.InitWindowed(640, 480);
  ASSERT_NE(display.BackBuffer(), nullptr);
  ASSERT_EQ(platform.CurrentSetup().Format.BitCount, 32);
  ASSERT_TRUE(img->CopyToSurface(&display, 3, 2, 0, 0, 2, 1));
  EXPECT_FALSE(platform.IsLocked());
  const uint8_t* row = platform.BackBuffer().data() + 2 * platform.Pitch() + 3 * 4;
  uint32_t got[2];
  std::memcpy(got, row, 8);
  EXPECT_EQ(got[0], 0xFF102030u);
  EXPECT_EQ(got[1], 0xFF405060u);
  platform.FailNextLocks(1);
  EXPECT_FALSE(img->CopyToSurface(&display, 0, 0, 0, 0, 2, 1));
}

// BitBltTo writes every row although alternate lines are on, and leaves the scope's flag set.
TEST_P(TransitionTest, BitBltCopiesEveryRowWhateverTheField) {
  auto img = MakeImage(2, 2, {0x00000001u, 0x00000002u, 0x00000003u, 0x00000004u});
  std::vector<uint32_t> mem(4, 0);
  TSurfaceDesc desc;
  desc.Width = 2;
  desc.Height = 2;
  desc.Pitch = 8;
  desc.Bits = reinterpret_cast<uint8_t*>(mem.data());
  TARGBAlternateLineScope on(true);
  img->BitBltTo(desc, 0, 0, 0, 0, 2, 2);
  EXPECT_EQ(mem, (std::vector<uint32_t>{0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u}));
  EXPECT_EQ(GARGBAlternateLine, 1);
}

VNRUN_INSTANTIATE_LEVELS(TransitionTest);

}  // namespace
}  // namespace vnrun
