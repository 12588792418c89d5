// The system object driving a game through the interpreter's own run loop
// (TRunLoopThreadOps and the shell's run-loop services) on the headless
// platform with a virtual clock: waits hold the script for their frames.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "graphics/dddd7.h"
#include "graphics/directx_pack.h"
#include "objects/engine.h"
#include "platform/audio_device.h"
#include "platform/headless/headless_display.h"
#include "platform/scripted_dialog_host.h"
#include "script/ruk_script.h"
#include "shell/frame_pacing.h"
#include "shell/ruk_system.h"
#include "shell/run_loop_ops.h"
#include "sound/ddsd.h"
#include "support/pack_builder.h"

namespace vnrun {
namespace {

using test::TPackFile;

class TQuietWindow : public TSystemWindow {
 public:
  bool IsActive() override { return true; }
  void SetCaption(const std::string&) override {}
  void Minimize() override {}
  void ShowStatusLines(const std::vector<std::string>&) override {}
};

class RunLoopWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetErrorLogState();
    ResetGameFileState();
    previousFolder_ = GameFolder();
    SetWriteLocationForTests(true);
    SetGameFolder(folder_.Path());
    ConfigDefaults();
    GSystemData().ScreenWidth = 320;
    GSystemData().ScreenHeight = 240;
    GSystemData().FPSLimit = 50;  // 20 ms a frame on the virtual clock
  }
  void TearDown() override {
    system_.reset();
    pack_.reset();
    ResetGameFileState();
    ResetErrorLogState();
    SetGameFolder(previousFolder_);
    SetWriteLocationForTests(std::nullopt);
    ConfigDefaults();
  }

  void Start(const std::string& startUp) {
    ASSERT_FALSE(test::BuildPack(folder_.Path() + "/GameData", "data0.pack", {{"StartUp.s", startUp}}).empty());
    ASSERT_TRUE(OpenPackSet("GameData\\"));
    dddd7_.AutoDisplayModeInitialize = false;
    dddd7_.InitialScreenWidth = 320;
    dddd7_.InitialScreenHeight = 240;
    ASSERT_TRUE(dddd7_.TryStartUp());
    ASSERT_TRUE(ddsd7_.Initialize());
    pack_ = std::make_unique<TDirectXPack>(&dddd7_, &ddsd7_);
    engine_.Display = pack_.get();
    engine_.Dialogs = &dialogs_;
    system_ = std::make_unique<TRukSystem>(engine_, window_, pacer_, ops_);
    ASSERT_TRUE(system_->Setup(nullptr, nullptr));
    system_->Start();
  }
  TRukScript& Game() { return *system_->GameThread(); }
  // A game variable, or -1 before the script declares it (reading an
  // undeclared name would be a script error).
  int32_t Var(const std::string& name) {
    return Game().Calculator().FindScope(name, 0) == scNone ? -1 : Game().EvalInt(name);
  }

  test::TTempFolder folder_;
  std::string previousFolder_;
  THeadlessDisplay display_;
  TSteppedAudioDevice audio_;
  TDDDD7 dddd7_{display_};
  TDDSD7 ddsd7_{&audio_};
  std::unique_ptr<TDirectXPack> pack_;
  TScriptedDialogHost dialogs_;
  TEngine engine_{GSystemData()};
  TManualFrameClock clock_{1000};
  TFramePacer pacer_{clock_};
  TRunLoopThreadOps ops_;
  TQuietWindow window_;
  std::unique_ptr<TRukSystem> system_;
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
  EXPECT_EQ(Game().TopRoutine().WaitState, wsTimed);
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

TEST_F(RunLoopWiring, AMovieEndsAtOnceAndTheBuiltInScreensTakeTheirScriptLabels) {
  // No movie player yet: the movie is never running, so a game that polls
  // it goes on at once. The menu then has no built-in screen: its label of
  // "SysStartUp.s" runs on the system thread instead.
  ASSERT_FALSE(test::BuildPack(folder_.Path() + "/GameData", "data1.pack",
                               {{"SysStartUp.s", "@@MENU\r\n\\svar,int,menu\\cal,menu=1\r\n"}})
                   .empty());
  Start(
      "@@reset\r\n"
      "@@top\r\n"
      "\\gvar,show,mv\\gvar,int,polls\\gvar,int,after\\scp,mv\r\n"
      "\\l,opening.mpg\\p\r\n"
      "@@poll\r\n"
      "\\cal,polls=polls+1\\?p\\if,ResultInt[0]\\jmp,@@poll\\fi\r\n"
      "\\cal,after=1\r\n");
  for (int i = 0; i < 5 && Var("after") != 1; ++i) system_->Frame();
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
