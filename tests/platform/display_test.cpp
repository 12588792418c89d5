/*
 * Checks how a buffer is fitted into a window and how the headless display copies rows on Present,
 * recopies everything after a lost device, and maps window points back into buffer pixels.
 */
#include <gtest/gtest.h>

#include "platform/headless/headless_display.h"

using namespace vnrun;

TEST(PlatformDisplay, LetterBoxKeepsTheShape) {
  // Buffer size, window size and the expected centred rectangle. For 1920 x 1080 the scale is 1080
  // / 600 = 1.8, so the width is 1440 and x = (1920 - 1440) / 2 = 240; a zero-width window gives
  // an empty rectangle.
  struct {
    int bw, bh, ww, wh;
    TRect expected;
  } cases[] = {
      {800, 600, 800, 600, {0, 0, 800, 600}},
      {800, 600, 1920, 1080, {240, 0, 1440, 1080}},
      {800, 600, 1000, 1000, {0, 125, 1000, 750}},
      {800, 600, 0, 600, {0, 0, 0, 0}},
  };
  for (auto c : cases) {
    TRect r = LetterBox(c.bw, c.bh, c.ww, c.wh);
    EXPECT_EQ(r.X, c.expected.X);
    EXPECT_EQ(r.Y, c.expected.Y);
    EXPECT_EQ(r.W, c.expected.W);
    EXPECT_EQ(r.H, c.expected.H);
  }
}

TEST(PlatformDisplay, HeadlessPresentSendsOnlyTheRowsAsked) {
  THeadlessDisplay d;
  TDisplaySetup setup;
  setup.Width = 4;
  setup.Height = 4;
  ASSERT_TRUE(d.Setup(setup));
  auto fill = [&](uint8_t v) {
    TSurfaceDesc desc;
    ASSERT_TRUE(d.Lock(desc));
    EXPECT_FALSE(d.Lock(desc));  // one lock at a time
    std::fill(desc.Bits, desc.Bits + desc.Pitch * desc.Height, v);
    d.Unlock();
  };
  fill(1);
  ASSERT_TRUE(d.Present(2, 3));  // a fresh display sends everything
  EXPECT_EQ(d.Shown()[0], 1);
  fill(2);
  // Rows 2 to 3 take row 2 only: row 3 still shows the first fill.
  ASSERT_TRUE(d.Present(2, 3));
  EXPECT_EQ(d.Shown()[0], 1);
  EXPECT_EQ(d.Shown()[2 * d.Pitch()], 2);
  EXPECT_EQ(d.Shown()[3 * d.Pitch()], 1);
  ASSERT_TRUE(d.Present(0, 0));  // nothing changed: shown again as it was
  EXPECT_EQ(d.Shown()[0], 1);
  d.LoseDevice();
  TWindowEvent e;
  ASSERT_TRUE(d.PollEvent(e));
  EXPECT_EQ(e.Kind, TWindowEventKind::DeviceLost);
  ASSERT_TRUE(d.Present(0, 0));  // what the window showed is gone: all rows again
  EXPECT_EQ(d.Shown()[0], 2);
}

TEST(PlatformDisplay, HeadlessMapsWindowPointsIntoTheBuffer) {
  THeadlessDisplay d(1920, 1080, 32);
  TDisplaySetup setup;
  setup.FullScreen = true;
  ASSERT_TRUE(d.Setup(setup));  // 800 x 600 shown at (240, 0) scaled 1.8
  int x = 0, y = 0;
  // (1140 - 240) / 1.8 = 500 and 540 / 1.8 = 300.
  d.WindowToBuffer(240 + 900, 540, x, y);
  EXPECT_EQ(x, 500);
  EXPECT_EQ(y, 300);
}
