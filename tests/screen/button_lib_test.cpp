/*
 * These tests drive a button built on a message window through two animations: "full.b" has every
 * state but the held-down check and lock ones, and "sparse.b" has only four, so label fallback can
 * be compared side by side. A MouseRig feeds scripted pointer input that Update and PollInput read
 * each frame. Clicks are filtered by hit, input mask, lock and visibility, and each accepted click
 * starts a four-frame delay. Check and lock setters fire callbacks only on a change. The saved
 * record is the message window's record followed by a fixed-size button block, and the last test
 * runs the same animation through TLockImage.
 */
#include "screen/button_lib.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/stream.h"
#include "screen/lock_image.h"
#include "screen/message_fixture.h"
#include "screen/state_fixture.h"

namespace vnrun {
namespace {

using test::MouseRig;

class ButtonLibTest : public test::StateObjectTest {
 protected:
  void SetUp() override {
    StateObjectTest::SetUp();
    // Every state but the held-down ones of check and lock, so those fall
    // back; "sparse" has only the last resorts.
    game_.WriteFile("full.b",
                    test::HitRectAnimation(
                        100, 100,
                        {"Normal", "*OnMouse", "*OnMouseDown", "*OffMouse", "*OnClick", "*OnCheck", "*OnCheckOnMouse",
                         "*OnCheckOffMouse", "*OnCheckClick", "*OffCheck", "*OnLock", "*OnLockOnMouse", "*OffLock"}));
    // With only "Normal", "*OnMouse", "*OnCheck" and "*OnLock", every other state must fall back
    // to one of these, as the sparse column of the steps shows.
    game_.WriteFile("sparse.b", test::HitRectAnimation(100, 100, {"Normal", "*OnMouse", "*OnCheck", "*OnLock"}));
  }
};

TEST_F(ButtonLibTest, ScriptedMouseWalksTheStatesAndFallBacks) {
  struct Step {
    const char* what;
    std::function<void(MouseRig&, TButtonLib&)> act;
    const char* full;
    const char* sparse;
  };
  // Both helpers return step actions that capture their arguments by value, so each step keeps its
  // own point or button state.
  auto move = [](int x, int y) { return [x, y](MouseRig& r, TButtonLib&) { r.Move(x, y); }; };
  auto button = [](bool down) { return [down](MouseRig& r, TButtonLib&) { r.Button(down); }; };
  const std::vector<Step> steps = {
      {"outside", move(20, 20), "Normal", "Normal"},
      {"enter", move(150, 150), "*OnMouse", "*OnMouse"},
      {"press", button(true), "*OnMouseDown", "*OnMouse"},
      {"release", button(false), "*OnMouse", "*OnMouse"},
      {"check", [](MouseRig&, TButtonLib& b) { b.SetCheck(true); }, "*OnCheckOnMouse", "*OnCheck"},
      {"press checked", button(true), "*OnCheckOnMouse", "*OnCheck"},
      {"release checked", button(false), "*OnCheckOnMouse", "*OnCheck"},
      {"leave checked", move(20, 20), "*OnCheckOffMouse", "*OnCheck"},
      {"lock", [](MouseRig&, TButtonLib& b) { b.SetLock(true); }, "*OnLock", "*OnLock"},
      {"enter locked", move(150, 150), "*OnLockOnMouse", "*OnLock"},
      {"press locked", button(true), "*OnLockOnMouse", "*OnLock"},
      {"release locked", button(false), "*OnLockOnMouse", "*OnLock"},
      {"leave locked", move(20, 20), "*OnLock", "*OnLock"},
      // The check holds over the lock's leaving state.
      {"unlock", [](MouseRig&, TButtonLib& b) { b.SetLock(false); }, "*OnCheck", "*OnCheck"},
      {"uncheck", [](MouseRig&, TButtonLib& b) { b.SetCheck(false); }, "*OffCheck", "*OnCheck"},
      {"enter again", move(150, 150), "*OnMouse", "*OnMouse"},
      {"leave again", move(20, 20), "*OffMouse", "*OnMouse"},
  };
  // The same script runs over both files, and the expected label is taken from the column that
  // matches the file.
  for (const char* file : {"full.b", "sparse.b"}) {
    SCOPED_TRACE(file);
    const bool full = std::string(file) == "full.b";
    MouseRig rig;
    TButtonLib btn(settings_, autoPlayTimer_, nullptr, &rig.input);
    ASSERT_TRUE(btn.LoadImage(file, true));
    // At this placement the steps' point 150,150 counts as inside the button and 20,20 as outside.
    btn.SetPosition(100, 100, 0, 100, 100, 0, 0);
    btn.Show();
    int checked = 0, unchecked = 0;
    btn.OnChecked = [&](TButtonLib&) { ++checked; };
    btn.OnUnchecked = [&](TButtonLib&) { ++unchecked; };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      // Each step acts first, then runs one 16 ms Update and a PollInput, so the label is checked
      // only after the new mouse state has been read.
      s.act(rig, btn);
      btn.Update(-1, 16);
      btn.PollInput(1);
      EXPECT_EQ(btn.GetCurrentLabelName(), full ? s.full : s.sparse);
    }
    // Over the whole script the check flag changes once each way, so each callback must fire
    // exactly once.
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(unchecked, 1);
  }
}

TEST_F(ButtonLibTest, ClicksShowTheirStateAndHoldTheDelay) {
  for (const char* file : {"full.b", "sparse.b"}) {
    SCOPED_TRACE(file);
    const bool full = std::string(file) == "full.b";
    TButtonLib btn(settings_, autoPlayTimer_, nullptr);
    ASSERT_TRUE(btn.LoadImage(file, true));
    btn.SetPosition(100, 100, 0, 100, 100, 0, 0);
    btn.Show();
    btn.Update(-1, 16);
    int clicks = 0;
    btn.OnClicked = [&](TButtonLib&) { ++clicks; };

    // The point 20,20 lies outside the button, so this click is a miss.
    EXPECT_FALSE(btn.Click(1, 20, 20)) << "a miss";
    // Mask 1 leaves out click kind 2, while mask 3 admits kinds 1 and 2.
    btn.SetInputMask(1);
    EXPECT_FALSE(btn.Click(2, 150, 150)) << "a kind the input mask leaves out";
    btn.SetInputMask(3);
    EXPECT_TRUE(btn.Click(1, 150, 150));
    EXPECT_EQ(btn.GetCurrentLabelName(), full ? "*OnClick" : "Normal");
    // The delay starts at 4 and each Update lowers it by one until it stops at 0: 4, 3, 2, 1, 0,
    // 0.
    EXPECT_EQ(btn.ClickDelay(), 4);
    for (int left : {3, 2, 1, 0, 0}) {
      btn.Update(-1, 16);
      EXPECT_EQ(btn.ClickDelay(), left);
    }
    // The next mouse update leaves the click state.
    btn.Input(1, 0, 150, 150);
    // Once the delay has run out, a mouse update at the same point replaces the click state with
    // the hover state.
    EXPECT_EQ(btn.GetCurrentLabelName(), "*OnMouse");

    // A checked button without "*OnCheckClick" keeps its state, but the
    // click still counts.
    btn.SetCheck(true);
    // The click is accepted and counted whether or not the checked click state exists in the
    // animation.
    EXPECT_TRUE(btn.Click(1, 150, 150));
    EXPECT_EQ(btn.GetCurrentLabelName(), full ? "*OnCheckClick" : "*OnCheck");

    // Locked or disabled, nothing happens.
    btn.SetLock(true);
    const std::string locked = btn.GetCurrentLabelName();
    // A locked button refuses the click and keeps whatever label it had before.
    EXPECT_FALSE(btn.Click(1, 150, 150));
    EXPECT_EQ(btn.GetCurrentLabelName(), locked);
    btn.SetLock(false);
    btn.Hide();
    EXPECT_FALSE(btn.Click(1, 150, 150));
    // Only the unmasked hit and the checked click were counted; the miss, masked, locked and
    // hidden clicks were not.
    EXPECT_EQ(clicks, 2);
  }
}

TEST_F(ButtonLibTest, FlagsOnlyActOnAChange) {
  TButtonLib btn(settings_, autoPlayTimer_, nullptr);
  ASSERT_TRUE(btn.LoadImage("full.b", true));
  btn.Show();
  int checked = 0, unchecked = 0;
  btn.OnChecked = [&](TButtonLib&) { ++checked; };
  btn.OnUnchecked = [&](TButtonLib&) { ++unchecked; };
  // The button starts unchecked, so this call is not a change and fires nothing; the repeated true
  // call below fires nothing either.
  btn.SetCheck(false);
  btn.SetCheck(true);
  btn.SetCheck(true);
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(unchecked, 0);
  btn.SetLabel("Normal", true);
  btn.SetLock(false);
  // SetLock(false) on an unlocked button changes nothing, so the label set by hand stays.
  EXPECT_EQ(btn.GetCurrentLabelName(), "Normal") << "no change, no mouse update";
  btn.Reset();
  EXPECT_FALSE(btn.Checked());
  EXPECT_FALSE(btn.Locked());
}

TEST_F(ButtonLibTest, SavedStateRoundTripsByteForByte) {
  TButtonLib btn(settings_, autoPlayTimer_, nullptr);
  ASSERT_TRUE(btn.LoadImage("full.b", true));
  btn.SetPosition(100, 100, 0, 100, 100, 0, 0);
  btn.Show();
  btn.Update(-1, 16);
  btn.SetCheck(true);
  btn.SetLock(true);
  // Locking and then unlocking leaves the lock flag clear. The click then sets the delay to 4, and
  // one Update lowers it to 3 before saving.
  btn.SetLock(false);
  ASSERT_TRUE(btn.Click(1, 150, 150));
  btn.Update(-1, 16);
  const std::string saved = Save(btn);
  ASSERT_GE(saved.size(), TButtonState::kSize);
  // The button block is the last kSize bytes of the record.
  const std::string block = saved.substr(saved.size() - TButtonState::kSize);
  std::string expected(TButtonState::kSize, '\0');
  expected[0] = 1;  // checked
  // Byte 1, the lock flag, stays 0 because the button was unlocked before saving.
  expected[2] = 3;  // click delay, little-endian
  EXPECT_EQ(block, expected);

  TButtonLib copy(settings_, autoPlayTimer_, nullptr);
  ASSERT_TRUE(Load(copy, saved));
  EXPECT_TRUE(copy.Checked());
  EXPECT_FALSE(copy.Locked());
  EXPECT_EQ(copy.ClickDelay(), 3);
  EXPECT_EQ(copy.GetCurrentLabelName(), "*OnCheckClick");
  EXPECT_EQ(Save(copy), saved);

  // A delay from a damaged record comes back within its four frames; a
  // record cut short fails and keeps the flags.
  std::string damaged = saved;
  // Overwriting byte 5 of the block puts the stored delay out of range, yet Load still succeeds
  // and the delay comes back as 4.
  damaged[saved.size() - TButtonState::kSize + 5] = '\x7F';
  TButtonLib third(settings_, autoPlayTimer_, nullptr);
  ASSERT_TRUE(Load(third, damaged));
  EXPECT_EQ(third.ClickDelay(), 4);
  TButtonLib fourth(settings_, autoPlayTimer_, nullptr);
  // A record one byte short fails to load, and the button keeps its unchecked default.
  EXPECT_FALSE(Load(fourth, saved.substr(0, saved.size() - 1)));
  EXPECT_FALSE(fourth.Checked());
}

TEST_F(ButtonLibTest, TextAppearsAtOnceAndTheRecordCarriesTheWindow) {
  test::TFixedGlyphs glyphs;
  TButtonLib btn(settings_, autoPlayTimer_, nullptr);
  btn.SetGlyphs(&glyphs);
  ASSERT_TRUE(btn.LoadImage("full.b", true));
  btn.SetPosition(100, 100, 0, 100, 100, 0, 0);
  btn.Show();
  btn.SetTextArea(96, 32);
  const std::string blank = btn.Surface().PixelHash();
  glyphs.Drawn.clear();

  // No frame passes: the whole text is there, and a text longer than the
  // area runs on below it instead of waiting for a click; waits are skipped.
  btn.AddText(test::Sj("あ[w,500]いう"));
  std::string typed;
  for (const auto& g : glyphs.Text()) typed += g.Text + "@" + std::to_string(g.X) + "," + std::to_string(g.Y) + " ";
  // The glyph positions show the third glyph placed on a second row below the first, instead of
  // the text waiting for a page click.
  EXPECT_EQ(typed, "あ@0,0 い@32,0 う@0,32 ");
  EXPECT_EQ(btn.GetTextState(), 0);
  EXPECT_NE(btn.Surface().PixelHash(), blank);
  btn.SetCheck(true);
  btn.Update(-1, 16);

  // The record is the window's own record with the button block after it.
  const std::string saved = Save(btn);
  TMemoryStream window;
  static_cast<TMessageLib&>(btn).SaveState(window);
  // The button's record must be exactly the window's record plus one button block, with nothing
  // else added.
  ASSERT_EQ(saved.size(), window.Data().size() + TButtonState::kSize);
  EXPECT_EQ(saved.substr(0, window.Data().size()),
            std::string(reinterpret_cast<const char*>(window.Memory()), window.Data().size()));
  EXPECT_EQ(saved[saved.size() - TButtonState::kSize], 1) << "checked";

  test::TFixedGlyphs copyGlyphs;
  TButtonLib copy(settings_, autoPlayTimer_, nullptr);
  copy.SetGlyphs(&copyGlyphs);
  ASSERT_TRUE(Load(copy, saved));
  EXPECT_TRUE(copy.Checked());
  EXPECT_EQ(copy.Text(), btn.Text());
  EXPECT_FALSE(copy.TextState().Paging);
  EXPECT_EQ(copy.TextState().Delay, -1);
  // The restored surface matching the original shows that the text is drawn again on load.
  EXPECT_EQ(copy.Surface().PixelHash(), btn.Surface().PixelHash()) << "the text is drawn again";
  EXPECT_EQ(Save(copy), saved);
}

TEST_F(ButtonLibTest, LockImageLeavesItsLockThroughOffLock) {
  MouseRig rig;
  TLockImage img(settings_, nullptr, &rig.input);
  ASSERT_TRUE(img.LoadImage("full.b", true));
  img.SetPosition(100, 100, 0, 100, 100, 0, 0);
  img.Show();
  auto frame = [&] {
    img.Update(-1, 16);
    img.PollInput(1);
  };
  img.SetLocked(true);
  rig.Move(150, 150);
  frame();
  EXPECT_EQ(img.GetCurrentLabelName(), "*OnLockOnMouse");
  rig.Move(20, 20);
  frame();
  EXPECT_EQ(img.GetCurrentLabelName(), "*OnLock") << "no \"*OnLockOffMouse\": the last resort";
  img.SetLocked(false);
  frame();
  // Unlocking passes through "*OffLock", and the next frame with the pointer inside replaces it
  // with "*OnMouse".
  EXPECT_EQ(img.GetCurrentLabelName(), "*OffLock");
  rig.Move(150, 150);
  frame();
  EXPECT_EQ(img.GetCurrentLabelName(), "*OnMouse");
}

}  // namespace
}  // namespace vnrun
