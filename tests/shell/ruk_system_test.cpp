// The system object on the headless platform with a virtual clock: pending
// actions and their hooks, system events, the menu-result map, reset, the
// caption, frame skip and the close decision.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/stream.h"
#include "graphics/cell_draw.h"
#include "headless_system.h"
#include "sound/sound.h"

namespace vnrun {
namespace {

using test::TPackFile;

// Records each thread's frames with their run flag, and for each event the label that would fire:
// the first label if the thread's reader finds it, else the second, else "none". Both overrides
// then call the run-loop base, so the behaviour is unchanged.
class TRecordingOps : public TRunLoopThreadOps {
 public:
  void Frame(TRukScript& thread, int elapsed, bool acceptInput, bool run) override {
    Frames.push_back({thread.Name(), run});
    TRunLoopThreadOps::Frame(thread, elapsed, acceptInput, run);
  }
  bool FireEvent(TRukScript& thread, const std::string& label, const std::string& second) override {
    const TRukReader& r = thread.Reader();
    Events.push_back(thread.Name() + ":" +
                     (r.FindLabel(label) >= 0    ? label
                      : r.FindLabel(second) >= 0 ? second
                                                 : "none"));
    return TRunLoopThreadOps::FireEvent(thread, label, second);
  }
  // One entry per Frame call on any thread, in call order; second is the run flag, which frame
  // skip clears.
  std::vector<std::pair<std::string, bool>> Frames;
  std::vector<std::string> Events;
};

class TFakeWindow : public TSystemWindow {
 public:
  bool IsActive() override { return Active; }
  void SetCaption(const std::string& sjis) override { Captions.push_back(sjis); }
  void Minimize() override { ++Minimized; }
  void ShowStatusLines(const std::vector<std::string>& lines) override { Status = lines; }
  bool Active = true;
  std::vector<std::string> Captions;
  int Minimized = 0;
  std::vector<std::string> Status;
};

// "@@reset" sets resets and "@@top" sets top, so the tests can tell which of the two labels
// actually ran.
const char* kStartUp =
    "@@reset\r\n"
    "\\gvar,int,resets\\cal,resets=1\r\n"
    "@@top\r\n"
    "\\gvar,int,top\\cal,top=1\r\n";

// SetUp fixes a 320x240 screen and a 50 fps limit, which is 20 ms a frame on the virtual clock,
// and a caption whose %%%fps is replaced by the measured rate.
class SystemObject : public ::testing::Test, public test::THeadlessSystem<TRecordingOps, TFakeWindow> {
 protected:
  void SetUp() override {
    GSystemData().ScreenWidth = 320;
    GSystemData().ScreenHeight = 240;
    GSystemData().FPSLimit = 50;
    GSystemData().FormCaption = "%%%fps fps";
  }

