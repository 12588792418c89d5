// The settings dialog through the real start-up: a script's settings
// request opens it, the scripted player works its controls, the game reads
// the settings it left, and the settings file written at shut-down holds
// them.
#include <string>

#include "scenario.h"

namespace vnrun::games {
namespace {

TEST(ConfigDialogScenario, AScriptRequestOpensTheDialogAndTheGameSeesTheChanges) {
  const TOutcome o =
      Play({.Folder = "config_dialog",
            .Frames = 60,
            // OK after 60 FPS, the music at 100 and the first voice muted;
            // then, on the volume page shown last, the music off and Cancel.
            .Dialogs = {FormChoose("ComboBox19", 2), FormPage("VolumeSheet"), FormSlide("TrackBar1", 100),
                        FormPage("VoiceSheet"), FormTick("VoiceMute0", true), FormPage("VolumeSheet"),
                        FormPress("Button4"), FormSlide("TrackBar1", 0), FormPress("Button5")},
            .Checks = {Int(kEnd, "before", 40), Int(kEnd, "fps", 60), Int(kEnd, "vol", 100), Int(kEnd, "voicemute", 1),
                       Int(kEnd, "cancelled", 100), Int(kEnd, "done", 1), ErrorLogEmpty(), Status(0)}});
  ASSERT_TRUE(o.Failures.empty()) << FailureReport(o);
  const std::string text = ReadPlayedFile(o, "game/GameData/System/config.txt");
  EXPECT_NE(text.find("FPSLimit=60\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("BGMVolume=100\r\n"), std::string::npos);
  EXPECT_NE(text.find("ActorMute[0]=1\r\n"), std::string::npos);
}

// The real program in a window: the game screen (320 x 240) is smaller than
// the dialog, so the frame-rate combo lies below what shows and is wheeled
// into sight before the pushed clicks choose "60 FPS" and OK; the second
// request is cancelled.
TEST(ConfigDialogScenario, InAWindowPushedClicksOnAComboItemChangeTheSetting) {
  const TOutcome o =
      Play({.Folder = "config_dialog",
            .Mode = TMode::Window,
            .Env = {"VNRUN_TEST_FORM_CLICKS=ComboBox19;ComboBox19#2;Button4;Button5"},
            .Frames = 60,
            .Checks = {Int(kEnd, "before", 40), Int(kEnd, "fps", 60), Int(kEnd, "done", 1),
                       StderrHas("test click on ComboBox19#2 (the game window)"),
                       StderrHas("test click on Button5 (the game window)"), ErrorLogEmpty(), Status(0)}});
  ASSERT_TRUE(o.Failures.empty()) << FailureReport(o);
  const std::string text = ReadPlayedFile(o, "game/GameData/System/config.txt");
  EXPECT_NE(text.find("FPSLimit=60\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace vnrun::games
