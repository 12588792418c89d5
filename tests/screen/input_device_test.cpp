/*
 * Tests the input layer that turns queued window events into key and mouse state for each frame.
 * The tests cover press, repeat and release queries, modifier matching, click tolerance, quick
 * taps caught between polls, mouse clamping, the wheel, injected keys, cursor hiding, the clock
 * wrap, and system key bindings saved to a stream. Events fed to the platform source take effect
 * only at the next Update. A manual clock drives every time rule, and each Step advances the clock
 * and then polls once. InputRig performs the first activation and waits out the quarter second
 * after it, so tests start with keys live.
 */
#include "screen/input_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/stream.h"
#include "platform/clock.h"
#include "platform/input_state.h"
#include "platform/virtual_keys.h"

namespace vnrun {
namespace {

TWindowEvent Key(bool down, int key) {
  TWindowEvent e;
  e.Kind = down ? TWindowEventKind::KeyDown : TWindowEventKind::KeyUp;
  e.Key = key;
  return e;
}

TWindowEvent Mouse(TWindowEventKind kind, int x, int y, int button = 0) {
  TWindowEvent e;
  e.Kind = kind;
  e.X = x;
  e.Y = y;
  e.Button = button;
  return e;
}

// A window with its input, past the quarter second of ignored keys that
// follows the first activation.
struct InputRig {
  InputRig() {
    input.Update();  // activation: clears, ignores keys for 250 ms
    Step(300);
  }
  void Step(uint32_t ms) {
    clock.Advance(ms);
    input.Update();
  }
  TPlatformInput source;
  TManualClock clock{1000};
  // Declared after source and clock because it binds to both when it is built, and members are
  // built in declaration order.
  TInput input{source, clock};
};

TEST(Input, QueryModesOverAHeldKey) {
  InputRig rig;
  rig.source.Feed(Key(true, 'A'));
  rig.Step(10);
  EXPECT_TRUE(rig.input.Check('A'));
  EXPECT_TRUE(rig.input.Check('A' | 0x20000));
  EXPECT_TRUE(rig.input.Check('A' | 0x40000));
  EXPECT_FALSE(rig.input.Check('A' | 0x30000));
  // 499 ms after the press frame, one short of the 500 ms repeat time.
  rig.Step(499);
  EXPECT_FALSE(rig.input.Check('A')) << "pressed only on its first frame";
  EXPECT_FALSE(rig.input.Check('A' | 0x30000)) << "499 ms is not yet a repeat";
  EXPECT_FALSE(rig.input.Check('A' | 0x20000));
  // At 500 ms the repeat begins, and the 0x20000 form answers true again along with it.
  rig.Step(1);
  EXPECT_TRUE(rig.input.Check('A' | 0x30000));
  EXPECT_TRUE(rig.input.Check('A' | 0x20000));
  rig.Step(16);
  EXPECT_TRUE(rig.input.Check('A' | 0x30000)) << "every later frame repeats";
  rig.source.Feed(Key(false, 'A'));
  // The frame after the release answers the 0x10000 query, and only that frame.
  rig.Step(16);
  EXPECT_TRUE(rig.input.Check('A' | 0x10000));
  EXPECT_FALSE(rig.input.Check('A' | 0x40000));
  rig.Step(16);
  EXPECT_FALSE(rig.input.Check('A' | 0x10000));
  EXPECT_FALSE(rig.input.Check(272 | 0x40000));
  EXPECT_FALSE(rig.input.Check('A' | 0x50000));
}

// The repeat time runs from the frame that found the key down after one
// that did not, for each key on its own; keys the poll never reads (the lock
// and IME keys 20-26, and codes past 183) never go down.
TEST(Input, RepeatTimeStartsAtEachNewPressAndUnreadKeysStayUp) {
  InputRig rig;
  rig.source.Feed(Key(true, 'A'));
  rig.Step(16);
  // A's hold counts from the previous poll; B comes 300 ms later, so A has been held 500 ms and B
  // 200 ms.
  rig.Step(300);
  rig.source.Feed(Key(true, 'B'));
  rig.Step(200);
  EXPECT_TRUE(rig.input.Check('A' | 0x30000)) << "A held 500 ms";
  EXPECT_FALSE(rig.input.Check('B' | 0x30000)) << "B held 200 ms";
  rig.source.Feed(Key(false, 'A'));
  rig.Step(16);
  // A is pressed again, so its repeat time restarts while B's does not.
  rig.source.Feed(Key(true, 'A'));
  rig.Step(16);
  rig.Step(400);
  EXPECT_FALSE(rig.input.Check('A' | 0x30000)) << "pressed again 400 ms ago";
  EXPECT_FALSE(rig.input.Check('B' | 0x30000)) << "B held 432 ms";
  rig.Step(100);
  EXPECT_TRUE(rig.input.Check('A' | 0x30000));
  EXPECT_TRUE(rig.input.Check('B' | 0x30000)) << "B held on all along";
  for (int key : {20, 26, 184, 200}) {
    rig.source.Feed(Key(true, key));
    rig.Step(16);
    EXPECT_FALSE(rig.input.Check(key | 0x40000)) << key;
  }
  // 19 is read, just below the unread codes 20-26.
  rig.source.Feed(Key(true, 19));
  rig.Step(16);
  EXPECT_TRUE(rig.input.Check(19 | 0x40000));
}

TEST(Input, ModifiersMustMatchExactly) {
  InputRig rig;
  rig.source.Feed(Key(true, vk::Control));
  rig.source.Feed(Key(true, 'S'));
  rig.Step(16);
  EXPECT_TRUE(rig.input.Check('S' | kKeyCtrl));
  EXPECT_FALSE(rig.input.Check('S'));
  EXPECT_FALSE(rig.input.Check('S' | kKeyCtrl | kKeyShift));
  EXPECT_TRUE(rig.input.Check(vk::Control | 0x40000)) << "a modifier key itself always matches";
  EXPECT_EQ(rig.input.Modifiers(), 4);
}

TEST(Input, KeysAreIgnoredForAQuarterSecondAfterActivation) {
  TPlatformInput source;
  TManualClock clock(5);
  TInput input(source, clock);
  source.Feed(Key(true, 'Z'));
  // The first Update is the activation; Z, already down, is ignored for 250 ms from it.
  input.Update();
  clock.Advance(249);
  input.Update();
  EXPECT_FALSE(input.Check('Z' | 0x40000));
  clock.Advance(1);
  input.Update();
  EXPECT_TRUE(input.Check('Z' | 0x40000));
  // Losing and regaining focus starts the quiet time again.
  source.Feed(MakeWindowEvent(TWindowEventKind::FocusLost));
  input.Update();
  source.Feed(MakeWindowEvent(TWindowEventKind::FocusGained));
  source.Feed(Key(true, 'Z'));
  clock.Advance(10);
  input.Update();
  EXPECT_FALSE(input.Check('Z' | 0x40000));
}

TEST(Input, ClickToleranceAndClickPoint) {
  InputRig rig;
  struct Case {
    int releaseX, releaseY;
    // A release within 15 pixels of the press on each axis counts as a click, and 16 does not.
    bool clicked;
  } cases[] = {{100, 100, true}, {115, 85, true}, {116, 100, false}, {100, 84, false}};
  // Held across a poll, or pressed and let go between two polls (a quick
  // click): the poll that sees the press sees the pointer where it was.
  for (bool quick : {false, true}) {
    for (const auto& c : cases) {
      rig.source.Feed(Mouse(TWindowEventKind::MouseDown, 100, 100, 1));
      if (quick) rig.source.Feed(Mouse(TWindowEventKind::MouseUp, c.releaseX, c.releaseY, 1));
      rig.Step(16);
      EXPECT_TRUE(rig.input.Check(vk::LButton)) << quick;
      EXPECT_EQ(rig.input.MouseX(), 100);
      EXPECT_EQ(rig.input.ClickX(), 100);
      if (!quick) rig.source.Feed(Mouse(TWindowEventKind::MouseUp, c.releaseX, c.releaseY, 1));
      rig.Step(16);
      EXPECT_EQ(rig.input.Check(vk::LButton | 0x10000), c.clicked) << quick << " " << c.releaseX << "," << c.releaseY;
      // The key list counts the release without the tolerance.
      auto list = rig.input.GetKeyList(0x10000);
      ASSERT_EQ(list->Count(), 1u);
      EXPECT_EQ((*list)[0], std::to_string(1 | 0x10000));
    }
  }
  // The count reaches 8 for the eight presses, including the four whose release fell outside the
  // tolerance.
  EXPECT_EQ(rig.input.ClickCount(), 8);
  rig.Step(16);
  EXPECT_FALSE(rig.input.Check(vk::LButton | 0x10000)) << "a quick click is one press and one release";
}

TEST(Input, AQuickTapOfKeysIsSeenByOnePoll) {
  InputRig rig;
  // Shift+A typed and let go between two polls: pressed with its modifier.
  for (const auto& [down, key] :
       std::vector<std::pair<bool, int>>{{true, vk::Shift}, {true, 'A'}, {false, 'A'}, {false, vk::Shift}})
    rig.source.Feed(Key(down, key));
  rig.Step(16);
  EXPECT_TRUE(rig.input.Check('A' | kKeyShift));
  EXPECT_TRUE(rig.input.Check('A' | kKeyShift | 0x40000));
  // For that poll Modifiers still reports the tapped modifier, although it was let go before the
  // poll.
  EXPECT_EQ(rig.input.Modifiers(), 1);
  rig.Step(16);
  EXPECT_TRUE(rig.input.Check('A' | 0x10000));
  EXPECT_FALSE(rig.input.Check('A' | 0x40000));
  rig.Step(16);
  EXPECT_FALSE(rig.input.Check('A' | 0x10000));
}

TEST(Input, AQuickTapThatNoPollReadsIsDropped) {
  const struct {
    const char* name;
    void (*set)(InputRig& rig, bool on);
  } cases[] = {
      {"the keyboard ignore time",
       [](InputRig& rig, bool on) {
         // Clear restarts the quiet time that follows activation.
         if (on) rig.input.Clear();
       }},
      {"a suppressed keyboard", [](InputRig& rig, bool on) { rig.input.KeyboardSuppressed = on; }},
      {"keyboard polling off", [](InputRig& rig, bool on) { rig.input.KeyboardPolling = !on; }},
      {"an inactive window", [](InputRig& rig, bool on) { rig.source.SetWindowActive(!on); }},
  };
  for (const auto& c : cases) {
    InputRig rig;
    c.set(rig, true);
    rig.source.Feed(Key(true, 'A'));
    rig.source.Feed(Key(false, 'A'));
    rig.source.Feed(Mouse(TWindowEventKind::MouseDown, 100, 100, 1));
    rig.source.Feed(Mouse(TWindowEventKind::MouseUp, 100, 100, 1));
    rig.source.Feed(Mouse(TWindowEventKind::MouseMove, 300, 200));
    rig.Step(16);
    // The blocker is lifted before the checks, so a false answer can only come from the poll that
    // missed the tap.
    c.set(rig, false);
    for (int poll = 0; poll < 2; ++poll) {
      for (int key : {static_cast<int>('A'), vk::LButton}) {
        EXPECT_FALSE(rig.input.Check(key | 0x40000)) << c.name << " " << key;
        EXPECT_FALSE(rig.input.Check(key | 0x10000)) << c.name << " " << key;
      }
      rig.Step(300);
    }
    // The pointer move is kept in every case even though the taps are lost.
    EXPECT_EQ(rig.input.MouseX(), 300) << c.name;
  }
}

TEST(Input, MouseIsClampedToTheClipRectAndTheScreen) {
  InputRig rig;
  rig.source.SetClientSize(800, 600);
  rig.source.Feed(Mouse(TWindowEventKind::MouseMove, 900, -5));
  rig.Step(16);
  // Clamped to one less than the client size on the right, and to 0 at the top.
  EXPECT_EQ(rig.input.MouseX(), 799);
  EXPECT_EQ(rig.input.MouseY(), 0);
  rig.input.SetClipRect(100, 100, 200, 200);
  rig.Step(16);
  // The clip rect's far edge is not included: 200 gives 199.
  EXPECT_EQ(rig.input.MouseX(), 199);
  EXPECT_EQ(rig.input.MouseY(), 100);
  std::vector<std::pair<int, int>> warps;
  rig.source.WarpMouse = [&](int x, int y) { warps.push_back({x, y}); };
  // LogicalToClient warps the pointer once, through the source's callback, to a point inside the
  // clip rect.
  rig.input.LogicalToClient(0, 500);
  ASSERT_EQ(warps.size(), 1u);
  EXPECT_EQ(warps[0], (std::pair<int, int>{101, 198}));
}

TEST(Input, WheelAndKeyList) {
  InputRig rig;
  TWindowEvent wheel;
  wheel.Kind = TWindowEventKind::MouseWheel;
  // A positive wheel delta counts as the wheel-up key for a single poll.
  wheel.Y = 2;
  rig.source.Feed(wheel);
  rig.Step(16);
  EXPECT_TRUE(rig.input.Check(kWheelUpKey));
  EXPECT_FALSE(rig.input.Check(kWheelDownKey | 0x40000));
  EXPECT_EQ(rig.input.PreviousWheelDelta(), 2);
  rig.Step(16);
  EXPECT_FALSE(rig.input.Check(kWheelUpKey | 0x40000));

  rig.source.Feed(Key(true, vk::Shift));
  rig.Step(16);
  rig.Step(16);
  // Held keys are listed as decimal key codes.
  auto list = rig.input.GetKeyList(0x40000);
  ASSERT_EQ(list->Count(), 1u);
  EXPECT_EQ((*list)[0], "16");
  rig.source.Feed(Key(true, 'Q'));
  rig.Step(16);
  // A key pressed while Shift is held is listed as its code with the Shift bit, and Shift itself
  // is not listed.
  list = rig.input.GetKeyList(0);
  ASSERT_EQ(list->Count(), 1u);
  EXPECT_EQ((*list)[0], std::to_string('Q' | kKeyShift));
}

TEST(Input, InjectedKeysReleaseTheirModifiers) {
  InputRig rig;
  rig.input.InjectKey('S' | kKeyCtrl | kKeyShift | 0x20000);
  rig.Step(16);
  EXPECT_TRUE(rig.input.Check('S' | kKeyCtrl | kKeyShift)) << "pressed with both modifiers";
  rig.Step(16);
  EXPECT_TRUE(rig.input.Check('S' | kKeyCtrl | kKeyShift | 0x10000)) << "then released";
  rig.Step(16);
  rig.Step(16);
  // After two more polls no injected key or modifier is left down in the source.
  for (int key : {vk::Shift, vk::Control, vk::Menu, static_cast<int>('S')})
    EXPECT_FALSE(rig.source.KeyDown(key)) << key;
  EXPECT_EQ(rig.input.Modifiers(), 0);

  // A press alone keeps its key and modifier down; the release lets both go.
  rig.input.InjectKey('D' | kKeyAlt);
  rig.Step(16);
  EXPECT_TRUE(rig.source.KeyDown('D'));
  EXPECT_TRUE(rig.source.KeyDown(vk::Menu));
  rig.input.InjectKey('D' | kKeyAlt | 0x10000);
  rig.Step(16);
  rig.Step(16);
  EXPECT_FALSE(rig.source.KeyDown('D'));
  EXPECT_FALSE(rig.source.KeyDown(vk::Menu));

  // Wheel keys can be injected as well.
  rig.input.InjectKey(kWheelDownKey);
  rig.Step(16);
  EXPECT_TRUE(rig.input.Check(kWheelDownKey));
}

TEST(Input, CursorHidesAfterIdleTime) {
  InputRig rig;
  std::vector<bool> shown;
  rig.source.ShowCursor = [&](bool s) { shown.push_back(s); };
  // 1000 ms without a move hides the cursor, and the next move shows it again.
  rig.input.SetCursorHideTime(1000);
  rig.source.Feed(Mouse(TWindowEventKind::MouseMove, 10, 10));
  rig.Step(16);
  rig.Step(999);
  EXPECT_TRUE(rig.input.CursorShown());
  rig.Step(1);
  EXPECT_FALSE(rig.input.CursorShown());
  rig.source.Feed(Mouse(TWindowEventKind::MouseMove, 11, 10));
  rig.Step(16);
  EXPECT_TRUE(rig.input.CursorShown());
  // The callback fires only on a change: one hide, then one show.
  EXPECT_EQ(shown, (std::vector<bool>{false, true}));
  // SetCursorVisible(false) hides the cursor at once, without waiting for the idle time.
  rig.input.SetCursorVisible(false);
  EXPECT_FALSE(rig.input.CursorShown());
}

TEST(Input, ClockWrapNeverGivesNegativeTimes) {
  TPlatformInput source;
  // 256 ms before the 32-bit tick count wraps.
  TManualClock clock(0xFFFFFF00u);
  TInput input(source, clock);
  input.Update();
  clock.Advance(300);  // wraps the 32-bit tick count
  input.Update();
  // The quiet time after activation spans the wrap, so W is seen only if the 300 ms are measured
  // as 300 ms and not as a negative difference.
  source.Feed(Key(true, 'W'));
  clock.Advance(16);
  input.Update();
  EXPECT_TRUE(input.Check('W'));
  clock.Advance(600);
  input.Update();
  EXPECT_TRUE(input.Check('W' | 0x30000));
}

TEST(SystemKey, BindingsAndStream) {
  InputRig rig;
  TRukSystemKey keys(&rig.input);
  keys.Add('M', "menu", "", "", "");
  // A second binding for M is ignored, and the first one stays.
  keys.Add('M', "other", "", "", "");
  keys.Add(vk::Escape, "exit", "t", "1", "s");
  ASSERT_EQ(keys.Count(), 2);
  EXPECT_EQ(keys.Items(0).Action, "menu");
  rig.source.Feed(Key(true, vk::Escape));
  rig.Step(16);
  ASSERT_NE(keys.PressedBinding(), nullptr);
  EXPECT_EQ(keys.PressedBinding()->Action, "exit");
  // While disabled, no binding is reported as pressed.
  keys.Disabled = true;
  EXPECT_EQ(keys.PressedBinding(), nullptr);

  TMemoryStream saved;
  keys.SaveToStream(saved);
  TRukSystemKey copy(&rig.input);
  saved.SetPosition(0);
  ASSERT_TRUE(copy.LoadFromStream(saved));
  EXPECT_TRUE(copy.Disabled);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Items(1).Spare, "s");
  // A cut every third byte of the saved stream fails and leaves no bindings.
  for (int64_t cut = 0; cut < saved.Size(); cut += 3) {
    TMemoryStream shortStream(saved.Memory(), static_cast<size_t>(cut));
    EXPECT_FALSE(copy.LoadFromStream(shortStream)) << cut;
    EXPECT_EQ(copy.Count(), 0);
  }
  keys.Remove('M');
  EXPECT_EQ(keys.Count(), 1);
  keys.Clear();
  // Clear also turns Disabled back off.
  EXPECT_FALSE(keys.Disabled);
}

}  // namespace
}  // namespace vnrun
