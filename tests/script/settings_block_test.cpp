/*
 * Checks that WriteSettingsBlock and ReadSettingsBlock move a TScriptRunState through a fixed
 * block of kSettingsBlockSize bytes. The test covers where fields land, that texts are cut to
 * their slots, and that a block of all 0xFF bytes reads back with a normal play mode and texts no
 * longer than their slots.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "script/run_state.h"

namespace vnrun {
namespace {

TEST(SettingsBlockTest, RoundTripAndLayout) {
  TScriptRunState s;
  s.PlayTime = 0x01020304;
  s.LockWord = lockbit::kSave | lockbit::kSkip;
  s.PlayMode = TPlayMode::SkipReadOnly;
  s.CommandBudget = 77;
  s.SaveHeaders[3] = std::string(100, 'h');  // cut to 63
  s.ScreenScripts[1] = "menu.s";
  s.SceneReturnLabel = "@@back";
  s.CursorVisible = 0;
  s.CursorHideTime = 1234;
  s.FocusWeightAcross = -5;
  s.FrameEventFlag = 1;
  uint8_t block[kSettingsBlockSize];
  WriteSettingsBlock(s, 1, block);
  // PlayTime is stored little-endian, so 0x01020304 puts 0x04 at byte 0 and 0x01 at byte 3.
  EXPECT_EQ(block[0], 0x04);
  EXPECT_EQ(block[3], 0x01);
  EXPECT_EQ(block[4], lockbit::kSave | lockbit::kSkip);
  EXPECT_EQ(block[16], 4);
  EXPECT_EQ(block[17], 77);
  // Save headers take 64-byte slots from byte 21, each led by a length byte, so header 3's length
  // lies at 21 + 192 and the 100 bytes are cut to 63.
  EXPECT_EQ(block[21 + 3 * 64], 63);
  // Screen scripts take 128-byte slots from byte 285, each a length byte followed by the text.
  EXPECT_EQ(block[285 + 128], 6);
  EXPECT_EQ(std::memcmp(block + 286 + 128, "menu.s", 6), 0);
  EXPECT_EQ(block[797], 6);
  EXPECT_EQ(block[939], 1);
  EXPECT_EQ(block[943], 1);
  EXPECT_EQ(block[1198], 0);

  TScriptRunState back;
  int32_t lookup = 0;
  ReadSettingsBlock(block, back, lookup);
  EXPECT_EQ(back.PlayTime, s.PlayTime);
  EXPECT_EQ(back.LockWord, s.LockWord);
  // CustomLockWord was never set on s, yet it reads back as kAllLocked.
  EXPECT_EQ(back.CustomLockWord, kAllLocked);
  EXPECT_EQ(back.PlayMode, TPlayMode::SkipReadOnly);
  EXPECT_EQ(back.SaveHeaders[3], std::string(63, 'h'));
  EXPECT_EQ(back.ScreenScripts[1], "menu.s");
  EXPECT_EQ(back.SceneReturnLabel, "@@back");
  EXPECT_EQ(back.CursorVisible, 0);
  EXPECT_EQ(back.CursorHideTime, 1234);
  EXPECT_EQ(back.FocusWeightAcross, -5);
  // The second argument given to WriteSettingsBlock comes back through lookup.
  EXPECT_EQ(lookup, 1);
}

TEST(SettingsBlockTest, DamagedLengthsAndModesStayInTheirFields) {
  uint8_t block[kSettingsBlockSize];
  std::memset(block, 0xFF, sizeof block);
  TScriptRunState s;
  int32_t lookup = 0;
  ReadSettingsBlock(block, s, lookup);
  // An out-of-range mode byte reads as Normal instead of being cast through.
  EXPECT_EQ(s.PlayMode, TPlayMode::Normal);
  EXPECT_EQ(s.SaveHeaders[0].size(), 63u);
  EXPECT_EQ(s.ScreenScripts[3].size(), 127u);
  EXPECT_EQ(s.SceneReturnLabel.size(), 127u);
}

}  // namespace
}  // namespace vnrun
