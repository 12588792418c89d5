// A termination signal through the real start-up: the window's close button
// asks the game's exit question, the request to end does not wait for an
// answer and shuts the game down as a permitted close does.
#include "scenario.h"

namespace vnrun::games {
namespace {

TEST(TerminationScenario, AQuitEndsWithoutTheExitQuestionAndKeepsTheSettings) {
  // The dialog trace shows the question asked, or not.
  const TOutcome closed = Play({.Folder = "exit_question",
                                .Env = {"VNRUN_DIALOG_TRACE=1"},
                                .Frames = 60,
                                .Inputs = {Close(10)},
                                .Checks = {StderrHas("dialog: "), Status(0)}});
  ASSERT_TRUE(closed.Failures.empty()) << FailureReport(closed);
  EXPECT_EQ(closed.FramesRun, 60);

  const TOutcome quit = Play({.Folder = "exit_question",
                              .Env = {"VNRUN_DIALOG_TRACE=1"},
                              .Frames = 60,
                              .Inputs = {Quit(10)},
                              .Checks = {Int(kEnd, "waiting", 1), StderrLacks("dialog: "),
                                         FileExists("GameData/System/config.txt"), ErrorLogEmpty(), Status(0)}});
  ASSERT_TRUE(quit.Failures.empty()) << FailureReport(quit);
  // The request is in the queue when the tenth pass pumps: that frame is not run.
  EXPECT_EQ(quit.FramesRun, 9);
}

}  // namespace
}  // namespace vnrun::games
