#include <gtest/gtest.h>

#include "font_fixture.h"
#include "graphics/argb8888.h"
#include "graphics/bitmap_font.h"
#include "graphics/font_slots.h"
#include "image_fixture.h"

using namespace vnrun;
using testfont::StreamOf;
using testfont::TOfSet;

namespace {

TBitmapGlyphSet Load(const std::string& bytes) {
  TBitmapGlyphSet set;
  auto stream = StreamOf(bytes);
  set.LoadFromStream(*stream);
  return set;
}

// A 4 x 4 cell set: code 'A' in sheet 0 cell (1, 0) at full coverage.
TOfSet OneGlyph() {
  TOfSet set;
  set.AddSheet();
  set.FillCell(0, 1, 0, 255);
  set.Map('A', 0, 1, 0);
  return set;
}

int CountChanged(const TARGB8888& img, uint32_t background) {
  int n = 0;
  for (uint32_t p : testimg::Read(img)) n += p != background;
  return n;
}

}  // namespace

TEST(BitmapFont, CodeIndexMapsTheShiftJisRanges) {
  const struct {
    uint32_t code;
    int index;
  } cases[] = {{0x00, 0},       {0x41, 0x41},     {0xFF, 0xFF},     {0x100, 0},       {0x80FF, 0},
               {0x8100, 0x100}, {0x82A0, 0x2A0},  {0x9FFF, 0x1FFF}, {0xA000, 0},      {0xA0A0, 0},
               {0xDFFF, 0},     {0xE000, 0x2000}, {0xEAA4, 0x2AA4}, {0xFFFF, 0x3FFF}, {0x10000, 0}};
  for (const auto& c : cases) EXPECT_EQ(BitmapFontCodeIndex(c.code), c.index) << std::hex << c.code;
}

TEST(BitmapFont, GlyphSizeScalesTheStoredFractions) {
  TOfSet set = OneGlyph();
  set.cellWidth = 16;
  set.cellHeight = 20;
  set.sheetWidth = 256;
  set.sheetHeight = 320;
  set.sheets.clear();
  set.AddSheet();
  set.widths['A'] = 64;    // half the cell
  set.heights['A'] = 128;  // the whole cell
  const TBitmapGlyphSet glyphs = Load(set.Bytes());
  const struct {
    uint32_t code;
    int width, height, outWidth, outHeight;
  } cases[] = {
      {'A', 16, 20, 8, 20},   // the cell's own size
      {'A', 32, 40, 16, 40},  // doubled
      {'A', 24, 10, 12, 10},  // each axis on its own
      {'A', 0, 0, 0, 0},      // a target of size 0
      {'B', 16, 20, 0, 0},    // no glyph
  };
  for (const auto& c : cases) {
    int w = -1, h = -1;
    glyphs.GlyphSize(c.code, c.width, c.height, w, h);
    EXPECT_EQ(w, c.outWidth) << c.code << " at " << c.width;
    EXPECT_EQ(h, c.outHeight) << c.code << " at " << c.height;
  }
}

