/*
 * Checks how Windows and Japanese font names are resolved through fontconfig pinned to known font
 * files, how font lists are enumerated from a settings file, how the numbered font slots are set
 * up from a settings record, and that images draw text through those slots. Each test runs on
 * fresh shared state: the fixture pins the fonts and creates the slots before the test, then frees
 * the slots, stops fontconfig and resets the game-file state afterwards. Names go to the lookup
 * functions as Shift-JIS, so every test converts its UTF-8 literals first.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "font_fixture.h"
#include "foundation/font_lists.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/sjis_utf8.h"
#include "graphics/argb8888.h"
#include "graphics/font_faces.h"
#include "graphics/font_slot_setup.h"
#include "graphics/font_slots.h"
#include "support/pack_builder.h"

using namespace vnrun;

namespace {

// Checking the sizes first keeps the subtraction from wrapping when the tail is longer than the
// text.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class FontSetupTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp skips the test body, so no test runs against the machine's own fonts;
  // TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(testfont::PinFonts());
    CreateFontSlots();
  }
  void TearDown() override {
    FreeFontSlots();
    StopFontConfig();
    ResetGameFileState();
  }
};

}  // namespace

TEST_F(FontSetupTest, WindowsFaceNamesResolveThroughTheShippedAliases) {
  const struct {
    const char* name;
    const char* file;
    const char* family;
  } cases[] = {
      {"ＭＳ ゴシック", "NotoSansCJK-Regular.ttc", "Noto Sans Mono CJK JP"},
      {"MS Gothic", "NotoSansCJK-Regular.ttc", "Noto Sans Mono CJK JP"},
      {"ＭＳ Ｐゴシック", "NotoSansCJK-Regular.ttc", "Noto Sans CJK JP"},
      {"MS PGothic", "NotoSansCJK-Regular.ttc", "Noto Sans CJK JP"},
      {"MS UI Gothic", "NotoSansCJK-Regular.ttc", "Noto Sans CJK JP"},
      {"メイリオ", "NotoSansCJK-Regular.ttc", "Noto Sans CJK JP"},
      {"Meiryo", "NotoSansCJK-Regular.ttc", "Noto Sans CJK JP"},
      {"ＭＳ 明朝", "NotoSerifCJK-Regular.ttc", "Noto Serif CJK JP"},
      {"MS Mincho", "NotoSerifCJK-Regular.ttc", "Noto Serif CJK JP"},
      {"ＭＳ Ｐ明朝", "NotoSerifCJK-Regular.ttc", "Noto Serif CJK JP"},
      {"MS PMincho", "NotoSerifCJK-Regular.ttc", "Noto Serif CJK JP"},
      {"Noto Serif CJK JP", "NotoSerifCJK-Regular.ttc", "Noto Serif CJK JP"},
      {"dejavu sans", "DejaVuSans.ttf", "DejaVu Sans"},
  };
  // Each name must be reported as installed, and must resolve to a face whose file path ends in
  // the expected file and whose FreeType family name matches exactly.
  for (const auto& c : cases) {
    const std::string sjis = UTF8ToSJIS(c.name);
    EXPECT_TRUE(FontFaceInstalled(sjis)) << c.name;
    TFontFace* face = ResolveFontFace(sjis);
    ASSERT_NE(face, nullptr) << c.name;
    EXPECT_TRUE(EndsWith(face->File.Path, c.file)) << c.name << ": " << face->File.Path;
    EXPECT_EQ(std::string(face->Face->family_name), c.family) << c.name;
  }
  // The full-width Gothic name resolves to the very object returned as the default face, and the
  // default's path and collection index agree with it.
  EXPECT_EQ(ResolveFontFace(UTF8ToSJIS("ＭＳ ゴシック")), DefaultFontFace());
  EXPECT_TRUE(EndsWith(DefaultFontFacePath(), "NotoSansCJK-Regular.ttc"));
  EXPECT_EQ(DefaultFontFaceFile().Index, DefaultFontFace()->File.Index);
}

TEST_F(FontSetupTest, UnknownFacesFallBackToTheDefaultFace) {
  // Unknown names are reported as not installed, yet they still resolve to the default face rather
  // than to null.
  for (const char* name : {"No Such Face", "Arial Unicode XYZ", "＠存在しない"}) {
    const std::string sjis = UTF8ToSJIS(name);
    EXPECT_FALSE(FontFaceInstalled(sjis)) << name;
    EXPECT_EQ(ResolveFontFace(sjis), DefaultFontFace()) << name;
  }
  EXPECT_EQ(ResolveFontFace("\x82"), DefaultFontFace());  // not Shift-JIS at all
}

// The pinned folder holds 15 Noto CJK families (5 of them monospaced without
// a spacing flag) and DejaVu Sans, which has no Japanese.
TEST_F(FontSetupTest, FontListsEnumerateTheJapaneseFaces) {
  // The four lists show that system, system_fix, SYSTEM_PRO and SYSTEM_FIX expand from the
  // installed fonts in either letter case, and that a name which is no keyword is kept literally.
  TSystemData record;
  ConfigDefaults(record);
  const std::string file =
      "font[0].list[0]=system\r\nfont[1].list[0]=system_fix\r\nfont[2].list[0]=SYSTEM_PRO\r\n"
      "font[3].list[0]=SYSTEM_FIX\r\nfont[3].list[1]=Literal\r\n";
  TMemoryStream stream(file.data(), file.size());
  LoadFontLists(record, &stream);
  const std::vector<std::string>& all = record.FontNameList[0].Lines();
  EXPECT_EQ(all.size(), 15u);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_EQ(std::count(all.begin(), all.end(), "DejaVu Sans"), 0);
  const std::vector<std::string> mono = {"Noto Sans Mono CJK HK", "Noto Sans Mono CJK JP", "Noto Sans Mono CJK KR",
                                         "Noto Sans Mono CJK SC", "Noto Sans Mono CJK TC"};
  EXPECT_EQ(record.FontNameList[1].Lines(), mono);
  EXPECT_EQ(record.FontNameList[2].Count(), 10u);
  EXPECT_EQ(
      std::count(record.FontNameList[2].Lines().begin(), record.FontNameList[2].Lines().end(), "Noto Serif CJK JP"), 1);
  std::vector<std::string> fixAndLiteral = mono;
  fixAndLiteral.push_back("Literal");
  EXPECT_EQ(record.FontNameList[3].Lines(), fixAndLiteral);
  // Expanded entries carry flag "0" and the literal name carries "1".
  EXPECT_EQ(record.FontFlagList[3].Lines().back(), "1");
  EXPECT_EQ(record.FontFlagList[3][0], "0");
}

TEST_F(FontSetupTest, SlotsAreSetUpFromTheSettings) {
  test::TTempFolder game;
  testfont::TOfSet set;
  set.AddSheet();
  // The game folder is set only after ResetGameFileState, so the slots read this temporary
  // folder's file and nothing left from an earlier test.
  game.WriteFile("system/font/@Bmp.of", set.Bytes());  // only the vertical form
  ResetGameFileState();
  SetGameFolder(game.Path());

  TSystemData record;
  ConfigDefaults(record);
  // Names added here get flag "1", so they are kept as literal names.
  auto literal = [&](int slot, std::vector<std::string> names) {
    for (const std::string& n : names) AddFontName(record, slot, n, "1");
  };
  literal(0, {"Alpha", "Beta"});
  record.FontName[0] = "Gamma";  // not listed: the first listed name
  AddFontName(record, 1, "Enumerated", "0");
  record.FontName[1] = "Nope";      // not listed, first entry enumerated: the default face
  record.FontName[2] = "Anything";  // no list: the default face
  literal(3, {"BMP"});
  // The padded, lower-case setting matches the listed BMP, and the stored name comes out trimmed
  // as "bmp", not as the listed spelling.
  record.FontName[3] = "  bmp ";
  literal(4, {"Alpha"});
  record.FontName[4] = "alpha";
  record.FontStyle[4] = 1 | 2 | 4;
  record.FontStyleColor[4] = 0x112233;
  record.FontAA[4] = 2;
  literal(5, {"Alpha"});
  record.FontName[5] = "Alpha";
  record.FontStyle[5] = 4 | 8;
  record.FontAA[5] = 0;
  record.FontAA[6] = 9;
  LoadBitmapFonts(record);

  const std::string defaultFace = record.DefaultFont;
  const std::string names[] = {"Alpha", defaultFace, defaultFace, "bmp", "alpha", "Alpha"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(record.FontName[i], names[i]) << "slot " << i;
  auto& slots = GFontSlots();
  // The vertical-only file is enough to give slot 3 a bitmap font, and that slot then holds no
  // system font.
  EXPECT_NE(slots[3].BitmapFont(), nullptr);
  EXPECT_EQ(slots[3].SystemFont(), nullptr);

  const TSystemFont* bold = slots[4].SystemFont();
  ASSERT_NE(bold, nullptr);
  // FontAA 2 gives an AAFactor of 4, and the style bits are no longer kept in Style once they have
  // been turned into layers.
  EXPECT_EQ(bold->AAFactor, 4);
  EXPECT_EQ(bold->Style, 0);
  // With style bits 1, 2 and 4 and the colour 0x112233, layer 15 is opaque white, layer 0 is
  // offset (2, 2) with flag 1, layers 2 to 5 hold four one-pixel offsets in the opaque style
  // colour, layers 1 and 6 stay empty, and the used layers all have weight 3.
  const TFontLayerTable& t = bold->Layers;
  EXPECT_EQ(t.Multiplier[15], 0xFFFFFFFFu);
  EXPECT_EQ(t.Multiplier[0], 0x66112233u);
  EXPECT_EQ(t.OffsetX[0], 2);
  EXPECT_EQ(t.OffsetY[0], 2);
  EXPECT_EQ(t.Flags[0], 1);
  EXPECT_EQ(t.Multiplier[1], 0u);
  const int thin[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.Multiplier[2 + i], 0xFF112233u);
    EXPECT_EQ(t.OffsetX[2 + i], thin[i][0]);
    EXPECT_EQ(t.OffsetY[2 + i], thin[i][1]);
  }
  EXPECT_EQ(t.Multiplier[6], 0u);
  for (int layer : {0, 2, 3, 4, 5, 15}) EXPECT_EQ(t.Weight[layer], 3) << layer;

  // Style bits 4 and 8 with no colour set give eight opaque black layers at distance 2 on the axes
  // and 1 on the diagonals, all of weight 0, and layer 0 stays empty.
  const TFontLayerTable& thick = slots[5].SystemFont()->Layers;
  const int offsets[8][2] = {{-2, 0}, {2, 0}, {0, 2}, {0, -2}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(thick.Multiplier[2 + i], 0xFF000000u);
    EXPECT_EQ(thick.OffsetX[2 + i], offsets[i][0]);
    EXPECT_EQ(thick.OffsetY[2 + i], offsets[i][1]);
    EXPECT_EQ(thick.Weight[2 + i], 0);
  }
  EXPECT_EQ(thick.Multiplier[0], 0u);
  // FontAA 0 gives a factor of 1, and the out-of-range 9 on slot 6 gives 2.
  EXPECT_EQ(slots[5].SystemFont()->AAFactor, 1);
  EXPECT_EQ(slots[6].SystemFont()->AAFactor, 2);

  // Set up again: the bitmap font stays, a changed style takes effect.
  record.FontStyle[4] = 0;
  // Loading again keeps the bitmap font, while the cleared style empties layer 0 and drops layer
  // 15's weight to 0.
  LoadBitmapFonts(record);
  EXPECT_NE(slots[3].BitmapFont(), nullptr);
  EXPECT_EQ(slots[4].SystemFont()->Layers.Multiplier[0], 0u);
  EXPECT_EQ(slots[4].SystemFont()->Layers.Weight[15], 0);
}

// The slots answer the images' text drawing once created.
TEST_F(FontSetupTest, ImagesDrawTextThroughTheSlots) {
  // A 64 x 32 image drawn with two characters at size 24 must get more than 50 non-zero pixels,
  // and measuring the same text must report 36 x 24.
  TARGB8888 img(false);
  img.SetSize(64, 32);
  img.DrawText(0, 0, UTF8ToSJIS("あA"), 24, 24, 0xFFFFFFFF, 0, false);
  int inked = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) inked += img.ScanLine(y)[x] != 0;
  EXPECT_GT(inked, 50);
  int w = 0, h = 0;
  img.MeasureText(UTF8ToSJIS("あA"), 24, 24, 0, false, w, h);
  EXPECT_EQ(w, 36);
  EXPECT_EQ(h, 24);
}
