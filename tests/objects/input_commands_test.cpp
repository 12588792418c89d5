// The input object's commands on the engine's input state: keys and wheel
// steps injected by the script, the cursor and focus settings the frame loop
// hands on, the focus moves and the last clicked button.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "objects/kinds/button_object.h"
#include "objects/object_manager.h"
#include "objects/object_space.h"
#include "platform/clock.h"
#include "platform/input_state.h"
#include "platform/virtual_keys.h"
#include "screen/input_device.h"
#include "script_runner.h"

namespace vnrun {
namespace {

using test::Lines;
using test::TScriptRunner;

TWindowEvent KeyEvent(bool down, int key) {
  TWindowEvent e;
  e.Kind = down ? TWindowEventKind::KeyDown : TWindowEventKind::KeyUp;
  e.Key = key;
  return e;
}

// An interpreter over an input state of its own, past the quarter second
// of ignored keys that follows the window's activation.
class InputCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = std::make_unique<TScriptRunner>(std::vector<test::TPackFile>{
        {"StartUp.s", Lines({"@@top", "\\gvar,btn,b1\\gvar,btn,b2\\gvar,btn,b3\\gvar,inp,in"})}});
    run_->Run();
    run_->Engine().Input = &input_;
    source_.SetClientSize(640, 480);
    Poll(0);
    Poll(300);
  }
  void Poll(uint32_t ms) {
    clock_.Advance(ms);
    input_.Update();
  }
  // Statements on the input object.
  void In(const std::string& statements) { run_->Game().ExecuteLine("\\scp,in" + statements); }
  int32_t Result(int i = 0) { return run_->Int("ResultInt[" + std::to_string(i) + "]"); }
  TRukObjectDataButton& Button(const char* name) {
    return dynamic_cast<TRukObjectDataButton&>(*ObjectManagerOf(run_->Game())->Find(std::string("0_") + name + ",0"));
  }

  std::unique_ptr<TScriptRunner> run_;
  TPlatformInput source_;
  TManualClock clock_{1000};
  TInput input_{source_, clock_};
};

TEST_F(InputCommandsTest, InjectedKeysAndWheelStepsAreSeen) {
  In("\\k,65,66");
  EXPECT_EQ(Result(), 0);
  // A held 'B' and a wheel step away from the player, through our own state.
  In("\\sk,66\\sk,240");
  Poll(16);
  In("\\k,65,66");
  EXPECT_EQ(Result(), 1);
  In("\\k,65");
  EXPECT_EQ(Result(), 0);
  In("\\k,16450");  // Shift+B
  EXPECT_EQ(Result(), 0) << "the modifiers must match";
  In("\\mw");
  EXPECT_EQ(Result(), 1);
  In("\\sk,241");
  Poll(16);
  In("\\mw");
  EXPECT_EQ(Result(), -1);
  EXPECT_TRUE(run_->Errors().empty());
}

TEST_F(InputCommandsTest, KeyListKeepsTheFirstSixteenCodes) {
  for (int key = 'A'; key <= 'T'; ++key) source_.Feed(KeyEvent(true, key));  // 20 keys held
  Poll(16);
  In("\\kl,262144,262144");  // held, twice
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Result(i), 0x40000 | ('A' + i)) << i;
  EXPECT_EQ(Result(16), 0) << "the seventeenth is not kept";
  // Each mode's codes follow the previous mode's.
  In("\\kl,65536,262144");  // let go, then held
  EXPECT_EQ(Result(0), 0x40000 | 'A') << "no key was let go";
}

TEST_F(InputCommandsTest, MouseCursorAndFocusSettings) {
  In("\\smp,123,45");
  Poll(16);  // the logical position is the poll's
  In("\\mp");
  EXPECT_EQ(Result(0), 123);
  EXPECT_EQ(Result(1), 45);
  In("\\ms,0\\mh,2500\\bsv,3,7");
  const TScriptRunState& rs = run_->Game().RunState;
  EXPECT_EQ(rs.CursorVisible, 0);
  EXPECT_EQ(rs.CursorHideTime, 2500);
  EXPECT_EQ(rs.FocusWeightAlong, 3);
  EXPECT_EQ(rs.FocusWeightAcross, 7);
  In("\\?bsv");
  EXPECT_EQ(Result(0), 3);
  EXPECT_EQ(Result(1), 7);
}

