// The message window with real glyphs: the pinned test font drawn through the
// font slots onto the text surface, and the surface queued for the screen.
#include <gtest/gtest.h>

#include "foundation/game_file.h"
#include "foundation/system_data.h"
#include "graphics/cell_draw.h"
#include "graphics/font_faces.h"
#include "graphics/font_fixture.h"
#include "graphics/font_slots.h"
#include "graphics/system_font_cache.h"
#include "screen/message_fixture.h"
#include "screen/message_lib.h"

namespace vnrun {
namespace {

class MessageFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigDefaults(GSystemData());
    ASSERT_TRUE(testfont::PinFonts());
    GSystemFontCache().Clear();
    CreateFontSlots();
  }
  void TearDown() override {
    FreeFontSlots();
    GSystemFontCache().Clear();
    StopFontConfig();
    ResetGameFileState();
  }
};

// Pixels of a column range that the text coloured (alpha above 0).
int Inked(const TARGB8888& s, int x1, int x2) {
  int n = 0;
  for (int y = 0; y < s.GetHeight(); ++y)
    for (int x = x1; x < x2; ++x)
      if (s.ScanLine(y)[x] >> 24) ++n;
  return n;
}

TEST_F(MessageFontTest, RealGlyphsLandOnTheSurfaceAndTheScreen) {
  int32_t autoPlayTimer = 0;
  TMessageLib msg(GSystemData(), autoPlayTimer, nullptr, nullptr);
  msg.SetDelay(0);
  msg.SetTextArea(10, 20, 330, 84);
  msg.AddText(test::Sj("あいう"));
  const TMessageTextState& s = msg.TextState();
  // Full-width glyphs advance by about the cell width each.
  EXPECT_GT(s.PenX, 3 * 24);
  EXPECT_LE(s.PenX, 3 * 34);
  EXPECT_GT(Inked(msg.Surface(), 0, 32), 20);
  EXPECT_GT(Inked(msg.Surface(), 64, 96), 20);
  EXPECT_EQ(Inked(msg.Surface(), 200, 320), 0);
  EXPECT_LT(s.ChangedX1, s.ChangedX2);

  TARGB8888CellDraw cell;
  cell.SetScreenSize(GSystemData().ScreenWidth, GSystemData().ScreenHeight);
  msg.SetDrawMask(1);
  msg.Draw(cell, 1, kIdentityView);
  EXPECT_EQ(cell.CommandCount(), 0);  // faded out
  msg.Show();
  msg.Draw(cell, 1, kIdentityView);
  ASSERT_EQ(cell.CommandCount(), 1);
  cell.Render(0xFF000000, false, 0, 0, 1, 1, 1000);
  // The first glyph sits at the area's corner on the screen.
  int lit = 0;
  for (int y = 20; y < 52; ++y)
    for (int x = 10; x < 42; ++x)
      if ((cell.Screen().ScanLine(y)[x] & 0xFFFFFF) != 0) ++lit;
  EXPECT_GT(lit, 20);
}

}  // namespace
}  // namespace vnrun
