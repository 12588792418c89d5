// The extension object's commands: the text left for the application as the
// pending action's label, the hooks called, and the two frames waited.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_runner.h"

namespace vnrun {
namespace {

using test::Lines;
using test::TScriptRunner;

// Frames until done became 1 (1-based); -1 when not within max.
int FrameDone(TScriptRunner& run, int max = 10) {
  for (int f = 1; f <= max; ++f) {
    run.Step(10);
    if (run.Int("done") == 1) return f;
  }
  return -1;
}

TEST(ExtensionCommands, SendLeavesItsLabelAndWaitsTwoFrames) {
  TScriptRunner run(std::vector<test::TPackFile>{
      {"StartUp.s", Lines({"@@top", "\\gvar,int,done\\gvar,ext,e\\scp,e", "\\s,\"to the shell\"", "\\cal,done=1"})}});
  run.Game().RunState.LockWord = 0;
  run.Start();
  // Without a hook the label only stays, until the next frame begins.
  run.Step(10);
  EXPECT_EQ(run.PendingActionLabel(), "to the shell");
  EXPECT_EQ(run.PendingAction(), TRukSystemRequest::None) << "no action number is set";
  EXPECT_EQ(run.Int("done"), 0);
  EXPECT_EQ(FrameDone(run), 2) << "two frames pass before the next statement";

  // The hook sees the label; \i calls the reset hook without resetting.
  std::vector<std::string> seen;
  run.Game().OnExtensionSend = [&](TRukScript& s) { seen.push_back(s.RunState.PendingActionLabel); };
  int resets = 0;
  run.Game().OnReset = [&](TRukScript&) { ++resets; };
  run.Game().ExecuteLine("\\scp,e\\s,12+3\\i");
  EXPECT_EQ(seen, (std::vector<std::string>{"15"})) << "the argument's evaluated text";
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(run.Int("done"), 1) << "the variables stay";
  EXPECT_EQ(run.Game().RunState.FrameWait, 2);
  EXPECT_TRUE(run.Errors().empty());
}

}  // namespace
}  // namespace vnrun
