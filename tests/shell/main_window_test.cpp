// The main window over the headless platform: start-up on a real game
// folder, the close question, minimising with the engine paused, and the
// shut-down that keeps the player's settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/system_data.h"
#include "headless_system.h"
#include "platform/audio_device.h"
#include "platform/headless/headless_display.h"
#include "platform/scripted_dialog_host.h"
#include "platform/tray_icon.h"
#include "script/calculator.h"
#include "script/ruk_script.h"
#include "shell/main_window.h"

namespace vnrun {
namespace {

// A 1 x 1 icon of one 32-bit bitmap entry.
std::string TinyIcon() {
  std::string dib("\x28\0\0\0\x01\0\0\0\x02\0\0\0\x01\0\x20\0", 16);
  dib += std::string(24, '\0');
  dib += std::string("\x10\x20\x30\xff", 4);  // the pixel
  dib += std::string(4, '\0');                // the mask row
  std::string ico("\0\0\x01\0\x01\0\x01\x01\0\0\x01\0\x20\0", 14);
  ico += static_cast<char>(dib.size());
  ico += std::string("\0\0\0\x16\0\0\0", 7);
  return ico + dib;
}

// Dialogs that stay open for a number of passes of their own loop, as the
// window's do: each pass lets 100 ms go by, runs the test's step, takes the
// window's events (and drops them, as the window's dialogs take all but the
// close button), then runs the host's work while open. The dialog then
// closes by its close box.
class TLoopingDialogHost : public TDialogHost {
 public:
  TLoopingDialogHost(THeadlessDisplay& display, TManualFrameClock& clock) : display_(display), clock_(clock) {}

  std::function<void(int pass)> Step;
  int Passes = 40;
  int Opened = 0;

  TDialogAnswer Show(const TDialogSpec&) override {
    Loop();
    return {};
  }
  bool ShowFont(TFontDialogSpec&) override {
    Loop();
    return false;
  }
  TFormResult ShowForm(TForm& form) override {
    form.BeginShow(nullptr);
    Loop();
    form.ActCloseBox();
    form.EndShow();
    return form.Result;
  }

 private:
  void Loop() {
    ++Opened;
    for (int pass = 1; pass <= Passes; ++pass) {
      clock_.Advance(100);
      if (Step) Step(pass);
      TWindowEvent event;
      while (display_.PollEvent(event)) {
      }
      RunWhileOpen();
    }
  }

  THeadlessDisplay& display_;
  TManualFrameClock& clock_;
};

int32_t GameInt(TMainWindow& window, const std::string& name) {
  TRukScript* thread = window.System() ? window.System()->GameThread() : nullptr;
  if (!thread) return -1;
  TReturnValue v;
  thread->Calculator().Calculate(name, std::max(thread->Level(), 0), v);
  return v.IsError() ? -1 : v.Int;
}

// The window goes before the game folder scope puts the process state back.
class MainWindow : public ::testing::Test, public test::TGameFolderScope {
 protected:
  void Game(const std::string& gameDat, const std::string& messages = "",
            const std::string& script = "\\wait,100000\r\n", const std::string& systemScript = "") {
    std::vector<test::TPackFile> files = {
        {"StartUp.s", "@@reset\r\n@@top\r\n" + script},
        {"System\\etc\\Game.dat", "GameTitle=title\r\nScreenWidth=64\r\nScreenHeight=48\r\n" + gameDat},
        {"system\\etc\\icon.ico", TinyIcon()}};
    if (!messages.empty()) files.push_back({"System\\etc\\Message.dat", messages});
    if (!systemScript.empty()) files.push_back({"SysStartUp.s", systemScript});
    ASSERT_FALSE(test::BuildPack(folder_.Path() + "/GameData", "data0.pack", files).empty());
  }
  // headless: ends as `vnrun --headless` does, when the script runs out or
  // on a script error.
  int Run(int frames, bool headless = false) {
    TMainWindowOptions options;
    options.FrameLimit = frames;
    options.FrameMs = 20;
    options.EndWhenFinished = options.EndOnScriptError = headless;
    window_ = std::make_unique<TMainWindow>(display_, audio_, dialogs_, SteadyFrameClock(), options);
    return window_->Run();
  }

