// The frame loop's save actions reach the game thread: a quick save writes
// its slot and only then shows "*OnQuickSave", the select load restores a
// saved game, and a save that cannot be read is reported through the dialog
// host with the game left as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "headless_system.h"
#include "screen/quick_save.h"

namespace vnrun {
namespace {

using R = TRukSystemRequest;

class SaveWiring : public ::testing::Test, public test::THeadlessSystem<> {
 protected:
  void SetUp() override {
    GSystemData().ScreenWidth = 320;
    GSystemData().ScreenHeight = 240;
    GSystemData().QuickSaveCount = 2;
    Start({{"StartUp.s", "@@reset\r\n@@top\r\n\\gvar,int,n\\cal,n=5\r\n\\clk\r\n\\cal,n=6\r\n"},
           {"System\\QuickSaveLoad\\Layout.dat", "Width=100\r\n"}});
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 5; ++i) system_->Frame();
    ASSERT_EQ(ScriptErrorCount(), 0u) << ScriptErrorList()[0];
    ASSERT_EQ(Game().EvalInt("n"), 5) << Game().Reader().GetPositionText() << " " << int(system_->State());
  }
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
