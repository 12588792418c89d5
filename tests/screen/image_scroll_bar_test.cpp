/*
 * Tests the scroll bar made of two image objects, a thumb and a bar. The tests cover where the
 * track and thumb sit, how clicks and drags turn pixels into a value, how lock and input masks
 * gate them, how both parts move and fade together, and the saved record. Build writes both
 * animations and clears the motion cache so the new files are read. It then loads them, enables
 * the bar, places it at 100,50 at depth 5 and runs one update. Save and Load come from the shared
 * state fixture; the bar's own block comes first, and a record for each part follows it.
 */
#include "screen/image_scroll_bar.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/stream.h"
#include "screen/lock_image.h"
#include "screen/state_fixture.h"

namespace vnrun {
namespace {

class ScrollBarTest : public test::StateObjectTest {
 protected:
  // A bar of w x h with a thumb of tw x th, enabled at (100, 50), depth 5.
  void Build(TImageScrollBar& bar, int tw, int th, int w, int h, bool vertical) {
    game_.WriteFile("thumb.b",
                    test::HitRectAnimation(tw, th, {"Normal", "*OnMouse", "*OnMouseDown", "*OffMouse", "*OnLock"}));
    game_.WriteFile("bar.b", test::HitRectAnimation(w, h, {"Normal", "*OnLock"}));
    // Cleared after writing, because the same file names are rewritten with other sizes from case
    // to case.
    MotionDataManager().Clear();
    ASSERT_TRUE(bar.Load("thumb.b", "bar.b", vertical));
    bar.Enable(false);
    bar.SetPosition(100, 50, 5, 0);
    bar.Update(16);
  }
};

TEST_F(ScrollBarTest, TrackAndThumbPlacement) {
  struct Case {
    int tw, th, w, h;
    bool vertical;
    int value, max;
    int start, end;  // the track
    int thumbX, thumbY;
  };
  // The track runs from half the thumb's length to the bar's length less that half. The thumb's
  // left edge is bar x + track start + value * track length / max, less the half. For 37 of 100 on
  // the 200-pixel track: 100 + 10 + 74 - 10 = 174. Across the bar the thumb is centred: (20 - 9) /
  // 2 = 5 gives y 55. The thumb's depth is the bar's plus 10.
  const Case cases[] = {
      {20, 20, 220, 20, false, 0, 100, 10, 210, 100, 50},
      {20, 20, 220, 20, false, 37, 100, 10, 210, 174, 50},
      {20, 20, 220, 20, false, 100, 100, 10, 210, 300, 50},
      {21, 9, 100, 20, false, 50, 100, 10, 90, 140, 55},  // halves round down
      {20, 20, 220, 20, false, 1, 3, 10, 210, 166, 50},   // 200 / 3 truncates
      {10, 20, 20, 220, true, 37, 100, 10, 210, 105, 124},
      {30, 30, 20, 20, false, 1, 1, 15, 16, 101, 45},  // a bar shorter than its thumb keeps one pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tw << "x" << c.th << " on " << c.w << "x" << c.h << " value " << c.value << "/"
                                    << c.max);
    TImageScrollBar bar(settings_, nullptr);
    Build(bar, c.tw, c.th, c.w, c.h, c.vertical);
    bar.SetMax(c.max);
    bar.SetValueSilent(c.value);
    EXPECT_EQ(bar.TrackStart(), c.start);
    EXPECT_EQ(bar.TrackEnd(), c.end);
    EXPECT_EQ(bar.Thumb().X(), c.thumbX);
    EXPECT_EQ(bar.Thumb().Y(), c.thumbY);
    EXPECT_EQ(bar.Thumb().Z(), 15);
    EXPECT_EQ(bar.Bar().X(), 100);
    EXPECT_EQ(bar.Bar().Y(), 50);
  }
}

TEST_F(ScrollBarTest, DraggingStepsOneValuePerTwoPixels) {
  TImageScrollBar bar(settings_, nullptr);
  Build(bar, 20, 20, 220, 20, false);
  int changes = 0;
  bar.OnChange = [&](TImageScrollBar&) { ++changes; };
  struct Case {
    int along;  // pixels from the bar's left edge
    int value;
  };
  // The track runs 10..210 for 0..100; beyond its ends the value stays at
  // 0 or 100; off the bar nothing changes.
  const Case cases[] = {{12, 1}, {13, 2}, {11, 1},    {10, 0},    {110, 50},  {111, 51},
                        {5, 0},  {0, 0},  {210, 100}, {219, 100}, {230, 100}, {-5, 100}};
  // Values round to the nearest step with halves going up: 13 gives (13 - 10) / 2 = 1.5, so 2, and
  // 11 gives 0.5, so 1.
  int expectedChanges = 0, last = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.along);
    // Click returns true only for points on the bar, 0 to 219 pixels along.
    EXPECT_EQ(bar.Click(1, 100 + c.along, 60), c.along >= 0 && c.along < 220);
    EXPECT_EQ(bar.Value(), c.value);
    // The callback fires only when the value actually changes.
    if (c.value != last) ++expectedChanges;
    last = c.value;
  }
  EXPECT_EQ(changes, expectedChanges);

  // A held button drags; a loose one and a locked bar do not.
  bar.Input(1, 0, 100 + 60, 60);
  EXPECT_EQ(bar.Value(), 100);
  // Along 60 gives (60 - 10) / 2 = 25.
  bar.Input(1, 8, 100 + 60, 60);
  EXPECT_EQ(bar.Value(), 25);
  // A drag sets a click delay of 4, which each update counts down by one.
  EXPECT_EQ(bar.State().ClickDelay, 4);
  bar.Update(16);
  EXPECT_EQ(bar.State().ClickDelay, 3);
  // Locking also locks the thumb and stops both drags and clicks.
  bar.SetLock(true);
  EXPECT_TRUE(bar.Thumb().Locked());
  bar.Input(1, 8, 100 + 160, 60);
  EXPECT_FALSE(bar.Click(1, 100 + 160, 60));
  EXPECT_EQ(bar.Value(), 25);
  bar.SetLock(false);
  // Mask 2 refuses click kind 1 and takes kind 2; along 160 gives 75.
  bar.SetInputMask(2);
  EXPECT_FALSE(bar.Click(1, 100 + 160, 60));
  EXPECT_TRUE(bar.Click(2, 100 + 160, 60));
  EXPECT_EQ(bar.Value(), 75);
}