TEST_F(InputCommandsTest, FocusMovesTakeTheEightWordsInAnyCase) {
  In("\\bs,\"UP\"\\bs,\"down\"\\bs,\"Left\"\\bs,\"right\"\\bs,\"TabNext\"\\bs,\"tabprev\"\\bs,\"tab100next\""
     "\\bs,\"tab100prev\"\\bs,\"north\"\\bs,\"\"\\bs,\"tab\"");
  const std::vector<int> moves = {static_cast<int>(TFocusMove::Up),
                                  static_cast<int>(TFocusMove::Down),
                                  static_cast<int>(TFocusMove::Left),
                                  static_cast<int>(TFocusMove::Right),
                                  1001,
                                  999,
                                  1100,
                                  900};
  EXPECT_EQ(run_->Loop().FocusMoves, moves) << "another word does nothing";
  EXPECT_TRUE(run_->Errors().empty());
}

TEST_F(InputCommandsTest, ClickedButtonAnswersTheFirstInListOrder) {
  run_->Game().ExecuteLine("\\cal,ResultInt[0]=9\\cal,ResultStr[0]=\"old\"");
  In("\\gbc");
  EXPECT_EQ(Result(0), 0) << "none clicked: the results are cleared";
  EXPECT_EQ(run_->Str("ResultStr[0]"), "");
  EXPECT_EQ(run_->Str("ResultObj[0]"), "");

  for (const char* name : {"b2", "b3"}) {
    TButtonLib& b = Button(name).Lib();
    b.OnHitTest = [](int, int) { return true; };
    b.Show();
  }
  run_->Game().ExecuteLine("\\scp,b2\\ui,11,12,13,14\\us,\"a\",\"b\",\"c\",\"d\"\\bc\\scp,b3\\ui,5\\bc");
  In("\\gbc");
  EXPECT_EQ(run_->Str("ResultObj[0]"), "0_b2,0");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Result(i), 11 + i);
  EXPECT_EQ(run_->Str("ResultStr[3]"), "d");
  // The click shows for four frames; then none is clicked.
  for (int frame = 0; frame < 4; ++frame) Button("b2").Lib().Update(0xFFFFFF, 16);
  In("\\gbc");
  EXPECT_EQ(run_->Str("ResultObj[0]"), "0_b3,0") << "b3 was clicked too";
  In("\\gsc");
  EXPECT_EQ(run_->Str("ResultObj[0]"), "") << "no scroll bar changed";
  EXPECT_TRUE(run_->Errors().empty());
}

TEST_F(InputCommandsTest, ClickedRecentlyAnswersOnceMoreAtMost) {
  TScriptRunState& rs = run_->Game().RunState;
  rs.ClickCooldown = 4;  // a click no wait state used
  In("\\sc");
  EXPECT_EQ(Result(), 1);
  EXPECT_EQ(rs.ClickCooldown, 1) << "it runs out at the next frame's count-down";
  In("\\sc");
  EXPECT_EQ(Result(), 1);
  rs.ClickCooldown = 0;
  In("\\sc");
  EXPECT_EQ(Result(), 0);
}

// Without an input state (no window) the queries answer nothing.
TEST(InputCommands, WithoutInputNothingFails) {
  TScriptRunner run(std::vector<test::TPackFile>{
      {"StartUp.s", Lines({"@@top", "\\gvar,inp,in\\scp,in\\sk,65\\smp,1,2\\kl,0\\mw\\k,65\\mp"})}});
  run.Run();
  EXPECT_TRUE(run.Errors().empty());
  EXPECT_EQ(run.Int("ResultInt[0]"), 0);
}

}  // namespace
}  // namespace vnrun
