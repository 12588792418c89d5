#include <gtest/gtest.h>

#include <random>

#include "font_fixture.h"
#include "foundation/sjis_utf8.h"
#include "graphics/argb8888.h"
#include "graphics/font_faces.h"
#include "graphics/font_slot_setup.h"
#include "graphics/font_slots.h"
#include "graphics/glyph_blend.h"
#include "graphics/system_font.h"
#include "graphics/system_font_cache.h"
#include "graphics/system_glyph.h"
#include "image_fixture.h"

using namespace vnrun;

namespace {

const std::string kGothic = UTF8ToSJIS("ＭＳ ゴシック");
const uint32_t kA = 0x82A0;  // "あ"

class SystemFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testfont::PinFonts());
    font_.SetFaceName(kGothic);
    font_.Cache = &cache_;
  }
  void TearDown() override { StopFontConfig(); }

  TSystemFontCache cache_;
  TSystemFont font_;
};

}  // namespace

TEST_F(SystemFontTest, SpacesAdvanceButDrawNothing) {
  for (const char* text : {" ", "\x81\x40"}) {
    auto img = testimg::Uniform(32, 32, 0x00000000);
    TARGB8888Font slot;
    slot.SetSystemFont(kGothic, 0, 2, false);
    slot.SystemFont()->Cache = &cache_;
    slot.DrawText(*img, 0, 0, text, 24, 24, 0xFFFFFFFF, false);
    for (uint32_t p : testimg::Read(*img)) ASSERT_EQ(p, 0u) << text;
    int w = 0, h = 0;
    slot.TextExtent(text, 24, 24, false, w, h);
    EXPECT_EQ(w, text[0] == ' ' ? 12 : 24);  // half and full width of the monospaced face
    EXPECT_EQ(h, 24);
  }
  EXPECT_EQ(cache_.RenderCount(), 0u);
}

// At factor 1 every coverage is 0 or 255: onto transparent pixels the colour
// lands with alpha 255 x a >> 8 and channels 255 x c >> 8, nothing else.
TEST_F(SystemFontTest, FactorOneWritesOneColour) {
  font_.AAFactor = 1;
  auto img = testimg::Uniform(32, 32, 0x00000000);
  font_.DrawChar(*img, 4, 4, kA, 24, 24, 0xFF336699, false);
  int inked = 0;
  for (uint32_t p : testimg::Read(*img)) {
    if (p == 0) continue;
    ++inked;
    ASSERT_EQ(p, 0xFE326598u);
  }
  EXPECT_GT(inked, 40);
}

// A shadow layer (flag 1) takes its colour from the style colour and only its
// alpha from the text colour; pixels only the shadow reaches keep that colour.
TEST_F(SystemFontTest, ShadowOnlyPixelsCarryTheStyleColour) {
  font_.Layers = StyleFontLayers(2, 0x0000FF);  // shadow in blue under white text
  auto img = testimg::Uniform(40, 40, 0x00000000);
  font_.DrawChar(*img, 4, 4, kA, 24, 24, 0xFFFFFFFF, false);
  const TSystemGlyph& glyph = cache_.GetGlyph(kGothic, 0, kA, 24, 24, 4, 0);
  // The bottom-right ink pixel's shadow lies 2 pixels further, outside the text.
  int shadowOnly = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const int gx = x - 4, gy = y - 4;
      const bool text = gx >= 0 && gy >= 0 && gx < 24 && gy < 24 && glyph.Coverage[gy * 24 + gx] != 0;
      const uint32_t p = img->ScanLine(y)[x];
      if (text || p == 0) continue;
      ++shadowOnly;
      // alpha c x 0x66 >> 8, blue 255 x 255 >> 8, red and green 0
      ASSERT_EQ(p & 0x00FFFFFFu, 0x0000FEu) << x << "," << y;
      ASSERT_LE(p >> 24, 0x66u);
    }
  EXPECT_GT(shadowOnly, 10);
}

TEST_F(SystemFontTest, ClearColoursAndEmptyTargetsDrawNothing) {
  auto img = testimg::Uniform(32, 32, 0xFF000000);
  font_.DrawChar(*img, 0, 0, kA, 24, 24, 0x00FFFFFF, false);
  for (uint32_t p : testimg::Read(*img)) ASSERT_EQ(p, 0xFF000000u);
  EXPECT_EQ(cache_.RenderCount(), 0u);  // a layer without alpha is never rendered
  TARGB8888 empty(false);
  font_.DrawChar(empty, 0, 0, kA, 24, 24, 0xFFFFFFFF, false);
  font_.DrawChar(*img, -100000, 5, kA, 24, 24, 0xFFFFFFFF, false);  // wholly clipped
  for (uint32_t p : testimg::Read(*img)) ASSERT_EQ(p, 0xFF000000u);
}

