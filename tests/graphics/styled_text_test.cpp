// A styled line of Japanese text against a stored picture: two system-font
// slots with shadow and outline layers and a bitmap-font slot, over a
// transparent and an opaque background, under the pinned test fonts.
//
// VNRUN_UPDATE_FONT_IMAGES=1 rewrites the stored picture (check it by eye).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "foundation/sjis_utf8.h"
#include "graphics/argb8888.h"
#include "graphics/font_slot_setup.h"
#include "graphics/font_slots.h"
#include "graphics/system_font_cache.h"

using namespace vnrun;

namespace {

// Picture size in pixels; a stored PNG of any other size stops the test at the size checks, before
// pixels are compared.
constexpr int kWidth = 168, kHeight = 52;

// VNRUN_GRAPHICS_TEST_DATA is supplied at compile time as the data directory; both the update path
// and the check use this one file.
std::string ExpectedPath() { return std::string(VNRUN_GRAPHICS_TEST_DATA) + "/styled_line.png"; }

// Writes 0xAARRGGBB words as an 8-bit RGBA PNG; returns false if the file cannot be opened or
// libpng signals an error.
bool WritePng(const std::string& path, const std::vector<uint32_t>& argb, int w, int h) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so this branch frees the write structures and
  // closes the file before returning false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = argb[static_cast<size_t>(y) * w + x];
      // Unpacks each word into RGBA byte order: red from bits 16-23, green 8-15, blue 0-7, alpha
      // 24-31; 0xFF406080 becomes 40 60 80 FF.
      row[x * 4] = static_cast<uint8_t>(p >> 16);
      row[x * 4 + 1] = static_cast<uint8_t>(p >> 8);
      row[x * 4 + 2] = static_cast<uint8_t>(p);
      row[x * 4 + 3] = static_cast<uint8_t>(p >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

// The simplified libpng read converts any stored format to the one requested below, so older or
// differently saved pictures still load as ARGB words.
bool ReadPng(const std::string& path, std::vector<uint32_t>& argb, int& w, int& h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB words on little-endian
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  argb.assign(static_cast<size_t>(w) * h, 0);
  // A row stride of 0 makes libpng use packed rows of width x 4 bytes, matching the vector's
  // layout; a zero return means the read failed.
  return png_image_finish_read(&image, nullptr, argb.data(), 0, nullptr) != 0;
}

class StyledTextTest : public ::testing::Test {
 protected:
  // Fonts are pinned before any slot or cache is built, and the cache is emptied so glyphs left by
  // other tests cannot change the picture.
  void SetUp() override {
    ASSERT_TRUE(testfont::PinFonts());
    GSystemFontCache().Clear();
    CreateFontSlots();
  }
  void TearDown() override {
    FreeFontSlots();
    GSystemFontCache().Clear();
    StopFontConfig();
  }
};

// An 8 x 8 bitmap glyph set: 'A' a ring of full coverage with a half-covered
// centre, 'B' a diagonal ramp.
std::string BitmapSet() {
  // Cells are 8 x 8 on 128 x 128 sheets, so sheet row y starts at y x 128 and cell column c at x
  // offset c x 8.
  testfont::TOfSet set;
  set.cellWidth = 8;
  set.cellHeight = 8;
  set.sheetWidth = 128;
  set.sheetHeight = 128;
  set.AddSheet();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool ring = x == 1 || x == 6 || y == 1 || y == 6;
      const bool inside = x > 1 && x < 6 && y > 1 && y < 6;
      // Cell 1 (offset 8): pixels on rows or columns 1 and 6 within 1..6 get 255, the interior
      // 2..5 gets 128, and the border rows and columns 0 and 7 stay 0.
      set.sheets[0][y * 128 + 8 + x] = ring && x > 0 && x < 7 && y > 0 && y < 7 ? 255 : inside ? 128 : 0;
      // Cell 2 (offset 16): (x + y) x 18 runs from 0 at the top left to 14 x 18 = 252 at the
      // bottom right.
      set.sheets[0][y * 128 + 16 + x] = static_cast<uint8_t>((x + y) * 18);
    }
  set.Map('A', 0, 1, 0);
  set.Map('B', 0, 2, 0);
  // Each index becomes its own alpha over the fixed RGB 0x40C0FF, so coverage 128 gives
  // 0x8040C0FF.
  for (int i = 0; i < 256; ++i) set.colours[i] = static_cast<uint32_t>(i) << 24 | 0x40C0FF;
  return set.Bytes();
}

}  // namespace