TEST_F(ScrollBarTest, TheThumbAnswersAnywhereOnTheBar) {
  TImageScrollBar bar(settings_, nullptr);
  Build(bar, 20, 20, 220, 20, false);
  // x 300 is 200 pixels along the bar, far from the thumb at 100..120, yet the thumb shows its
  // hover state.
  bar.Input(1, 0, 300, 60);  // over the bar, far from the thumb
  EXPECT_EQ(bar.Thumb().GetCurrentLabelName(), "*OnMouse");
  bar.SetLock(true);
  bar.Input(1, 0, 300, 60);
  EXPECT_EQ(bar.Thumb().GetCurrentLabelName(), "*OnLock");
  EXPECT_EQ(bar.Bar().GetCurrentLabelName(), "*OnLock");
}

TEST_F(ScrollBarTest, LockingShowsOnBothPartsAtOnce) {
  TImageScrollBar bar(settings_, nullptr);
  Build(bar, 20, 20, 220, 20, false);
  // No input reaches the bar (disabled): the lock shows all the same.
  bar.Disable(false);
  bar.SetLock(true);
  EXPECT_EQ(bar.Thumb().GetCurrentLabelName(), "*OnLock");
  EXPECT_EQ(bar.Bar().GetCurrentLabelName(), "*OnLock");
  bar.SetLock(false);
  // Unlocking returns the thumb to *OffMouse, not to Normal.
  EXPECT_EQ(bar.Thumb().GetCurrentLabelName(), "*OffMouse");
}

TEST_F(ScrollBarTest, ScriptedMouseDragsTheThumb) {
  test::MouseRig rig;
  TImageScrollBar bar(settings_, nullptr);
  Build(bar, 20, 20, 220, 20, false);
  int changes = 0;
  bar.OnChange = [&](TImageScrollBar&) { ++changes; };
  struct Step {
    const char* what;
    int x;  // -1: press, -2: release
    int value;
    const char* thumb;
  };
  // A press at along 60 gives 25, and along 100 gives 45. Along 218 is past the track and clamps
  // to 100. At 400, off the bar, the value holds and the thumb shows *OffMouse. Coming back to
  // along 9 with the button still held drags again, down to 0.
  const Step steps[] = {
      {"hover", 160, 0, "*OnMouse"},          {"press", -1, 25, "*OnMouseDown"},
      {"drag", 200, 45, "*OnMouseDown"},      {"past the track", 318, 100, "*OnMouseDown"},
      {"off the bar", 400, 100, "*OffMouse"}, {"back", 109, 0, "*OnMouseDown"},
      {"release", -2, 0, "*OnMouse"},         {"move loose", 250, 0, "*OnMouse"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.x == -1 || s.x == -2) {
      rig.Button(s.x == -1);
    } else {
      rig.Move(s.x, 60);
    }
    // Each step updates and then feeds the rig's pointer and modifiers to Input.
    bar.Update(16);
    bar.Input(1, rig.input.Modifiers(), rig.input.MouseX(), rig.input.MouseY());
    EXPECT_EQ(bar.Value(), s.value);
    EXPECT_EQ(bar.Thumb().GetCurrentLabelName(), s.thumb);
  }
  // Four changes: 0 to 25, then 45, 100 and back to 0. The hover and the moves that change nothing
  // add none.
  EXPECT_EQ(changes, 4);
}

