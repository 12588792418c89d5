// The frame loop's save actions reach the game thread: a quick save writes
// its slot and only then shows "*OnQuickSave", the select load restores a
// saved game, and a save that cannot be read is reported through the dialog
// host with the game left as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>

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
#include "shell/quick_save.h"
#include "shell/ruk_system.h"
#include "shell/run_loop_ops.h"
#include "sound/ddsd.h"
#include "support/pack_builder.h"

namespace vnrun {
namespace {

using R = TRukSystemRequest;

class TNoWindow : public TSystemWindow {
 public:
  bool IsActive() override { return true; }
  void SetCaption(const std::string&) override {}
  void Minimize() override {}
  void ShowStatusLines(const std::vector<std::string>&) override {}
};

class SaveWiring : public ::testing::Test {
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
    GSystemData().QuickSaveCount = 2;
    ASSERT_FALSE(test::BuildPack(folder_.Path() + "/GameData", "data0.pack",
                                 {{"StartUp.s", "@@reset\r\n@@top\r\n\\gvar,int,n\\cal,n=5\r\n\\clk\r\n\\cal,n=6\r\n"},
                                  {"System\\QuickSaveLoad\\Layout.dat", "Width=100\r\n"}})
                     .empty());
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
    for (int i = 0; i < 5; ++i) system_->Frame();
    ASSERT_EQ(ScriptErrorCount(), 0u) << ScriptErrorList()[0];
    ASSERT_EQ(Game().EvalInt("n"), 5) << Game().Reader().GetPositionText() << " " << int(system_->State());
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
  TRukScript& Game() { return *system_->GameThread(); }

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
  TNoWindow window_;
  std::unique_ptr<TRukSystem> system_;
};

TEST_F(SaveWiring, QuickSaveWritesItsSlotAndOnlyThenShowsIt) {
  system_->ServeAction(R::srQuickSave, "");
  EXPECT_FALSE(ReadPathFor(QuickSaveFileName(0)).empty());
  EXPECT_EQ(ops_.LastWaitIconMotion, "*OnQuickSave");
  // No usable slot: nothing is written and nothing shown.
  ops_.LastWaitIconMotion.clear();
  GSystemData().QuickSaveCount = -3;
  system_->ServeAction(R::srQuickSave, "");
  EXPECT_TRUE(ReadPathFor(QuickSaveFileName(1)).empty());
  EXPECT_EQ(ops_.LastWaitIconMotion, "");
  // The file deleted through the thread operations is gone.
  ops_.DeleteSaveFile(Game(), "QuickSaveData0.svd");
  EXPECT_FALSE(ops_.SaveFileExists(Game(), "QuickSaveData0.svd"));
}

TEST_F(SaveWiring, QuickLoadLoadsTheChosenQuickSave) {
  system_->ServeAction(R::srQuickSave, "");
  ASSERT_EQ(ops_.LastWaitIconMotion, "*OnQuickSave");
  Game().ExecuteCommand("\\cal,n=99");
  TScriptedAnswer answer;
  answer.Select = 0;  // the newest save
  answer.Button = 0;  // OK
  dialogs_.Push(answer);
  system_->ServeAction(R::srQuickLoad, "");
  EXPECT_EQ(Game().EvalInt("n"), 5);
  EXPECT_EQ(ops_.LastWaitIconMotion, "*OnQuickLoad");
  EXPECT_EQ(system_->State(), TRukSystemState::Game);
  // Cancelled: the game stays as it is.
  Game().ExecuteCommand("\\cal,n=99");
  dialogs_.PushButton(1);
  system_->ServeAction(R::srQuickLoad, "");
  EXPECT_EQ(Game().EvalInt("n"), 99);
}

TEST_F(SaveWiring, SelectLoadRestoresTheGameOrReportsADamagedFile) {
  ASSERT_TRUE(ops_.SaveGame(Game(), "SelectSaveData.svd", true));
  Game().ExecuteCommand("\\cal,n=99");
  dialogs_.PushButton(0);  // load it
  system_->ServeAction(R::srSelectLoad, "");
  EXPECT_EQ(Game().EvalInt("n"), 5);
  EXPECT_EQ(ops_.LastWaitIconMotion, "*OnSelectLoad");
  // A damaged file: the message-table text in a dialog, the game untouched.
  GMessageTable().Add("ReadSaveFileError=the save is damaged");
  ASSERT_TRUE(AtomicWriteFile(WritePathFor("SaveData\\SelectSaveData.svd"), std::string(3000, 'x')));
  Game().ExecuteCommand("\\cal,n=99");
  const size_t shown = dialogs_.Shown().size();
  dialogs_.PushButton(0);  // load it
  dialogs_.PushButton(0);  // OK
  system_->ServeAction(R::srSelectLoad, "");
  EXPECT_EQ(Game().EvalInt("n"), 99);
  ASSERT_GT(dialogs_.Shown().size(), shown);
  EXPECT_EQ(dialogs_.Shown().back().Text, "the save is damaged");
  EXPECT_EQ(ScriptErrorCount(), 0u);
}

}  // namespace
}  // namespace vnrun
