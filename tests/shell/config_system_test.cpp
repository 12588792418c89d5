// The settings dialog inside the system object: created at set-up, shown by
// the settings state on the page the request asks for, its volume heard
// while it is open and taken back on Cancel.
#include <gtest/gtest.h>

#include "headless_system.h"
#include "shell/ruk_config.h"
#include "sound/sound.h"

namespace vnrun {
namespace {

using R = TRukSystemRequest;

class TConfigRig : public test::THeadlessSystem<> {
 public:
  explicit TConfigRig(bool voicePage) {
    GSystemData().ScreenWidth = 320;
    GSystemData().ScreenHeight = 240;
    GSystemData().FPSLimit = 50;
    GSystemData().MulBGMVolume = 256;  // as Game.dat gives it
    std::vector<test::TPackFile> files = {
        {"StartUp.s", "@@reset\r\n@@top\r\n\\scp,sys\r\n@@loop\r\n\\time\r\n\\gt,@@loop\r\n"}};
    if (voicePage) files.push_back({"System\\Voice\\VoiceData.dat", "show=enable\r\ngui[0]=0,Alice\r\n"});
    Start(files);
  }
  TRukSystem& System() { return *system_; }
  TRukConfig& Config() { return *system_->Config(); }
  // Serves the request and runs frames until the dialog has come and gone.
  void Serve(R request) {
    System().ServeAction(request, {});
    for (int i = 0; i < 10 && System().State() != TRukSystemState::Game; ++i) {
      clock_.Advance(20);
      System().Frame();
    }
  }
  int Heard() { return engine_.Sound->Effects().GroupVolume(0); }
};

TEST(ConfigSystem, CancelRestoresTheVolumeHeardWhileTheDialogWasOpen) {
  TConfigRig rig(false);
  ASSERT_NE(rig.System().Config(), nullptr);
  ASSERT_EQ(rig.Heard(), 255);
  int heardWhileOpen = -1;
  TFormControl& bar = rig.Config().Form().Control("TrackBar1");
  bar.OnChange = [old = bar.OnChange, &rig, &heardWhileOpen](TForm& f, TFormControl& c) {
    old(f, c);
    heardWhileOpen = rig.Heard();
  };
  for (const bool ok : {false, true}) {
    rig.dialogs_.Push(FormPage("VolumeSheet"));
    rig.dialogs_.Push(FormSlide("TrackBar1", 64));
    rig.dialogs_.Push(FormPress(ok ? "Button4" : "Button5"));
    rig.Serve(R::srConfig);
    EXPECT_EQ(rig.dialogs_.Pending(), 0u);
    EXPECT_EQ(heardWhileOpen, 64);
    EXPECT_EQ(GSystemData().BGMVolume, ok ? 64 : 255);
    EXPECT_EQ(rig.Heard(), ok ? 64 : 255);
  }
}

TEST(ConfigSystem, ActionsAskForTheVolumeAndVoicePages) {
  struct TCase {
    bool VoicePage;
    R Request;
    int Page;  // the page the dialog showed
  };
  const TCase cases[] = {
      {true, R::srConfigPage1, 1},
      {true, R::srConfigPage2, 2},
      {false, R::srConfigPage2, 0},  // hidden: the page shown last (the first)
      {true, R::srConfig, 0},
  };
  for (const TCase& c : cases) {
    TConfigRig rig(c.VoicePage);
    int shown = -1;
    rig.Config().Form().OnShow = [old = rig.Config().Form().OnShow, &shown](TForm& f) {
      old(f);
      shown = f.ShownPage();
    };
    rig.dialogs_.Push(FormPress("Button4"));
    rig.Serve(c.Request);
    EXPECT_EQ(shown, c.Page) << static_cast<int>(c.Request);
    EXPECT_EQ(rig.Config().LastPage(), c.Page);
  }
  // The page shown last is where a plain request opens next.
  TConfigRig rig(true);
  rig.dialogs_.Push(FormPage("MessageSheet"));
  rig.dialogs_.Push(FormPress("Button4"));
  rig.Serve(R::srConfig);
  rig.dialogs_.Push(FormSlide("TrackBar5", 10));  // only on the message page
  rig.dialogs_.Push(FormPress("Button4"));
  rig.Serve(R::srConfig);
  EXPECT_EQ(rig.dialogs_.RefusedActs(), 0);
  EXPECT_EQ(GSystemData().MessageAlpha, 10);
}

}  // namespace
}  // namespace vnrun
