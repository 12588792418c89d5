// The start-up menu through the real start-up of a game with
// ConfigStartupSkip FALSE: the choices made there are the settings the game
// starts with, quitting ends before the display comes up with the settings
// kept, the game-pad dialog writes its file, and a run that no one answers
// presses start.
#include <string>

#include "scenario.h"
#include "support/abmp_writer.h"

namespace vnrun::games {
namespace {

std::string PadFile() {
  std::string text;
  for (int n = 1; n <= 16; ++n) text += "Button" + std::to_string(n) + "=" + (n == 3 ? "-6" : "0") + "\r\n";
  return text + "Speed=400\r\nDeadZone=10\r\n";
}

const TScenario kRows[] = {
    {.Folder = "startup_menu",
     .Name = "StartGoesOnWithTheChoices",
     .Frames = 60,
     .Dialogs = {FormChoose("ComboBox5", 1), FormChoose("ComboBox2", 1), FormPage("SoundTab"),
                 FormChoose("ComboBox6", 2), FormPress("Button1")},
     .Checks = {Int(kEnd, "fps", 40), Int(kEnd, "sb", 196608), Int(kEnd, "il", 1), ErrorLogEmpty(), Status(0),
                StderrLacks("no one answers")}},
    {.Folder = "startup_menu",
     .Name = "ThePadDialogWritesItsFile",
     .Frames = 60,
     .Dialogs = {FormPage("GamePadTab"), FormPress("Button2"), FormChoose("ComboBox4", 3), FormPress("Button1"),
                 FormPress("Button1")},
     .Checks = {FileHolds("GameData/System/config_pad.txt", PadFile()), Status(0)}},
    {.Folder = "startup_menu",
     .Name = "UnansweredItStartsWithTheSettingsAsTheyWere",
     .Frames = 60,
     // Values that show a near item or none at all.
     .SetUp =
         [](const TGameCopy& game) {
           game.Write("GameData/System/config.txt", "FPSLimit=30\r\nStreamLength=262144\r\n");
         },
     .Checks = {Int(kEnd, "fps", 30), Int(kEnd, "sb", 262144), Status(0),
                StderrHas("no one answers the start-up menu; the game starts")}},
    // In a real window: the menu opens in a window of its own before the
    // game's, and clicks on its controls choose a frame rate and start.
    {.Folder = "startup_menu",
     .Name = "InAWindowAClickOnStartStartsTheGame",
     .Mode = TMode::Window,
     .Env = {"VNRUN_TEST_FORM_CLICKS=ComboBox5;ComboBox5#2;Button1"},
     .Frames = 60,
     .Checks = {Int(kEnd, "fps", 60), Status(0), StderrHas("test click on ComboBox5#2 (a window of its own)"),
                StderrHas("test click on Button1 (a window of its own)"), StderrLacks("no one answers")}},
    // The banner moving at 60 frames per second while the menu waits: each
    // tick redraws and sends the window only the part that changed, until a
    // click starts the game.
    {.Folder = "startup_menu",
     .Name = "InAWindowTheBannerPlaysUntilStart",
     .Mode = TMode::Window,
     .Env = {"VNRUN_TEST_FORM_CLICKS=ComboBox2;ComboBox2#1;Button1"},
     .Frames = 30,
     .SetUp =
         [](const TGameCopy& game) {
           game.Write("System/Startup/Startup.b", test::MovingSquaresAnimation());
           game.Write("GameData/System/config.txt", "FPSLimit=60\r\n");
         },
     .Checks = {Int(kEnd, "il", 1), Status(0), ErrorLogEmpty(),
                StderrHas("test click on Button1 (a window of its own)"), StderrLacks("no one answers")}},
};
INSTANTIATE_TEST_SUITE_P(StartupMenu, Scenario, ::testing::ValuesIn(kRows), ScenarioName);

TEST(StartupMenuScenario, QuitEndsWithoutAMessageAndKeepsTheSettings) {
  const TOutcome o = Play({.Folder = "startup_menu",
                           .Frames = 60,
                           .Dialogs = {FormChoose("ComboBox5", 3), FormChoose("ComboBox2", 1), FormPress("Button3")},
                           .Checks = {Status(0), StderrLacks("no one answers"), ErrorLogEmpty()}});
  ASSERT_TRUE(o.Failures.empty()) << FailureReport(o);
  EXPECT_EQ(o.FramesRun, 0);
  // Written at once: the interlace; stored on start only: the frame rate.
  const std::string config = ReadPlayedFile(o, "game/GameData/System/config.txt");
  EXPECT_NE(config.find("Interlace=1\r\n"), std::string::npos) << config;
  EXPECT_EQ(config.find("FPSLimit=80"), std::string::npos) << config;
  EXPECT_NE(config.find("FPSLimit="), std::string::npos) << config;
}

}  // namespace
}  // namespace vnrun::games
