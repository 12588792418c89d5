// The layout files of the built-in screens: keys in any letter case,
// numbers decimal or "$" hexadecimal, comma-separated groups, and counts
// held to their bounds with one line on standard error.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "screen/screen_layout.h"

namespace vnrun {
namespace {

TEST(ScreenLayout, KeysAnyCaseNumbersAndGroups) {
  TScreenLayout l;
  l.LoadFromText(
      "buttoncount=3\r\nBlendColor=$80FF0000\r\nbtn[0].POSITION=10, -20 ,5\r\nCharctorImagePosition=7,8\r\n"
      "msg.HitSize=1,2\r\nBad=twelve\r\nbad2=1,x,3\r\nWheelDownReturnGame=1\r\nLockColor=TRUE\r\nLockSize=0\r\n"
      "ButtonCount=9\r\n");
  // Key lookup ignores case and the first line of a key wins. "$" marks hexadecimal, and spaces
  // around group items are allowed.
  EXPECT_EQ(l.Int("ButtonCount"), 3) << "the first line of a key wins";
  EXPECT_EQ(static_cast<uint32_t>(l.Int("blendcolor")), 0x80FF0000u);
  EXPECT_EQ(l.Ints<3>("btn[0].Position"), (std::array<int32_t, 3>{10, -20, 5}));
  EXPECT_EQ(l.Ints<2>("CharctorImagePosition"), (std::array<int32_t, 2>{7, 8}));
  // The layout key is read only under the spelling "Charctor", so the other spelling falls back to
  // the default.
  EXPECT_EQ(l.Ints<2>("CharacterImagePosition", {4, 4}), (std::array<int32_t, 2>{4, 4})) << "spelt as games spell it";
  // When the key is present, items it lacks become 0 instead of taking the default.
  EXPECT_EQ(l.Ints<4>("msg.HitSize", {9, 9, 9, 9}), (std::array<int32_t, 4>{1, 2, 0, 0}));
  // A value that is not a number gives 0, not the default; a bad group item gives 0 in its own
  // place only.
  EXPECT_EQ(l.Int("Bad", 5), 0);
  EXPECT_EQ(l.Ints<3>("bad2"), (std::array<int32_t, 3>{1, 0, 3}));
  EXPECT_EQ(l.Int("Missing", 4), 4);
  // Flag is true for "1" and "TRUE" and false for "0".
  EXPECT_TRUE(l.Flag("WheelDownReturnGame"));
  EXPECT_TRUE(l.Flag("LockColor"));
  EXPECT_FALSE(l.Flag("LockSize"));
  EXPECT_EQ(TScreenLayout::ItemKey("img", 12, "Filename"), "img[12].Filename");
}

TEST(ScreenLayout, CountsOutsideTheirBoundsGoToTheNearestEnd) {
  const struct {
    const char* line;
    int32_t most;
    int32_t held;
    bool told;
  } cases[] = {
      {"n=5000", 1024, 1024, true}, {"n=-3", 1024, 0, true},   {"n=$7FFFFFFF", 64, 64, true},
      {"n=64", 64, 64, false},      {"n=12", 1024, 12, false}, {"m=1", 64, 0, false},
  };
  for (const auto& c : cases) {
    TScreenLayout l;
    l.LoadFromText(c.line);
    testing::internal::CaptureStderr();
    // Count holds the value to 0..most. A missing key gives 0 without any message, and a message
    // on standard error appears only when the value is held.
    EXPECT_EQ(l.Count("n", c.most), c.held) << c.line;
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(!told.empty(), c.told) << c.line << ": " << told;
    if (c.told) {
      EXPECT_NE(told.find("is outside 0.."), std::string::npos) << told;
    }
  }
}

}  // namespace
}  // namespace vnrun