// Damaged headers leave the set without sheets: it measures (0, 0) and draws
// nothing, without dividing by zero or reading past the data.
TEST(BitmapFont, DamagedSetsDrawNothing) {
  struct TCase {
    const char* what;
    std::string bytes;
  };
  std::vector<TCase> cases;
  {
    TOfSet s = OneGlyph();
    cases.push_back({"cell width 0", (s.cellWidth = 0, s.Bytes())});
  }
  {
    TOfSet s = OneGlyph();
    cases.push_back({"cell height 0", (s.cellHeight = 0, s.Bytes())});
  }
  {
    TOfSet s = OneGlyph();
    std::string b = s.Bytes();
    cases.push_back({"header cut short", b.substr(0, kBitmapFontHeaderSize - 1)});
  }
  {
    TOfSet s = OneGlyph();
    std::string b = s.Bytes();
    cases.push_back({"sheet cut short", b.substr(0, b.size() - 1)});
  }
  {
    TOfSet s = OneGlyph();
    cases.push_back({"more sheets than data", s.Bytes(200)});
  }
  {
    TOfSet s = OneGlyph();
    s.sheetWidth = 0;
    s.sheets = {std::vector<uint8_t>()};
    cases.push_back({"sheet width 0", s.Bytes()});
  }
  cases.push_back({"empty file", std::string()});
  for (const TCase& c : cases) {
    const TBitmapGlyphSet glyphs = Load(c.bytes);
    EXPECT_FALSE(glyphs.Valid()) << c.what;
    int w = -1, h = -1;
    glyphs.GlyphSize('A', 8, 8, w, h);
    EXPECT_EQ(w, 0) << c.what;
    auto img = testimg::Uniform(16, 16, 0xFF000000);
    glyphs.DrawChar(*img, 0, 0, 'A', 8, 8, 0xFFFFFFFF);
    glyphs.DrawChar(*img, 0, 0, 'A', 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(CountChanged(*img, 0xFF000000), 0) << c.what;
  }
}

// A cell that reaches past a small sheet is cut to the sheet, scaled or not.
TEST(BitmapFont, CellsBeyondTheSheetAreClipped) {
  TOfSet set;
  set.cellWidth = 4;
  set.cellHeight = 4;
  set.sheetWidth = 6;  // cell (1, 0) has only two columns, cell (2, 0) none
  set.sheetHeight = 4;
  set.AddSheet(255);
  set.Map('A', 0, 1, 0);
  set.Map('B', 0, 2, 0);
  set.Map('C', 0, 0, 3);
  const TBitmapGlyphSet glyphs = Load(set.Bytes());
  ASSERT_TRUE(glyphs.Valid());
  const struct {
    uint32_t code;
    int size, changed;
  } cases[] = {{'A', 4, 8}, {'B', 4, 0}, {'C', 4, 0}, {'A', 8, 32}, {'B', 8, 0}};
  for (const auto& c : cases) {
    auto img = testimg::Uniform(16, 16, 0xFF000000);
    glyphs.DrawChar(*img, 0, 0, c.code, c.size, c.size, 0xFFFFFFFF);
    EXPECT_EQ(CountChanged(*img, 0xFF000000), c.changed) << static_cast<char>(c.code) << " at " << c.size;
  }
}

// Unscaled: colour-table value, add and multiply colours, then the blend.
TEST(BitmapFont, UnscaledPixelsFollowTheColourModes) {
  const struct {
    int mode;
    uint32_t table, colour, dst, expected;
  } cases[] = {
      // mode 0: table x colour >> 8; onto transparent written as is
      {0, 0xFFFFFFFF, 0xFF808080, 0x00000000, 0xFE7F7F7F},
      // mode 1: colour's rgb added (saturated), alpha multiplied
      {1, 0xFF102030, 0x80204060, 0x00000000, 0x7F2F5F8F},
      // onto an opaque pixel: d + ((p' - d) x (alpha(p) >> 1)) >> 7
      {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFFFCFCFC},
      {0, 0x80FFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF7D7D7D},
  };
  for (const auto& c : cases) {
    TOfSet set = OneGlyph();
    set.colourMode = c.mode;
    set.colours[255] = c.table;
    TBitmapFont font(StreamOf(set.Bytes()).get(), nullptr);
    auto img = testimg::Uniform(8, 8, c.dst);
    font.DrawChar(*img, 2, 2, 'A', 4, 4, c.colour, false);
    EXPECT_EQ(img->ScanLine(3)[3], c.expected) << std::hex << c.table << " " << c.colour;
    EXPECT_EQ(img->ScanLine(1)[1], c.dst);
  }
}

// Scaled: the cell's four neighbours interpolated across, then down; a
// neighbour past the sheet repeats the edge pixel.
TEST(BitmapFont, ScaledCellsInterpolate) {
  TOfSet set;
  set.cellWidth = 2;
  set.cellHeight = 1;
  set.sheetWidth = 32;
  set.sheetHeight = 16;
  set.AddSheet();
  set.sheets[0][2] = 255;  // cell (1, 0): full, then empty (glyph number 0 means none)
  set.sheets[0][3] = 0;
  set.Map('A', 0, 1, 0);
  set.colours[255] = 0xFFFFFFFF;
  set.colours[0] = 0x00000000;
  TBitmapFont font(StreamOf(set.Bytes()).get(), nullptr);
  auto img = testimg::Uniform(4, 1, 0x00000000);
  font.DrawChar(*img, 0, 0, 'A', 4, 1, 0xFFFFFFFF, false);
  // Steps of 512/1024: the nearer pixel weighs 127/128 at fraction 0 (so
  // the empty row below still takes 1/128) and 63/128 at fraction 512.
  const testimg::Pixels expected = {0xFAFAFAFA, 0x7B7B7B7B, 0x00000000, 0x00000000};
  EXPECT_EQ(testimg::Read(*img), expected);
}

TEST(BitmapFont, SpacesUnmappedCodesAndClearColoursDrawNothing) {
  TOfSet set = OneGlyph();
  set.Map(0x20, 0, 1, 0);   // even a space with a glyph
  set.Map(0x140, 0, 1, 0);  // and the full-width space 0x8140
  TBitmapFont withoutIndex0(StreamOf(set.Bytes()).get(), nullptr);
  set.Map(0, 0, 1, 0);
  TBitmapFont withIndex0(StreamOf(set.Bytes()).get(), nullptr);
  const struct {
    const TBitmapFont* font;
    uint32_t code, colour;
    int changed;
  } cases[] = {
      {&withIndex0, 0x20, 0xFFFFFFFF, 0},      {&withIndex0, 0x8140, 0xFFFFFFFF, 0},
      {&withIndex0, 'A', 0x00FFFFFF, 0},       {&withIndex0, 0xA0A0, 0xFFFFFFFF, 16},
      {&withoutIndex0, 0xA0A0, 0xFFFFFFFF, 0}, {&withIndex0, 'A', 0xFFFFFFFF, 16},
  };
  for (const auto& c : cases) {
    auto img = testimg::Uniform(8, 8, 0xFF000000);
    c.font->DrawChar(*img, 0, 0, c.code, 4, 4, c.colour, false);
    EXPECT_EQ(CountChanged(*img, 0xFF000000), c.changed) << std::hex << c.code;
  }
}

TEST(BitmapFont, SlotsDrawVerticalAndHorizontalSets) {
  TOfSet horizontal = OneGlyph();
  TOfSet vertical = OneGlyph();
  vertical.Map('A', 0, 0, 0);  // an empty cell: vertical 'A' draws nothing
  TARGB8888Font slot;
  EXPECT_FALSE(slot.SetBitmapFont("x", nullptr, nullptr));
  ASSERT_TRUE(slot.SetBitmapFont("x", StreamOf(horizontal.Bytes()).get(), StreamOf(vertical.Bytes()).get()));
  auto img = testimg::Uniform(8, 8, 0xFF000000);
  slot.DrawText(*img, 0, 0, "A", 4, 4, 0xFFFFFFFF, true);
  EXPECT_EQ(CountChanged(*img, 0xFF000000), 0);
  slot.DrawText(*img, 0, 0, "A", 4, 4, 0xFFFFFFFF, false);
  EXPECT_EQ(CountChanged(*img, 0xFF000000), 16);
  int w = 0, h = 0;
  slot.TextExtent("AB", 8, 8, false, w, h);  // the first character's size
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 8);
  // Only the vertical file: still a bitmap font.
  ASSERT_TRUE(slot.SetBitmapFont("y", nullptr, StreamOf(vertical.Bytes()).get()));
  EXPECT_NE(slot.BitmapFont(), nullptr);
}
