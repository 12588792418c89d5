// The system object driving a game through the interpreter's own run loop
// (TRunLoopThreadOps and the shell's run-loop services) on the headless
// platform with a virtual clock: waits hold the script for their frames.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "headless_system.h"

namespace vnrun {
namespace {

using test::TPackFile;

class RunLoopWiring : public ::testing::Test, public test::THeadlessSystem<> {
 protected:
  void SetUp() override {
    GSystemData().ScreenWidth = 320;
    GSystemData().ScreenHeight = 240;
    GSystemData().FPSLimit = 50;  // 20 ms a frame on the virtual clock
  }

  void Start(const std::string& startUp) { THeadlessSystem::Start({{"StartUp.s", startUp}}); }
  // A game variable, or -1 before the script declares it (reading an
  // undeclared name would be a script error).
  int32_t Var(const std::string& name) {
    return Game().Calculator().FindScope(name, 0) == TScope::None ? -1 : Game().EvalInt(name);
  }
};

TEST_F(RunLoopWiring, ATimedWaitHoldsTheScriptForItsFrames) {
  Start(
      "@@reset\r\n"
      "@@top\r\n"
      "\\gvar,int,before\\gvar,int,after\\cal,before=1\r\n"
      "\\wait,100\r\n"
      "\\cal,after=1\r\n");
  // Run until the wait has begun.
  int frames = 0;
  while (Var("before") != 1 && frames < 50) {
    system_->Frame();
    ++frames;
  }
  ASSERT_EQ(Var("before"), 1);
  EXPECT_EQ(Game().TopRoutine().WaitState, TWaitState::Timed);
  // 100 ms at 20 ms a frame: the script stays put for the frames in between.
  const uint64_t waitStart = clock_.Now();
  int waited = 0;
  while (Var("after") != 1 && waited < 50) {
    EXPECT_FALSE(ops_.Finished(Game()));
    system_->Frame();
    ++waited;
  }
  EXPECT_EQ(Var("after"), 1);
  EXPECT_GE(clock_.Now() - waitStart, 100u);
  EXPECT_GE(waited, 5);
  EXPECT_LE(waited, 7);
  EXPECT_TRUE(ops_.Finished(Game()));
  EXPECT_FALSE(ScriptErrorFlag());
}

TEST_F(RunLoopWiring, ASkippedMovieEndsAtOnceAndTheBuiltInScreensTakeTheirScriptLabels) {
  // The player chose to skip movies: the load goes on without looking for
  // the file and the movie is never running, so a game that polls it goes
  // on at once. The menu then has no built-in screen: its label of
  // "SysStartUp.s" runs on the system thread instead.
  ASSERT_FALSE(test::BuildPack(folder_.Path() + "/GameData", "data1.pack",
                               {{"SysStartUp.s", "@@MENU\r\n\\svar,int,menu\\cal,menu=1\r\n"}})
                   .empty());
  Start(
      "@@reset\r\n"
      "@@top\r\n"
      "\\gvar,show,mv\\gvar,int,polls\\gvar,int,after\\scp,mv\r\n"
      "\\l,\"opening.mpg\"\\p\r\n"
      "@@poll\r\n"
      "\\cal,polls=polls+1\\?p\\if,ResultInt[0]\\jmp,@@poll\\fi\r\n"
      "\\cal,after=1\r\n");
  GSystemData().MovieDecoder = 0;
  for (int i = 0; i < 10 && Var("after") != 1; ++i) system_->Frame();
  EXPECT_EQ(Var("after"), 1);
  EXPECT_EQ(Var("polls"), 1);
  EXPECT_FALSE(ScriptErrorFlag());

  Game().RunState.PendingAction = TRukSystemRequest::None;
  system_->ServeAction(TRukSystemRequest::srMenu, {});
  EXPECT_EQ(system_->State(), TRukSystemState::Menu);
  system_->Frame();
  EXPECT_EQ(system_->State(), TRukSystemState::SystemEvent);
  for (int i = 0; i < 3; ++i) system_->Frame();
  EXPECT_EQ(Var("menu"), 1);
}

}  // namespace
}  // namespace vnrun