TEST_F(SystemFontTest, CacheReplacesTheOldestAfterCapacityDistinctGlyphs) {
  // 257 distinct keys: sizes 8..264 of one character.
  for (int i = 0; i < 257; ++i) cache_.GetGlyph(kGothic, 0, 'A', 8 + i, 8, 1, 0);
  EXPECT_EQ(cache_.RenderCount(), 257u);
  EXPECT_EQ(cache_.Find(kGothic, 0, 'A', 8, 8, 1, 0), -1);  // the first stored went
  EXPECT_EQ(cache_.Find(kGothic, 0, 'A', 8 + 256, 8, 1, 0), 0);
  EXPECT_EQ(cache_.Find(kGothic, 0, 'A', 9, 8, 1, 0), 1);
  // Hits (through the ring or the search) render nothing, whatever their use.
  cache_.GetGlyph(kGothic, 0, 'A', 9, 8, 1, 0);
  cache_.GetGlyph(kGothic, 0, 'A', 100, 8, 1, 0);
  cache_.GetGlyph(kGothic, 0, 'A', 9, 8, 1, 0);
  EXPECT_EQ(cache_.RenderCount(), 257u);
  // The next miss replaces entry 1 although it was just used: oldest stored first.
  cache_.GetGlyph(kGothic, 0, 'B', 8, 8, 1, 0);
  EXPECT_EQ(cache_.Find(kGothic, 0, 'A', 9, 8, 1, 0), -1);
  EXPECT_EQ(cache_.Find(kGothic, 0, 'B', 8, 8, 1, 0), 1);
}

// Every field of the key tells glyphs apart, the whole face name included:
// two faces that share their first 30 characters must not share glyphs.
TEST_F(SystemFontTest, CacheKeysCompareAsAWhole) {
  const std::string longA = std::string(30, 'x') + "A";
  const std::string longB = std::string(30, 'x') + "B";
  const struct {
    std::string face;
    uint8_t style;
    uint32_t code;
    int w, h, aa, weight;
  } keys[] = {{longA, 0, kA, 24, 24, 2, 0}, {longB, 0, kA, 24, 24, 2, 0},  {longA, 1, kA, 24, 24, 2, 0},
              {longA, 2, kA, 24, 24, 2, 0}, {longA, 0, 'A', 24, 24, 2, 0}, {longA, 0, kA, 23, 24, 2, 0},
              {longA, 0, kA, 24, 23, 2, 0}, {longA, 0, kA, 24, 24, 4, 0},  {longA, 0, kA, 24, 24, 2, 300}};
  for (const auto& k : keys) cache_.GetGlyph(k.face, k.style, k.code, k.w, k.h, k.aa, k.weight);
  EXPECT_EQ(cache_.RenderCount(), std::size(keys));
  for (size_t i = 0; i < std::size(keys); ++i) {
    const auto& k = keys[i];
    EXPECT_EQ(cache_.Find(k.face, k.style, k.code, k.w, k.h, k.aa, k.weight), static_cast<int>(i));
  }
  // Style bits above 1 do not take part.
  cache_.GetGlyph(longA, 4, kA, 24, 24, 2, 0);
  EXPECT_EQ(cache_.RenderCount(), std::size(keys));
}

TEST(GlyphCoverage, FactorsAverageTheirBlocks) {
  // A 6 x 6 mask with a 3 x 3 corner inked and single pixels elsewhere.
  std::vector<uint8_t> mask(36, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) mask[y * 6 + x] = 255;
  mask[3 * 6 + 5] = 255;
  std::vector<uint8_t> out(4);
  ReduceCoverage(mask.data(), 3, 2, 2, out.data());
  EXPECT_EQ(out, (std::vector<uint8_t>{255, 0, 0, 255 / 9}));
  std::vector<uint8_t> out2(9);
  ReduceCoverage(mask.data(), 2, 3, 3, out2.data());
  EXPECT_EQ(out2, (std::vector<uint8_t>{255, 127, 0, 127, 63, 63, 0, 0, 0}));
  EXPECT_EQ(ClampAAFactor(20), 16);
  EXPECT_EQ(ClampAAFactor(0), 1);
  EXPECT_EQ(ClampAAFactor(-5), 1);
}