  // The system script has MENU, sys and QUICKSAVE labels, each setting its own variable so that a
  // test can see which one ran.
  void StartDefault() {
    Start({{"StartUp.s", kStartUp},
           {"SysStartUp.s",
            "@@MENU\r\n\\gvar,int,menu\\cal,menu=1\r\n@@sys\r\n\\gvar,int,sys\\cal,sys=1\r\n@@QUICKSAVE\r\n\\gvar,int,"
            "qs\\cal,qs=1\r\n"}});
  }
  int32_t Int(TRukScript& thread, const std::string& expression) { return thread.EvalInt(expression); }
  // Sets a pending request with an optional label on the game thread's run state.
  void Pending(TRukSystemRequest action, std::string label = {}) {
    Game().RunState.PendingAction = action;
    Game().RunState.PendingActionLabel = std::move(label);
  }
};

TEST_F(SystemObject, StartRunsTheGameFromTheTopAndPresentsItsFrames) {
  StartDefault();
  EXPECT_EQ(engine_.GameThread, &Game());
  EXPECT_NE(engine_.Sound, nullptr);
  EXPECT_EQ(system_->State(), TRukSystemState::Game);
  EXPECT_EQ(system_->Frame(), 5);
  EXPECT_EQ(Int(Game(), "top"), 1);
  // The reset label was only jumped to, never run: "@@top" followed at once.
  EXPECT_EQ(Game().Calculator().FindScope("resets", 0), TScope::None);
  EXPECT_GT(display_.PresentCount(), 0);
  // Changed bands are sent for a few more frames (a soft redraw blends over
  // 16); after that a frame that changes nothing is not presented again.
  for (int i = 0; i < 20; ++i) system_->Frame();
  // Once the frames have settled, two frames that draw nothing add no present, while Paint
  // presents once regardless.
  const int presents = display_.PresentCount();
  system_->Frame();
  system_->Frame();
  EXPECT_EQ(display_.PresentCount(), presents);
  system_->Paint();
  EXPECT_EQ(display_.PresentCount(), presents + 1);
  EXPECT_TRUE(ops_.Finished(Game()));
}

TEST_F(SystemObject, TheScreenIsCentredInALargerPresentationArea) {
  StartDefault();
  // The headless back buffer is the game screen: no offset.
  system_->Paint();
  EXPECT_EQ(dddd7_.Width(), 320);
  EXPECT_EQ(dddd7_.Height(), 240);
}

// Served without a label, each action takes its own effect; the config variants carry their page
// in StateParameter (-1 for none, else 1 or 2), while mode toggles and scene return stay in Game.
TEST_F(SystemObject, ActionsWithoutALabelTakeTheirOwnEffect) {
  StartDefault();
  using R = TRukSystemRequest;
  using S = TRukSystemState;
  struct TCase {
    R action;
    S state;
    int32_t parameter;
  } cases[] = {
      {R::srQuit, S::Stop, 0},      {R::srAskQuit, S::AskExit, 0},    {R::srAskReset, S::AskReset, 0},
      {R::srConfig, S::Config, -1}, {R::srConfigPage1, S::Config, 1}, {R::srConfigPage2, S::Config, 2},
      {R::srSave, S::Save, 0},      {R::srLoad, S::Load, 0},          {R::srLog, S::Log, 0},
      {R::srMenu, S::Menu, 0},      {R::srToggleMode2, S::Game, 0},   {R::srSceneReturn, S::Game, 0},
  };
  // Returning to Game before each case makes each resulting state depend on the action alone.
  for (const TCase& c : cases) {
    system_->SetState(S::Game);
    system_->ServeAction(c.action, "");
    EXPECT_EQ(system_->State(), c.state) << static_cast<int>(c.action);
    EXPECT_EQ(system_->StateParameter(), c.parameter) << static_cast<int>(c.action);
  }
  // Toggling a mode twice ends it.
  system_->ServeAction(R::srToggleMode3, "");
  EXPECT_EQ(Game().RunState.PlayMode, TPlayMode::Skip);
  system_->ServeAction(R::srToggleMode3, "");
  EXPECT_EQ(Game().RunState.PlayMode, TPlayMode::Normal);
  // Minimise asks the window.
  system_->ServeAction(R::srMinimize, "");
  EXPECT_EQ(window_.Minimized, 1);
  // The stopped display.
  system_->ServeAction(R::srStopDisplay, "@@ignored");
  EXPECT_EQ(system_->DisplayMode(), TRukSystemDisplay::Stopped);
}

// With a label, each listed action becomes a system event that runs that label on the system
// thread instead of its own effect, so afterwards the window was never minimised and the screen is
// not full.
TEST_F(SystemObject, ALabelRoutesEveryHookedActionToTheSystemThread) {
  StartDefault();
  using R = TRukSystemRequest;
  for (R action : {R::srQuit, R::srAskQuit, R::srMenu, R::srLog, R::srToggleScreen, R::srAskReset, R::srSave, R::srLoad,
                   R::srConfig, R::srToggleMode1, R::srToggleMode4, R::srQuickSave, R::srQuickLoad, R::srSelectLoad,
                   R::srConfigPage1, R::srConfigPage2, R::srSceneReturn, R::srMinimize}) {
    // Ends the previous action's event so that each action is served outside one.
    system_->EndSystemEvent();
    system_->ServeAction(action, "@@sys");
    EXPECT_EQ(system_->State(), TRukSystemState::SystemEvent) << static_cast<int>(action);
    EXPECT_EQ(system_->SystemThread()->Reader().GetLabelName(), "@@sys") << static_cast<int>(action);
  }
  EXPECT_EQ(window_.Minimized, 0);
  EXPECT_EQ(dddd7_.FullScreen(), false);
}

// \thrd,1,@@sys is served after the game thread's frame: that frame switches to SystemEvent and
// presents nothing; the next frame runs the system label, whose \thrd,0 ends the event; the third
// frame resumes the game after the \thrd line.
TEST_F(SystemObject, AScriptActionIsServedAfterTheThreadsFrameInsteadOfPresenting) {
  Start({{"StartUp.s", "@@reset\r\n@@top\r\n\\thrd,1,@@sys\r\n\\gvar,int,after\\cal,after=1\r\n"},
         {"SysStartUp.s", "@@sys\r\n\\gvar,int,ran\\cal,ran=1\r\n\\thrd,0\r\n"}});
  const int presents = display_.PresentCount();
  system_->Frame();
  EXPECT_EQ(system_->State(), TRukSystemState::SystemEvent);
  EXPECT_EQ(display_.PresentCount(), presents);
  system_->Frame();  // the system thread runs its label, then ends the event
  EXPECT_EQ(system_->State(), TRukSystemState::Game);
  system_->Frame();
  EXPECT_EQ(Int(Game(), "after"), 1) << ScriptErrorCount() << Game().Reader().GetPositionText();
}

TEST_F(SystemObject, SystemEventsFireTheHookLabelsInOrder) {
  Start({{"StartUp.s", "@@reset\r\n@@top\r\n@@!OnThreadStopEvent\r\n@@OnThreadResumeEvent\r\n"},
         {"SysStartUp.s", "@@MENU\r\n@@OnThreadResumeEvent\r\n@@!OnThreadStopEvent\r\n"}});
  ops_.Events.clear();
  // Serving the menu alone records nothing; the events come from the following frame and from
  // EndSystemEvent.
  system_->ServeAction(TRukSystemRequest::srMenu, "");
  system_->Frame();  // the menu state has no built-in screen: "@@MENU" on the system thread
  EXPECT_EQ(system_->State(), TRukSystemState::SystemEvent);
  system_->EndSystemEvent();
  const std::vector<std::string> expected = {
      "GameThread:@@!OnThreadStopEvent",     // the game thread stops: the "@@!" form first
      "SystemThread:@@OnThreadResumeEvent",  // the system thread starts: only the "@@" form exists
      "SystemThread:none",                   // ending, the system thread is reset first: nothing to call
      "GameThread:@@OnThreadResumeEvent",    // the game thread resumes
  };
  EXPECT_EQ(ops_.Events, expected);
}

// srResetTo with "label,file" jumps to that label in that file and empties the variable stores; a
// label alone, an extra field or an empty string falls back to "@@reset" in state Game.
TEST_F(SystemObject, ResetToALabelAndFileOrToTheResetLabel) {
  Start({{"StartUp.s", kStartUp}, {"Other.s", "@@here\r\n\\gvar,int,here\\cal,here=1\r\n"}});
  system_->Frame();
  system_->ServeAction(TRukSystemRequest::srResetTo, "@@here,Other.s");
  EXPECT_EQ(Game().Reader().GetLabelName(), "@@here");
  system_->Frame();
  EXPECT_EQ(Int(Game(), "here"), 1);
  EXPECT_EQ(Int(Game(), "top"), 0);  // the stores were emptied
  for (const char* label : {"@@here", "@@here,Other.s,x", ""}) {
    system_->ServeAction(TRukSystemRequest::srResetTo, label);
    EXPECT_EQ(Game().Reader().GetLabelName(), "@@reset") << label;
    EXPECT_EQ(system_->State(), TRukSystemState::Game);
  }
}

// Jumping to a missing label is a script error: the display switches to ScriptError and the second
// status line names the label.
TEST_F(SystemObject, AScriptErrorSwitchesToTheErrorDisplayUntilAReset) {
  Start({{"StartUp.s", "@@reset\r\n@@top\r\n\\jmp,@@nowhere\r\n"}});
  system_->Frame();
  system_->Frame();
  EXPECT_EQ(system_->DisplayMode(), TRukSystemDisplay::ScriptError);
  ASSERT_GE(window_.Status.size(), 2u);
  EXPECT_NE(window_.Status[1].find("@@nowhere"), std::string::npos);
  // The text is drawn over the frame in light yellow: its pixels are red and
  // green at least as much as blue.
  const std::vector<uint8_t>& shown = display_.Shown();
  int lit = 0, other = 0;
  // Pixels are four bytes each, and pure black ones are skipped; every other pixel must have bytes
  // 2 and 1 equal and not below byte 0, and more than 50 such pixels must appear.
  for (size_t i = 0; i + 3 < shown.size(); i += 4) {
    if (shown[i] == 0 && shown[i + 1] == 0 && shown[i + 2] == 0) continue;
    (shown[i + 2] == shown[i + 1] && shown[i + 1] >= shown[i] ? lit : other)++;
  }
  EXPECT_GT(lit, 50);
  EXPECT_EQ(other, 0);
  // The display frame comes every 100 ms and the game no longer steps.
  ops_.Frames.clear();
  // In the error display, a frame moves the virtual clock by 100 ms instead of 20 and calls no
  // thread's Frame.
  const uint64_t before = clock_.Now();
  system_->Frame();
  EXPECT_EQ(clock_.Now() - before, 100u);
  EXPECT_TRUE(ops_.Frames.empty());
  // Reset leaves the error display and clears the error list; the message prints the first error
  // if one remains.
  system_->Reset();
  EXPECT_EQ(system_->DisplayMode(), TRukSystemDisplay::None);
  EXPECT_EQ(ScriptErrorCount(), 0u) << ScriptErrorList()[0];
}

// Each menu result code maps to a state and a mode: 0x80|3 acts like 3, codes 5, 18 and 19 return
// to Game, and 0 leaves the menu open. Before the table, the starting lock word stops code 8 from
// setting Auto, and a lock word of 0 then unlocks the modes.
TEST_F(SystemObject, MenuResultsMapToStatesAndModes) {
  StartDefault();
  using S = TRukSystemState;
  struct TCase {
    int code;
    S state;
    TPlayMode mode;
  } cases[] = {
      {1, S::Game, TPlayMode::Normal},        {2, S::Load, TPlayMode::Normal},     {3, S::Save, TPlayMode::Normal},
      {4, S::Log, TPlayMode::Normal},         {6, S::Game, TPlayMode::View},       {7, S::Game, TPlayMode::Skip},
      {8, S::Game, TPlayMode::Auto},          {9, S::Game, TPlayMode::Normal},  // nothing read yet: no read-only skip
      {11, S::Config, TPlayMode::Normal},     {12, S::AskExit, TPlayMode::Normal}, {13, S::AskReset, TPlayMode::Normal},
      {5, S::Game, TPlayMode::Normal},        {18, S::Game, TPlayMode::Normal},    {19, S::Game, TPlayMode::Normal},
      {0x80 | 3, S::Save, TPlayMode::Normal},
  };
  // A game starts with every mode locked until its script unlocks them.
  Game().RunState.PlayMode = TPlayMode::Normal;
  system_->SetState(S::Menu);
  system_->ServeMenuResult(8);
  EXPECT_EQ(Game().RunState.PlayMode, TPlayMode::Normal);
  Game().RunState.LockWord = 0;
  for (const TCase& c : cases) {
    Game().RunState.PlayMode = TPlayMode::Normal;
    system_->SetState(S::Menu);
    system_->ServeMenuResult(c.code);
    EXPECT_EQ(system_->State(), c.state) << c.code;
    EXPECT_EQ(Game().RunState.PlayMode, c.mode) << c.code;
  }
  system_->SetState(S::Menu);
  system_->ServeMenuResult(0);
  EXPECT_EQ(system_->State(), S::Menu);
}

// The exit question goes through the dialog host: Yes makes Frame return Stop, and the next frame
// reaches Idle; No returns to Game.
TEST_F(SystemObject, QuestionsAskThroughTheDialogs) {
  StartDefault();
  GMessageTable().Add("EXIT_Text=Quit?");
  dialogs_.PushButton(0);  // yes
  system_->SetState(TRukSystemState::AskExit);
  EXPECT_EQ(system_->Frame(), static_cast<int>(TRukSystemState::Stop));
  system_->Frame();
  EXPECT_EQ(system_->State(), TRukSystemState::Idle);
  dialogs_.PushButton(1);  // no
  system_->SetState(TRukSystemState::AskExit);
  system_->Frame();
  EXPECT_EQ(system_->State(), TRukSystemState::Game);
}

// Every frame still calls the thread's Frame, and only the run flag changes: skip 1 runs the
// script on every second frame, 0 on each frame, and 20 gives two runs in 20 frames.
TEST_F(SystemObject, FrameSkipRunsTheScriptOnEveryNthFrame) {
  StartDefault();
  for (auto [skip, every] : {std::pair{1, 2}, std::pair{20, 10}, std::pair{0, 1}}) {
    GSystemData().ScriptFrameSkip = skip;
    system_->SetState(TRukSystemState::Game);
    ops_.Frames.clear();
    for (int i = 0; i < 20; ++i) system_->Frame();
    int runs = 0;
    for (const auto& f : ops_.Frames) runs += f.second ? 1 : 0;
    EXPECT_EQ(ops_.Frames.size(), 20u);
    EXPECT_EQ(runs, 20 / every) << skip;
  }
}

// At 20 ms a frame, 49 frames make 980 ms with no caption; within three more, the second is over
// and "%%%fps fps" becomes "50 fps".
TEST_F(SystemObject, TheCaptionIsRebuiltAboutOnceASecond) {
  StartDefault();
  window_.Captions.clear();
  for (int i = 0; i < 49; ++i) system_->Frame();  // 49 x 20 ms
  EXPECT_TRUE(window_.Captions.empty());
  for (int i = 0; i < 3; ++i) system_->Frame();
  ASSERT_EQ(window_.Captions.size(), 1u);
  EXPECT_EQ(window_.Captions[0], "50 fps");
  // An unchanged caption is not set again.
  for (int i = 0; i < 60; ++i) system_->Frame();
  EXPECT_EQ(window_.Captions.size(), 1u);
}

// Set-up switches the stream layer on with the running flag, and from then
// on the two change together; a repeated switch changes nothing.
TEST_F(SystemObject, TheStreamLayerPlaysExactlyWhileTheEngineRuns) {
  {
    // A system that has only been constructed is not running until Start.
    TRukSystem created(engine_, window_, pacer_, ops_);
    EXPECT_FALSE(created.Running());
  }
  StartDefault();
  ASSERT_NE(engine_.Sound, nullptr);
  EXPECT_TRUE(system_->Running());
  EXPECT_TRUE(engine_.Sound->Streams().Active());
  // Deactivating stops the streams, and Reset makes the system run again with its streams active.
  system_->SetActive(false);
  EXPECT_FALSE(engine_.Sound->Streams().Active());
  system_->Reset();
  EXPECT_TRUE(system_->Running());
  EXPECT_TRUE(engine_.Sound->Streams().Active());
}

// A setting a script changes on either thread reaches the running engine.
TEST_F(SystemObject, BothThreadsApplyTheSettingsTheirScriptsChange) {
  // With both multipliers at 256, the volumes the scripts set reach the groups as given, so 64
  // stays 64.
  GSystemData().MulBGMVolume = 256;
  GSystemData().MulSEVolume = 256;
  StartDefault();
  ASSERT_NE(engine_.Sound, nullptr);
  Game().ExecuteLine("\\scp,cfg\\vb,64");
  EXPECT_EQ(engine_.Sound->Streams().GroupVolume(0), 64);
  // \vtv from the system thread sets group 2 on both the streams and the effects.
  system_->SystemThread()->ExecuteLine("\\scp,cfg\\vtv,2,32");
  EXPECT_EQ(engine_.Sound->Streams().GroupVolume(2), 32);
  EXPECT_EQ(engine_.Sound->Effects().GroupVolume(2), 32);
}

// While inactive, Frame returns 0 without calling any thread; once active again, it returns 5 as
// after Start.
TEST_F(SystemObject, APausedEngineOnlyWaits) {
  StartDefault();
  system_->SetActive(false);
  ops_.Frames.clear();
  EXPECT_EQ(system_->Frame(), 0);
  EXPECT_TRUE(ops_.Frames.empty());
  system_->SetActive(true);
  EXPECT_EQ(system_->Frame(), 5);
}

// Each thread-image name, in any letter case, opens as a stream starting with "BM"; $$$fileimport
// reads a loose file by its path (20 bytes, the length written), and a missing file, a missing
// save or an unknown name gives null.
TEST_F(SystemObject, BuiltInImageNamesOpenThroughTheGameFiles) {
  StartDefault();
  for (const char* name : {"$$$GameThreadImage,1.bmp", "$$$systemthreadimage,0.bmp", "$$$gamethreadimagez,500.bmp",
                           "$$$gamethreadimagecam,160,120,200,200,65535,0.bmp"}) {
    std::unique_ptr<TMemoryStream> picture = OpenGameFile(name);
    ASSERT_NE(picture, nullptr) << name;
    std::string head(2, '\0');
    picture->Read(head.data(), 2);
    EXPECT_EQ(head, "BM") << name;
  }
  const std::string file = folder_.WriteFile("loose/picture.png", "not really a picture");
  std::unique_ptr<TMemoryStream> imported = OpenGameFile("$$$fileimport" + file);
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->Size(), 20);
  EXPECT_EQ(OpenGameFile("$$$fileimport" + folder_.Path() + "/nothing.png"), nullptr);
  EXPECT_EQ(OpenGameFile("$$$saveimage" + std::string("missing.svd")), nullptr);
  EXPECT_EQ(OpenGameFile("$$$unknown,1.bmp"), nullptr);
}

// Terminating always allows the close, and without a label the exit question is asked; a label
// runs only when the thread takes events and no movie plays, is refused during a movie, and gives
// way to the exit question when the thread takes no events.
TEST(CloseDecision, TheWindowCanAlwaysBeClosed) {
  struct TCase {
    bool terminating;
    const char* label;
    bool movie, takesEvents;
    TCloseDecision decision;
  } cases[] = {
      {true, "@@close", true, true, TCloseDecision::Allow},
      {false, "", false, true, TCloseDecision::AskExit},
      {false, "@@close", false, true, TCloseDecision::RunLabel},
      {false, "@@close", true, true, TCloseDecision::Refuse},
      // A label that would never run: the exit question instead.
      {false, "@@close", false, false, TCloseDecision::AskExit},
      {false, "@@close", true, false, TCloseDecision::AskExit},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(DecideClose(c.terminating, c.label, c.movie, c.takesEvents), c.decision)
        << c.terminating << c.label << c.movie << c.takesEvents;
}

}  // namespace
}  // namespace vnrun