TEST_F(ScrollBarTest, ValueAndMaximumClamp) {
  TImageScrollBar bar(settings_, nullptr);
  Build(bar, 20, 20, 220, 20, false);
  int changes = 0;
  bar.OnChange = [&](TImageScrollBar&) { ++changes; };
  // Clamped to 0, which is already the value, so there is no callback.
  bar.SetValue(-5);
  EXPECT_EQ(bar.Value(), 0);
  EXPECT_EQ(changes, 0);
  bar.SetValue(500);
  EXPECT_EQ(bar.Value(), 100);
  EXPECT_EQ(changes, 1);
  // Maximums below 1 are ignored.
  bar.SetMax(0);
  EXPECT_EQ(bar.Max(), 100);
  bar.SetMax(-3);
  EXPECT_EQ(bar.Max(), 100);
  // A smaller maximum pulls the value down to it, which puts the thumb at the track end, x 300.
  bar.SetMax(40);
  EXPECT_EQ(bar.Value(), 40);
  EXPECT_EQ(bar.Thumb().X(), 300);
  // 10 of 40 is 50 of the 200 pixels: 100 + 10 + 50 - 10 = 150. The silent setter fires no
  // callback.
  bar.SetValueSilent(10);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(bar.Thumb().X(), 150);
}

TEST_F(ScrollBarTest, MovesAndFadesAsAWhole) {
  TImageScrollBar bar(settings_, nullptr);
  Build(bar, 20, 20, 220, 20, false);
  bar.SetValueSilent(50);
  // From 100,50 at depth 5 to 300,150 at depth 25 over 100 ms; at half time that is 200,100 and
  // 15.
  bar.SetPosition(300, 150, 25, 100);
  bar.SetAlpha(55, 100);
  bar.Update(50);
  EXPECT_EQ(bar.State().X, 200);
  EXPECT_EQ(bar.State().Y, 100);
  EXPECT_EQ(bar.State().Z, 15);
  EXPECT_EQ(bar.State().Alpha, 155);
  // The thumb keeps its 100-pixel offset for value 50 and its depth of bar plus 10, and both parts
  // carry the bar's alpha.
  EXPECT_EQ(bar.Thumb().X(), 300);
  EXPECT_EQ(bar.Thumb().Z(), 25);
  EXPECT_EQ(bar.Thumb().Alpha(), 155);
  EXPECT_EQ(bar.Bar().Alpha(), 155);
  bar.Update(50);
  bar.Update(50);
  EXPECT_EQ(bar.Bar().X(), 300);
  EXPECT_EQ(bar.Bar().Y(), 150);
  EXPECT_EQ(bar.Thumb().X(), 400);
  EXPECT_EQ(bar.Thumb().Z(), 35);
  EXPECT_EQ(bar.Bar().Alpha(), 55);
}