TEST_F(SystemFontTest, FactorTwentyRendersAsSixteen) {
  std::vector<uint8_t> work;
  TFontFace* face = ResolveFontFace(kGothic);
  ASSERT_NE(face, nullptr);
  const TSystemGlyph a = RenderSystemGlyph(face, kA, 16, 16, 20, 0, work);
  const TSystemGlyph b = RenderSystemGlyph(face, kA, 16, 16, 16, 0, work);
  const TSystemGlyph c = RenderSystemGlyph(face, kA, 16, 16, 2, 0, work);
  EXPECT_EQ(a.Coverage, b.Coverage);
  EXPECT_NE(a.Coverage, c.Coverage);
  // Bold is heavier.
  const TSystemGlyph bold = RenderSystemGlyph(face, kA, 16, 16, 2, 300, work);
  auto ink = [](const TSystemGlyph& g) {
    int sum = 0;
    for (uint8_t v : g.Coverage) sum += v;
    return sum;
  };
  EXPECT_GT(ink(bold), ink(c) * 11 / 10);
  // Huge requests stay bounded.
  const TSystemGlyph huge = RenderSystemGlyph(face, kA, 100000, 4, 16, 0, work);
  EXPECT_EQ(huge.Width, kMaxGlyphWorkSide);
  EXPECT_LE(work.size(), static_cast<size_t>(kMaxGlyphWorkSide) * kMaxGlyphWorkSide);
}

class GlyphBlendLevels : public testimg::LevelTest {};

TEST_P(GlyphBlendLevels, MatchesTheScalarRow) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    const int count = 1 + static_cast<int>(rng() % 40);
    std::vector<uint8_t> coverage(count);
    for (auto& c : coverage) c = (rng() % 3 == 0) ? 0 : static_cast<uint8_t>(rng());
    testimg::Pixels dst = testimg::RandomPixels(count, static_cast<unsigned>(rng()));
    for (auto& p : dst)
      if (rng() % 4 == 0) p &= 0x00FFFFFF;  // some transparent targets
    testimg::Pixels want = dst;
    const uint32_t colour = rng();
    GlyphBlendRowScalar(want.data(), coverage.data(), count, colour);
    GlyphBlendRow()(dst.data(), coverage.data(), count, colour);
    ASSERT_EQ(dst, want) << "round " << round;
  }
  // Blocks of rows with strides, as glyphs are drawn.
  testimg::Pixels block = testimg::RandomPixels(12 * 6, 3);
  std::vector<uint8_t> coverage(10 * 5);
  for (auto& c : coverage) c = static_cast<uint8_t>(rng());
  testimg::Pixels wantBlock = block;
  GlyphBlendBlockScalar(wantBlock.data() + 13, 12, coverage.data(), 10, 9, 5, 0xC0804020);
  GlyphBlendBlock()(block.data() + 13, 12, coverage.data(), 10, 9, 5, 0xC0804020);
  ASSERT_EQ(block, wantBlock);
  // The scalar rule itself on three pixels.
  testimg::Pixels px = {0x00000000, 0xFF000000, 0x80FFFFFF};
  const uint8_t cov[3] = {255, 128, 0};
  GlyphBlendRowScalar(px.data(), cov, 3, 0xFF8040FF);
  EXPECT_EQ(px, (testimg::Pixels{0xFE7F3FFE, 0xFF40207F, 0x80FFFFFF}));
}

INSTANTIATE_TEST_SUITE_P(Levels, GlyphBlendLevels,
                         ::testing::Values(TSimdLevel::Scalar, TSimdLevel::Sse2, TSimdLevel::Avx2));

// Glyphs cut by every edge of a small target, and runs of glyphs, come out
// the same at every SIMD level (the vector paths widen spans over the zero
// coverage beside the ink, never past the target).
TEST_F(SystemFontTest, ClippedGlyphsAgreeAcrossLevels) {
  font_.Layers = StyleFontLayers(2 | 8, 0x204080);
  auto draw = [&](TSimdLevel level) {
    TSimdLevelScope scope(level);
    auto img = testimg::Uniform(30, 26, 0xFF101010);
    img->FillRect(0, 0, 15, 26, 0x00000000);
    for (int x : {-20, -7, 0, 9, 17, 25})
      for (int y : {-15, -3, 6, 14, 22}) font_.DrawChar(*img, x, y, (x & 1) ? kA : 'W', 16, 16, 0xF0E0D0C0, false);
    return testimg::Read(*img);
  };
  const testimg::Pixels scalar = draw(TSimdLevel::Scalar);
  EXPECT_EQ(draw(TSimdLevel::Sse2), scalar);
  EXPECT_EQ(draw(TSimdLevel::Avx2), scalar);
}