TEST_F(StyledTextTest, StyledLineMatchesTheStoredPicture) {
  TSystemData record;
  ConfigDefaults(record);
  record.FontName[0] = UTF8ToSJIS("ＭＳ ゴシック");
  record.FontStyle[0] = 2 | 4;  // shadow and thin outline
  record.FontStyleColor[0] = 0x000080;
  record.FontAA[0] = 1;
  record.FontName[1] = UTF8ToSJIS("ＭＳ 明朝");
  record.FontStyle[1] = 1 | 8;  // bold with a thick outline
  record.FontStyleColor[1] = 0x802000;
  record.FontAA[1] = 2;
  LoadBitmapFonts(record);
  const std::string bitmap = BitmapSet();
  // Slot 2 is replaced by the in-memory set built above; the test stops if it is rejected.
  ASSERT_TRUE(GFontSlots()[2].SetBitmapFont("bmp", testfont::StreamOf(bitmap).get(), nullptr));

  TARGB8888 img(false);
  img.SetSize(kWidth, kHeight);
  img.FillRect(52, 0, kWidth, kHeight, 0xFF406080);  // transparent on the left, opaque on the right
  // Both system-font lines start at x 4 and are wide enough to cross x 52, so their glyphs meet
  // both backgrounds.
  img.DrawText(4, 3, UTF8ToSJIS("文字あA、g"), 20, 20, 0xFFFFFFFF, 0, false);
  img.DrawText(4, 27, UTF8ToSJIS("漢字の線"), 20, 20, 0xFFFFF0C0, 1, false);
  img.DrawText(100, 27, "AB", 12, 12, 0xFFFFFFFF, 2, false);
  // Colour alpha 0x80 on the 8-pixel copy checks that the text alpha scales the bitmap coverage.
  img.DrawText(132, 27, "AB", 8, 8, 0x80FFFFFF, 2, false);

  // Row-major copy, so index i is y x kWidth + x, the same layout ReadPng produces.
  std::vector<uint32_t> actual;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) actual.push_back(img.ScanLine(y)[x]);

  // Only the variable's presence is checked, so any value, even 0, rewrites the picture; the test
  // is then reported as skipped, not passed.
  if (std::getenv("VNRUN_UPDATE_FONT_IMAGES")) {
    ASSERT_TRUE(WritePng(ExpectedPath(), actual, kWidth, kHeight));
    GTEST_SKIP() << "wrote " << ExpectedPath();
  }
  std::vector<uint32_t> expected;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadPng(ExpectedPath(), expected, w, h)) << ExpectedPath();
  ASSERT_EQ(w, kWidth);
  ASSERT_EQ(h, kHeight);
  // Every mismatch is counted but only the first is located; i % kWidth and i / kWidth recover it,
  // so i = 200 gives (32, 1).
  int differing = 0, firstX = -1, firstY = -1;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    if (actual[i] == expected[i]) continue;
    if (differing++ == 0) {
      firstX = i % kWidth;
      firstY = i / kWidth;
    }
  }
  // The actual picture goes to the working directory only when pixels differ; the write's result
  // is not checked.
  if (differing) WritePng("styled_line.actual.png", actual, kWidth, kHeight);
  EXPECT_EQ(differing, 0) << "first at (" << firstX << ", " << firstY << "); see styled_line.actual.png";
}
