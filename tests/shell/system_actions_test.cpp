// The sys object's requests and window texts reaching the frame loop: a game
// script asks through sys, the system object serves the request after the
// thread's frame (its own effect, or the hook label on the system thread),
// and the caption and title reach the platform only when they change.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "headless_system.h"

namespace vnrun {
namespace {

using S = TRukSystemState;

class TRecordingWindow : public test::TQuietSystemWindow {
 public:
  void SetCaption(const std::string& sjis) override { Captions.push_back(sjis); }
  void Minimize() override { ++Minimized; }
  std::vector<std::string> Captions;
  int Minimized = 0;
};

// One engine on the headless platform whose game runs the given lines after
// "@@top" with sys in its scope list.
class TEngineRig : public test::THeadlessSystem<TRunLoopThreadOps, TRecordingWindow> {
 public:
  explicit TEngineRig(const std::string& lines) {
    GSystemData().ScreenWidth = 320;
    GSystemData().ScreenHeight = 240;
    GSystemData().FPSLimit = 50;
    Start({{"StartUp.s", "@@reset\r\n@@top\r\n\\scp,sys\r\n" + lines + "\r\n\\gvar,int,after\\cal,after=1\r\n"},
           {"Other.s", "@@here\r\n"},
           {"SysStartUp.s", "@@sys\r\n\\gvar,int,ran\\cal,ran=1\r\n"}});
  }

  TRukSystem& System() { return *system_; }
  int32_t Int(TRukScript& thread, const std::string& expression) { return thread.EvalInt(expression); }
};

TEST(SystemActions, EachRequestReachesTheFrameLoopWithAndWithoutItsHook) {
  const struct {
    const char* command;
    S state;  // without a hook label (no quick layout: quick save and load run labels)
    int32_t parameter;
  } cases[] = {
      {"\\ee", S::AskExit, 0},     {"\\m", S::Menu, 0},         {"\\h", S::Log, 0},       {"\\s", S::Save, 0},
      {"\\l", S::Load, 0},         {"\\c", S::Config, -1},      {"\\rr", S::AskReset, 0}, {"\\rsr", S::Game, 0},
      {"\\qs", S::SystemEvent, 0}, {"\\ql", S::SystemEvent, 0},
  };
  for (const auto& c : cases) {
    {
      TEngineRig rig(c.command);
      rig.System().Frame();
      EXPECT_EQ(rig.System().State(), c.state) << c.command;
      EXPECT_EQ(rig.System().StateParameter(), c.parameter) << c.command;
      // The request ended the thread's frame before the next statement.
      EXPECT_EQ(rig.Game().RunState.PendingAction, TRukSystemRequest::None) << c.command;
    }
    {
      TEngineRig rig(std::string(c.command) + ",@@sys");
      rig.System().Frame();
      EXPECT_EQ(rig.System().State(), S::SystemEvent) << c.command;
      EXPECT_EQ(rig.System().SystemThread()->Reader().GetLabelName(), "@@sys") << c.command;
      rig.System().Frame();
      EXPECT_EQ(rig.Int(*rig.System().SystemThread(), "ran"), 1) << c.command;
    }
  }
}

TEST(SystemActions, QuitMinimiseAndResetTakeTheirOwnEffect) {
  {
    TEngineRig rig("\\e,@@sys");  // quitting without asking has no hook
    rig.System().Frame();
    EXPECT_EQ(rig.System().State(), S::Stop);
  }
  {
    TEngineRig rig("\\fm");
    rig.System().Frame();
    EXPECT_EQ(rig.window_.Minimized, 1);
    EXPECT_EQ(rig.System().State(), S::Game);
  }
  {
    TEngineRig rig("\\r,@@here,{Other.s}");
    rig.System().Frame();
    EXPECT_EQ(rig.Game().Reader().GetLabelName(), "@@here");
    EXPECT_EQ(rig.Int(rig.Game(), "after"), 0);
  }
}

TEST(SystemActions, TheCaptionTemplateReachesTheWindowOnlyWhenItChanges) {
  TEngineRig rig("\\fc,{%%%fps frames}");
  rig.window_.Captions.clear();
  for (int i = 0; i < 60; ++i) rig.System().Frame();
  ASSERT_EQ(rig.window_.Captions.size(), 1u);
  EXPECT_EQ(rig.window_.Captions[0], "50 frames");
  rig.Game().ExecuteCommand("\\scp,sys");
  rig.Game().ExecuteCommand("\\fc,{%%%fps frames}");
  for (int i = 0; i < 60; ++i) rig.System().Frame();
  EXPECT_EQ(rig.window_.Captions.size(), 1u);
  rig.Game().ExecuteCommand("\\fc,{now %%%limit}");
  for (int i = 0; i < 60; ++i) rig.System().Frame();
  ASSERT_EQ(rig.window_.Captions.size(), 2u);
  EXPECT_EQ(rig.window_.Captions[1], "now 50");
}

TEST(SystemActions, TheTitleNamesTheDialogsAndAWindowWithoutACaptionTemplate) {
  TEngineRig rig("\\tc,{My game}");
  rig.System().Frame();
  EXPECT_EQ(rig.dialogs_.ApplicationTitle(), "My game");
  EXPECT_EQ(rig.display_.Caption(), "My game");
  rig.Game().ExecuteCommand("\\scp,sys");
  rig.Game().ExecuteCommand("\\?tc");
  TReturnValue answer;
  rig.Game().EvalArgument("ResultStr[0]", answer);
  EXPECT_EQ(answer.Text(), "My game");
  // With a caption template the window keeps the caption it builds.
  GSystemData().FormCaption = "caption";
  rig.display_.SetCaption("caption");
  rig.Game().ExecuteCommand("\\tc,{Other}");
  EXPECT_EQ(rig.dialogs_.ApplicationTitle(), "Other");
  EXPECT_EQ(rig.display_.Caption(), "caption");
}

}  // namespace
}  // namespace vnrun
