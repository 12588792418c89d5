// The start-up order and its failure messages, through stand-in steps and
// the scripted dialog backend.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/error_log.h"
#include "platform/scripted_dialog_host.h"
#include "shell/shell_messages.h"
#include "shell/start_up.h"

namespace vnrun {
namespace {

// Records every step RunStartUp asks for, in order, and pushes the step before deciding anything,
// so a failing or quitting step is always the last entry in Ran. Only FailAt returns false; QuitAt
// sets quit but still returns true.
class TFakeStages : public TStartUpStages {
 public:
  bool Run(TStartUpStep step, bool& quit) override {
    Ran.push_back(step);
    if (step == QuitAt) quit = true;
    return step != FailAt;
  }
  std::vector<TStartUpStep> Ran;
  // Steps are numbered from 1 (see the loop in EveryStepRunsOnceInOrder), so the value 0 matches
  // no step and a default fake neither fails nor quits.
  TStartUpStep FailAt = static_cast<TStartUpStep>(0);
  TStartUpStep QuitAt = static_cast<TStartUpStep>(0);
};

class StartUp : public ::testing::Test {
 protected:
  // The shared error-log state is reset both before and after each test, so one test's entries
  // cannot reach the next.
  void SetUp() override { ResetErrorLogState(); }
  void TearDown() override { ResetErrorLogState(); }
};

TEST_F(StartUp, EveryStepRunsOnceInOrder) {
  TFakeStages stages;
  TScriptedDialogHost dialogs;
  const TStartUpResult r = RunStartUp(stages, &dialogs);
  EXPECT_TRUE(r.Started);
  ASSERT_EQ(stages.Ran.size(), static_cast<size_t>(kStartUpStepCount));
  // Step values run from 1 to kStartUpStepCount in enum order. Ran[0] must be 1, Ran[1] must be 2,
  // and so on, which proves each step ran exactly once and in order.
  for (int i = 0; i < kStartUpStepCount; ++i) EXPECT_EQ(static_cast<int>(stages.Ran[static_cast<size_t>(i)]), i + 1);
  EXPECT_EQ(stages.Ran.front(), TStartUpStep::CheckMmx);
  EXPECT_EQ(stages.Ran.back(), TStartUpStep::StartEngine);
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(StartUp, EachFailureShowsOneMessageAndNothingAfterItRuns) {
  // The first three cases still expect a literal "OK" button, so their messages do not go through
  // this table. The later steps take their button from the table's "OK" entry, which is "Fine".
  GMessageTable().Add("OK=Fine");
  GMessageTable().Add("DirectSoundERROR=no sound");
  struct TCase {
    TStartUpStep step;
    std::string text;
    std::string button;
  } cases[] = {
      {TStartUpStep::CheckMmx, shell_msg::kNoMmx, "OK"},
      {TStartUpStep::OpenPacks, shell_msg::kNoPacks, "OK"},
      {TStartUpStep::LoadGameSettings, shell_msg::kNoGameDat, "OK"},
      {TStartUpStep::StartSound, "no sound", "Fine"},
      // Keys the table lacks show their own names.
      {TStartUpStep::LoadSystemInfo, "SystemInfoDLLERROR", "Fine"},
      {TStartUpStep::LoadVorbis, "OggVorbisDLLERROR", "Fine"},
      {TStartUpStep::LoadRegExp, "BREGEXPDLLERROR", "Fine"},
      {TStartUpStep::StartDisplay, "DirectDrawERROR", "Fine"},
      {TStartUpStep::SetupSystem, "EngineSetupERROR", "Fine"},
  };
  for (const TCase& c : cases) {
    TFakeStages stages;
    stages.FailAt = c.step;
    TScriptedDialogHost dialogs;
    const TStartUpResult r = RunStartUp(stages, &dialogs);
    EXPECT_FALSE(r.Started);
    EXPECT_FALSE(r.Quit);
    EXPECT_EQ(r.FailedStep, c.step);
    EXPECT_EQ(stages.Ran.back(), c.step);
    // Because steps count from 1, a failure at step n leaves exactly n entries: the steps before
    // it plus the failing one, and nothing after.
    EXPECT_EQ(stages.Ran.size(), static_cast<size_t>(c.step));
    ASSERT_EQ(dialogs.Shown().size(), 1u) << static_cast<int>(c.step);
    const TDialogSpec& shown = dialogs.Shown()[0];
    // "%%%n" becomes a line break in the dialog.
    std::string expected = c.text;
    // Each "%%%n" in the expected text is swapped for CRLF, and the loop repeats until none
    // remain.
    for (size_t p; (p = expected.find("%%%n")) != std::string::npos;) expected.replace(p, 4, "\r\n");
    EXPECT_EQ(shown.Text, expected);
    ASSERT_EQ(shown.Buttons.size(), 1u);
    EXPECT_EQ(shown.Buttons[0].Caption, c.button);
  }
}

// Quitting is not a failure: Started and Quit tell the two cases apart, and no dialog is shown.
TEST_F(StartUp, AStepThatQuitsEndsWithoutAMessage) {
  TFakeStages stages;
  stages.QuitAt = TStartUpStep::StartupMenu;
  TScriptedDialogHost dialogs;
  const TStartUpResult r = RunStartUp(stages, &dialogs);
  EXPECT_FALSE(r.Started);
  EXPECT_TRUE(r.Quit);
  EXPECT_EQ(stages.Ran.back(), TStartUpStep::StartupMenu);
  EXPECT_TRUE(dialogs.Shown().empty());
}

}  // namespace
}  // namespace vnrun