TEST_F(ScrollBarTest, SavedStateRoundTripsByteForByte) {
  TImageScrollBar bar(settings_, nullptr);
  Build(bar, 20, 20, 20, 220, true);
  bar.SetMax(300);
  bar.SetValueSilent(120);
  bar.SetPosition(40, 30, 7, 200);
  bar.SetAlpha(99, 100);
  bar.SetEasing(3);
  bar.SetLock(true);
  bar.Update(50);
  const std::string saved = Save(bar);
  ASSERT_GT(saved.size(), TScrollBarState::kSize);
  auto i32 = [&](const std::string& s, size_t at) { return static_cast<int32_t>(LoadU32LE(s.data() + at)); };
  EXPECT_EQ(i32(saved, 16), 1);
  // Names are stored as a length byte followed by the text in a field; the bar's name field starts
  // 128 bytes after the thumb's.
  EXPECT_EQ(saved.substr(20, 8), std::string("\x07thumb.b", 8));
  EXPECT_EQ(saved.substr(148, 6), std::string("\x05"
                                              "bar.b",
                                              6));
  EXPECT_EQ(i32(saved, 276), 120);
  EXPECT_EQ(i32(saved, 280), 300);
  EXPECT_EQ(i32(saved, 593), 40);
  EXPECT_EQ(i32(saved, 605), 150);
  EXPECT_EQ(i32(saved, 617), 99);
  EXPECT_EQ(saved[629], 3);
  EXPECT_EQ(saved[630], 1);

  TImageScrollBar copy(settings_, nullptr);
  ASSERT_TRUE(Load(copy, saved));
  EXPECT_EQ(copy.Value(), 120);
  EXPECT_TRUE(copy.Thumb().Locked());
  // The copy rebuilds its track from the reloaded parts: 220 - 10 = 210.
  EXPECT_EQ(copy.TrackEnd(), 210);
  EXPECT_EQ(copy.Thumb().Y(), bar.Thumb().Y());
  EXPECT_EQ(Save(copy), saved);
  copy.Update(50);
  bar.Update(50);
  // After the same update both still save the same bytes, so the move in progress was restored
  // too.
  EXPECT_EQ(Save(copy), Save(bar));
}

TEST_F(ScrollBarTest, PartsStoringTheLowestVolumeTypeRoundTrip) {
  TImageScrollBar bar(settings_, nullptr);
  Build(bar, 20, 20, 20, 220, true);
  std::string saved = Save(bar);
  // Each part's record stores its volume type plus 1 at byte 3142.
  const size_t part = (saved.size() - TScrollBarState::kSize) / 2;
  // Both part records have the same length, so the second starts half of what follows the block
  // later. 0x80000000 is INT32_MAX plus 1 after the wrap.
  for (size_t at : {TScrollBarState::kSize + 3142, TScrollBarState::kSize + part + 3142})
    StoreU32LE(saved.data() + at, 0x80000000u);
  TImageScrollBar copy(settings_, nullptr);
  ASSERT_TRUE(Load(copy, saved));
  EXPECT_EQ(copy.Thumb().State().VolumeType, INT32_MAX);
  EXPECT_EQ(copy.Bar().State().VolumeType, INT32_MAX);
  EXPECT_EQ(Save(copy), saved);
}

TEST_F(ScrollBarTest, DamagedRecordsLoadSafely) {
  TImageScrollBar bar(settings_, nullptr);
  Build(bar, 20, 20, 220, 20, false);
  bar.SetValueSilent(30);
  const std::string saved = Save(bar);
  auto put = [](std::string& s, size_t at, int32_t v) { StoreU32LE(s.data() + at, static_cast<uint32_t>(v)); };

  // A maximum of 0 would divide by zero when the thumb is placed.
  std::string zeroMax = saved;
  put(zeroMax, 280, 0);
  put(zeroMax, 276, 7);
  TImageScrollBar a(settings_, nullptr);
  ASSERT_TRUE(Load(a, zeroMax));
  // A maximum of 0 loads as 1, and the value 7 clamps to it.
  EXPECT_EQ(a.Max(), 1);
  EXPECT_EQ(a.Value(), 1);
  std::string negative = saved;
  put(negative, 276, -9);
  TImageScrollBar b(settings_, nullptr);
  ASSERT_TRUE(Load(b, negative));
  // A negative value clamps to 0.
  EXPECT_EQ(b.Value(), 0);

  // A name's length byte beyond its field reads only the field.
  std::string longName = saved;
  longName[20] = '\xFF';
  TImageScrollBar c(settings_, nullptr);
  ASSERT_TRUE(Load(c, longName));
  EXPECT_EQ(c.State().ThumbName.size(), TScrollBarState::kNameField);

  // Cut short: the block leaves the bar as it was; the parts fail.
  TImageScrollBar d(settings_, nullptr);
  d.SetMax(7);
  EXPECT_FALSE(Load(d, saved.substr(0, TScrollBarState::kSize - 1)));
  // The short block fails before changing the bar.
  EXPECT_EQ(d.Max(), 7);
  // A whole block followed by a part one byte short still fails.
  EXPECT_FALSE(Load(d, saved.substr(0, saved.size() - 1)));
}

}  // namespace
}  // namespace vnrun