  THeadlessDisplay display_;
  TSteppedAudioDevice audio_;
  TScriptedDialogHost dialogs_;
  std::unique_ptr<TMainWindow> window_;
};

TEST_F(MainWindow, StartsPlaysAndKeepsTheSettings) {
  Game("");
  EXPECT_EQ(Run(10), 0);
  EXPECT_EQ(window_->Frames(), 10);
  EXPECT_TRUE(display_.IsVisible());
  EXPECT_EQ(display_.Caption(), "title");
  EXPECT_EQ(display_.IconWidth, 1);
  EXPECT_GT(display_.PresentCount(), 0);
  // The user settings were written at start-up and at the end.
  std::ifstream in(folder_.Path() + "/GameData/System/config.txt");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("FPSLimit="), std::string::npos);
}

// A game that waits draws nothing new: once its first frames are shown the
// window is sent nothing more, however long the wait.
TEST_F(MainWindow, AWaitingGameStopsPresentingOnceItsScreenSettles) {
  Game("");
  EXPECT_EQ(Run(10), 0);
  const int shortWait = display_.PresentCount();
  EXPECT_GT(shortWait, 0);
  window_.reset();
  ResetGameFileState();
  EXPECT_EQ(Run(120), 0);
  EXPECT_EQ(display_.PresentCount() - shortWait, shortWait);
}

TEST_F(MainWindow, WithoutGameSettingsStartUpFailsWithOneMessage) {
  ASSERT_FALSE(test::BuildPack(folder_.Path() + "/GameData", "data0.pack", {{"StartUp.s", "@@top\r\n"}}).empty());
  EXPECT_EQ(Run(10), 1);
  EXPECT_EQ(window_->StartUpResult().FailedStep, TStartUpStep::LoadGameSettings);
  EXPECT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_FALSE(display_.IsVisible());
}

TEST_F(MainWindow, TheCloseQuestionDecides) {
  Game("", "APPCLOSE_Text=Quit?\r\n");
  // Cancel: the game goes on to its frame limit.
  display_.PushEvent(MakeWindowEvent(TWindowEventKind::Close));
  dialogs_.PushButton(2);
  EXPECT_EQ(Run(5), 0);
  EXPECT_EQ(window_->Frames(), 5);
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  window_.reset();
  ResetGameFileState();
  // Quit: the window closes at once.
  display_.PushEvent(MakeWindowEvent(TWindowEventKind::Close));
  dialogs_.PushButton(0);
  EXPECT_EQ(Run(50), 0);
  EXPECT_EQ(window_->Frames(), 0);
}

TEST_F(MainWindow, ACloseLabelRunsAsASystemEventUnlessTheEngineCannotRunIt) {
  Game("FormCloseEventLabel=@@close\r\n", "APPCLOSE_Text=Quit?\r\n");
  display_.PushEvent(MakeWindowEvent(TWindowEventKind::Close));
  EXPECT_EQ(Run(3), 0);
  EXPECT_TRUE(dialogs_.Shown().empty());
  EXPECT_EQ(window_->System(), nullptr);  // shut down
}

TEST_F(MainWindow, TheTrayIconCarriesTheGamesIconAndTitleAndGoesAtTheEnd) {
  Game("", "", "\\scp,cfg\r\n\\ttm,1\r\n\\wait,100000\r\n");
  TNullTrayIcon icon;
  bool shownDuringPlay = false;
  TMainWindowOptions options;
  options.FrameLimit = 5;
  options.FrameMs = 20;
  window_ = std::make_unique<TMainWindow>(display_, audio_, dialogs_, SteadyFrameClock(), options);
  window_->SetTrayIcon(&icon);
  window_->OnFrame = [&](int frame) {
    if (frame == 4) shownDuringPlay = icon.Wanted();
  };
  EXPECT_EQ(window_->Run(), 0);
  EXPECT_TRUE(shownDuringPlay);
  EXPECT_EQ(icon.Tip(), "title");
  EXPECT_EQ(icon.Picture().Pixels, std::vector<uint32_t>{0xFF302010u});
  EXPECT_EQ(icon.Menu().size(), 1u);
  // The shut-down takes it away.
  EXPECT_FALSE(icon.Wanted());
}

TEST_F(MainWindow, MinimisingPausesTheEngineWhenTheGameAsks) {
  Game("MinimizeSystemStop=1\r\n");
  // Nothing restores a headless window: the paused frames still count, so
  // the run ends.
  display_.PushEvent(MakeWindowEvent(TWindowEventKind::Minimized));
  EXPECT_EQ(Run(3), 0);
  EXPECT_EQ(window_->Frames(), 3);
}

// The settings dialog holds the frame loop for four seconds. Minimised
// meanwhile, the window leaves the task bar (mode 2) within two polls and the
// engine pauses; the icon (a click, or the menu's one item) brings it back and
// the engine resumes, all before the dialog closes. The minimise labels wait
// for the dialog: the last one told runs once it has closed, and the game
// goes on.
TEST_F(MainWindow, WhileADialogIsOpenTheTrayIconRestoresAWindowMinimisedMeanwhile) {
  const struct {
    const char* Name;
    void (*Act)(TNullTrayIcon&);
  } rows[] = {
      {"a click on the icon", [](TNullTrayIcon& icon) { icon.Click(); }},
      {"the menu's item", [](TNullTrayIcon& icon) { icon.ChooseMenuItem(0); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    Game("MinimizeSystemStop=1\r\nFormMinimizeEnableEventLabel=@@min\r\nFormMinimizeDisableEventLabel=@@back\r\n", "",
         "\\svar,int,mins,backs\r\n\\scp,sys\r\n\\c\r\n\\wait,100000\r\n",
         "@@min\r\n\\cal,mins=mins+1\r\n\\thrd,0\r\n@@back\r\n\\cal,backs=backs+1\r\n\\thrd,0\r\n");
    folder_.WriteFile("GameData/System/config.txt", "TaskTrayMode=2\r\n");
    TManualFrameClock clock;
    TLoopingDialogHost dialogs(display_, clock);
    TNullTrayIcon icon;
    TMainWindowOptions options;
    options.FrameLimit = 40;
    window_ = std::make_unique<TMainWindow>(display_, audio_, dialogs, clock, options);
    window_->SetTrayIcon(&icon);

    const int restores = display_.RestoreCount();
    int framesInDialog = -1, hiddenAt = 0, pausedAt = 0, restoredAt = 0, shownAgainAt = 0, resumedAt = 0;
    bool stateKept = true;
    int mins = -1, backs = -1;
    dialogs.Step = [&](int pass) {
      TRukSystem& system = *window_->System();
      if (pass == 1) framesInDialog = window_->Frames();
      EXPECT_EQ(window_->Frames(), framesInDialog) << pass;
      stateKept = stateKept && system.State() == TRukSystemState::Config;
      if (pass == 8) display_.Minimize();
      if (pass > 8 && !hiddenAt && !display_.TaskbarButtonShown()) hiddenAt = pass;
      if (pass > 8 && !pausedAt && !system.Running()) pausedAt = pass;
      if (pass == 24) {
        EXPECT_TRUE(icon.Wanted());
        EXPECT_EQ(display_.RestoreCount(), restores);
        row.Act(icon);
      }
      if (pass > 24 && !restoredAt && display_.RestoreCount() > restores) restoredAt = pass;
      if (pass > 24 && !shownAgainAt && display_.TaskbarButtonShown()) shownAgainAt = pass;
      if (pass > 24 && !resumedAt && system.Running()) resumedAt = pass;
    };
    // The system's variables outlive a run: what this one added counts.
    window_->OnFrame = [&](int frame) {
      if (frame == 1) {
        mins = -GameInt(*window_, "mins");
        backs = -GameInt(*window_, "backs");
      }
      if (frame < 0) {
        mins += GameInt(*window_, "mins");
        backs += GameInt(*window_, "backs");
      }
    };
    EXPECT_EQ(window_->Run(), 0);
    EXPECT_EQ(dialogs.Opened, 1);
    // A poll is due every five passes.
    EXPECT_GT(hiddenAt, 8);
    EXPECT_LE(hiddenAt, 18);
    EXPECT_EQ(pausedAt, hiddenAt);
    EXPECT_TRUE(stateKept);
    // The icon's request is served at once; the poll after it resumes the
    // engine and shows the task-bar button if the click has not already.
    EXPECT_EQ(restoredAt, 25);
    EXPECT_EQ(display_.RestoreCount(), restores + 1);
    EXPECT_GT(shownAgainAt, 24);
    EXPECT_LE(shownAgainAt, 31);
    EXPECT_GT(resumedAt, 24);
    EXPECT_LE(resumedAt, 31);
    EXPECT_FALSE(display_.IsMinimized());
    // After the dialog: the restore label ran, the game went on to its end.
    EXPECT_EQ(window_->Frames(), 40);
    EXPECT_EQ(mins, 0);
    EXPECT_EQ(backs, 1);
    window_.reset();
    ResetGameFileState();
  }
}

TEST_F(MainWindow, AHeadlessRunEndsWithStatusOneOnAScriptErrorWhateverFrameItRisesIn) {
  const struct {
    const char* script;
    int frameLimit;
    int status;
    int frames;
  } cases[] = {
      {"\\cal,y=1\r\n", 0, 1, 2},                            // the last statement fails: shown at the next frame
      {"\\wait,50\r\n\\cal,y=1\r\n\\wait,-1\r\n", 0, 1, 6},  // an earlier frame
      {"\\cal,y=1\r\n", 1, 1, 1},                            // the frame limit comes first
      {"\\gvar,int,y\\cal,y=1\r\n", 0, 0, 1},                // no error: the script ran out
  };
  for (const auto& c : cases) {
    Game("", "", c.script);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(c.frameLimit, true), c.status) << c.script;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(window_->Frames(), c.frames) << c.script;
    // The display's heading and the error list's line, in UTF-8.
    EXPECT_EQ(err.find("スクリプトエラー") != std::string::npos, c.status == 1) << c.script << err;
    EXPECT_EQ(err.find("[ERROR]") != std::string::npos, c.status == 1) << c.script << err;
    window_.reset();
    ResetGameFileState();
    ResetErrorLogState();
  }
}

}  // namespace
}  // namespace vnrun
