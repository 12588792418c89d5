// The run loop on the manual clock: frames of 10 ms, each stepping the game
// thread once, with keys, clicks, sounds and message windows scripted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/system_data.h"
#include "script_runner.h"

namespace vnrun {
namespace {

using test::Lines;
using test::TScriptRunner;
using R = TRukSystemRequest;

std::vector<test::TPackFile> StartUp(const std::vector<std::string>& lines) { return {{"StartUp.s", Lines(lines)}}; }

// Every runner of a test reads the test's settings record.
class RunLoopTest : public ::testing::Test {
 protected:
  // A runner whose script declares done (and anything in declarations) and
  // runs the given lines; every action unlocked.
  std::unique_ptr<TScriptRunner> Script(const std::vector<std::string>& body, const std::string& declare = {}) {
    std::vector<std::string> lines{"@@top"};
    lines.insert(lines.end(), body.begin(), body.end());
    auto run = std::make_unique<TScriptRunner>(StartUp(lines), nullptr, &settings_);
    run->Game().ExecuteCommand("\\gvar,int,done,n,after,i" + declare);
    run->Game().RunState.LockWord = 0;
    run->Start();
    return run;
  }

  // The frame (1-based) in which done became 1; -1 when it did not by max.
  static int FrameDone(TScriptRunner& run, int max = 40) {
    for (int f = 1; f <= max; ++f) {
      run.Step(10);
      if (run.Int("done") == 1) return f;
    }
    return -1;
  }

  TSystemData settings_;
};

TEST_F(RunLoopTest, EachWaitEndsInItsFrame) {
  const struct {
    const char* wait;
    int frame;
  } cases[] = {
      // A wait set in a frame is served from the next one on.
      {"\\wait,50", 6},                       // 50 ms less 10 per frame after the frame it began
      {"\\wait,0", 2},      {"\\clk,30", 4},  // a timed click wait ends by time
      {"\\time,50", 5},                       // the play-time counter is 10 in the first frame
      {"\\btn,20", 3},                        // a button wait times out
      {"\\draw,0,3", 5},                      // four frames without statements
      {"\\wav,99", 2},                        // a channel outside the sound layer never plays
      {"\\sndt,-5,100", 2}, {"\\msg", 2},     // no window typing or full
  };
  for (const auto& c : cases) {
    auto run = Script({c.wait, "\\cal,done=1"});
    EXPECT_EQ(FrameDone(*run), c.frame) << c.wait;
    EXPECT_TRUE(run->Errors().empty()) << c.wait << ": " << run->Errors()[0];
  }
  // A timed-out button wait leaves no button behind.
  auto run = Script({"\\cal,ResultBtnInt[0]=5", "\\btn,20", "\\cal,done=1"});
  ASSERT_EQ(FrameDone(*run), 3);
  EXPECT_EQ(run->Int("ResultBtnInt[0]"), 0);
}

TEST_F(RunLoopTest, StopAndZeroEndInTheirFrame) {
  const struct {
    std::vector<std::string> lines;
    int frame;
  } cases[] = {
      {{"\\stop,@@none,30"}, 4},     // a timed stop without its label ends like a wait
      {{"\\stop"}, 1},               // nothing stopped: nothing to wait for
      {{"\\zero", "\\wait,30"}, 5},  // the next frame's time is dropped
  };
  for (const auto& c : cases) {
    std::vector<std::string> body = c.lines;
    body.push_back("\\cal,done=1");
    EXPECT_EQ(FrameDone(*Script(body)), c.frame) << c.lines[0];
  }
  // An endless stop waits until something (an event label, the other
  // thread) plays the routine again.
  auto run = Script({"\\stop,@@none", "\\cal,done=1"});
  run->Steps(5);
  EXPECT_EQ(run->WaitState(), TWaitState::Stopped);
  run->Game().ExecuteCommand("\\play");
  EXPECT_EQ(FrameDone(*run), 1);
}

TEST_F(RunLoopTest, SoundStreamAndMessageWaitsFollowTheirSources) {
  auto run = Script({"\\wav,3", "\\sndt,2,300", "\\msg", "\\cal,done=1"});
  auto& loop = run->Loop();
  loop.Streams[3].State = 2;
  loop.Streams[2] = {2, 100};
  loop.Message = TWaitState::MessageTyping;
  run->Steps(3);
  EXPECT_EQ(run->WaitState(), TWaitState::StreamPlaying);
  loop.Streams[3].State = 3;  // pausing still waits
  run->Step();
  EXPECT_EQ(run->WaitState(), TWaitState::StreamPlaying);
  loop.Streams[3].State = 0;
  run->Step();
  EXPECT_EQ(run->WaitState(), TWaitState::SoundPosition);
  loop.Streams[2].Position = 299.5;
  run->Step();
  EXPECT_EQ(run->WaitState(), TWaitState::SoundPosition);
  loop.Streams[2].Position = 300;
  run->Step();
  EXPECT_EQ(run->WaitState(), TWaitState::MessageTyping);
  loop.Message = TWaitState::MessageFull;
  run->Step();
  EXPECT_EQ(run->WaitState(), TWaitState::MessageFull);
  loop.Message = TWaitState::Running;
  run->Step();
  EXPECT_EQ(run->Int("done"), 1);
}

TEST_F(RunLoopTest, ClicksEndWaitsByState) {
  {  // A click wait: the remaining time before this frame's timers, and the rest of the second timer.
    auto run = Script({"\\clk,100", "\\cal,done=1"});
    run->Steps(2);
    run->PushKey("keyclick");
    run->Step();
    EXPECT_EQ(run->Int("done"), 1);
    EXPECT_EQ(run->Int("ResultClkInt[0]"), 90);
  }
  {  // An endless one waits for the click.
    auto run = Script({"\\clk", "\\cal,done=1"});
    run->Steps(20);
    EXPECT_EQ(run->Int("done"), 0);
    run->PushClick(5, 6);
    run->Step();
    EXPECT_EQ(run->Int("done"), 1);
    EXPECT_EQ(run->Int("ResultClkInt[0]"), -1);
  }
  {  // The play-time wait records the counter and jumps only with a label.
    auto run = Script({"\\time,5000", "\\cal,done=1"});
    run->Steps(3);
    run->PushKey("keyclick");
    run->Step();
    EXPECT_EQ(run->Int("ResultClkInt[0]"), 30);
    EXPECT_EQ(run->WaitState(), TWaitState::PlayTime);
    auto jumping = Script({"\\time,5000,0,@@t", "\\cal,n=1", "@@t", "\\cal,done=1"});
    jumping->Steps(3);
    jumping->PushKey("keyclick");
    jumping->Step();
    EXPECT_EQ(jumping->Int("ResultClkInt[0]"), 30);
    EXPECT_EQ(jumping->Int("done"), 1);
    EXPECT_EQ(jumping->Int("n"), 0);
  }
  {  // The sound-position wait records the channel's position, rounded.
    auto run = Script({"\\sndt,2,9000,@@s", "\\cal,n=1", "@@s", "\\cal,done=1"});
    run->Loop().Streams[2] = {2, 1234.6};
    run->Step();
    run->PushKey("keyclick");
    run->Step();
    EXPECT_EQ(run->Int("ResultClkInt[0]"), 1235);
    EXPECT_EQ(run->Int("done"), 1);
  }
  {  // A button wait takes only a button's click, and hands on its data.
    auto run = Script({"\\btn", "\\cal,done=1"});
    run->Step();
    run->PushClick(5, 6);
    run->Step();
    EXPECT_EQ(run->Int("done"), 0);
    TObjectClick button;
    button.Taken = button.Button = true;
    button.Name = "b1";
    button.Values = {1, 2, 3, 4};
    button.Texts = {"a", "b", "c", "d"};
    run->Loop().LayerAnswers[3] = button;
    run->PushClick(7, 8);
    run->Step();
    EXPECT_EQ(run->Int("done"), 1);
    EXPECT_EQ(run->Str("ResultBtn"), "b1");
    EXPECT_EQ(run->Int("ResultBtnInt[2]"), 3);
    EXPECT_EQ(run->Str("ResultBtnStr[3]"), "d");
    ASSERT_EQ(run->Loop().Clicks.size(), 2u);
    EXPECT_EQ(run->Loop().Clicks[1], (std::pair<int, std::pair<int, int>>{3, {7, 8}}));
  }
  {  // Message windows get the click on layer 2; a running script ignores clicks.
    auto run = Script({"\\msg", "\\cal,done=1"});
    run->Loop().Message = TWaitState::MessageTyping;
    run->Step();
    run->PushKey("keyclick");
    run->Step();
    ASSERT_EQ(run->Loop().Clicks.size(), 1u);
    EXPECT_EQ(run->Loop().Clicks[0], (std::pair<int, std::pair<int, int>>{2, {kNoClickPosition, kNoClickPosition}}));
  }
}

TEST_F(RunLoopTest, StoppedRoutineCallsItsSecondLabelUntilPlayed) {
  auto run = Script(
      {"\\stop,@@tick", "\\cal,done=1", "\\clk", "@@tick", "\\cal,n=n+1", "\\if,n>=5", "\\play", "\\fi", "\\ret"});
  // One call a frame: the wait's pass, the label line and five statements.
  run->Game().RunState.CommandBudget = 7;
  run->Step();  // the label line and the stop
  EXPECT_EQ(run->Int("n"), 0);
  run->Step();
  EXPECT_EQ(run->Int("n"), 1);
  EXPECT_EQ(run->Int("done"), 0);
  EXPECT_EQ(FrameDone(*run), 5);  // the fifth call resumes the routine, which goes on next frame
  EXPECT_EQ(run->Int("n"), 5);
  EXPECT_EQ(run->Int("ResultStopInt[0]"), -1);
  EXPECT_EQ(run->Game().Thread().Count(), 1);
}

TEST_F(RunLoopTest, BudgetSplitsALoopAcrossFrames) {
  auto run = Script({"\\for,i=0,i<100,i++", "\\next", "\\cal,done=1"});
  run->Game().RunState.CommandBudget = 10;
  run->Step();
  EXPECT_EQ(run->Int("i"), 8);  // the label line, for and eight passes of next
  // 103 statements: the eleventh frame reaches the last.
  EXPECT_EQ(FrameDone(*run), 10);

  auto one = Script({"\\cal,n=1", "\\cal,n=2", "\\cal,n=3"});
  one->Game().RunState.CommandBudget = 0;  // still one statement a frame
  one->Step();                             // the label line
  for (int f = 1; f <= 3; ++f) {
    one->Step();
    EXPECT_EQ(one->Int("n"), f);
  }

  auto skip = Script({"\\cal,n=n+1", "\\jmp,@@top"});
  TScriptRunState& rs = skip->Game().RunState;
  rs.CommandBudget = 10;
  rs.SceneSkipActive = 1;
  rs.SceneSkipFile = skip->Game().Reader().GetFileName();
  rs.SceneSkipLabel = "@@nowhere";
  skip->Step();
  EXPECT_EQ(skip->Int("n"), 3334);  // 10001 statements: the label line, the count and the jump
  EXPECT_TRUE(settings_.Skipping);
}

TEST_F(RunLoopTest, ABudgetChangeActsInTheFrameItRunsIn) {
  // The label line, \scp and \run are the first three statements; the
  // loop's i after each frame tells how many passes each frame ran.
  const struct {
    int before;
    const char* change;
    std::vector<int> iAfterFrame;
  } cases[] = {
      {10000, "run,4", {0, 4, 8}},  // lowered: the frame stops at its fourth statement
      {4, "run,100", {20, 20}},     // raised: the frame runs the whole loop
  };
  for (const auto& c : cases) {
    auto run = Script({std::string("\\scp,sys\\") + c.change, "\\for,i=0,i<20,i++", "\\next"});
    run->Game().RunState.CommandBudget = c.before;
    for (size_t f = 0; f < c.iAfterFrame.size(); ++f) {
      run->Step();
      EXPECT_EQ(run->Int("i"), c.iAfterFrame[f]) << c.change << " frame " << f + 1;
    }
    EXPECT_TRUE(run->Errors().empty()) << c.change;
  }
}

TEST_F(RunLoopTest, HeldTimeAndDiscardedTime) {
  auto run = Script({"\\clk", "\\cal,done=1"});
  run->Step(30, true, false);
  run->Step(30, true, false);
  EXPECT_EQ(run->Game().RunState.PlayTime, 0);
  run->Step(10);
  EXPECT_EQ(run->Game().RunState.PlayTime, 70);
  run->Game().DiscardElapsedTime();
  run->Step(10);
  EXPECT_EQ(run->Game().RunState.PlayTime, 80);  // the play time counts it; the timers do not
  EXPECT_EQ(run->Game().RunState.FrameElapsed, 0);
  EXPECT_EQ(run->Game().RunState.FrameCounter, 4);
}

TEST_F(RunLoopTest, AutoModeClicksEndlessWaitsOnceTheTimerRunsOutAndNoVoicePlays) {
  settings_.AutoPlayClickTime = 30;
  auto run = Script({"\\clk", "\\cal,done=1"});
  run->Game().RunState.PlayMode = TPlayMode::Auto;
  EXPECT_EQ(FrameDone(*run), 5);  // 30 ms of auto-play time after the first frame

  auto voiced = Script({"\\clk", "\\cal,done=1"});
  voiced->Game().RunState.PlayMode = TPlayMode::Auto;
  voiced->Loop().Voice = true;
  voiced->Steps(8);
  EXPECT_EQ(voiced->Int("done"), 0);
  EXPECT_EQ(voiced->Loop().Animations.back().WaitMotion, "*OnAuto");
  voiced->Loop().Voice = false;
  EXPECT_EQ(FrameDone(*voiced), 1);

  // A click wait with time left is not advanced.
  auto timed = Script({"\\clk,100", "\\cal,done=1"});
  timed->Game().RunState.PlayMode = TPlayMode::Auto;
  EXPECT_EQ(FrameDone(*timed), 11);
}

TEST_F(RunLoopTest, SkipModeClicksEveryWaitButStopsAndLocksEndIt) {
  auto run = Script({"\\clk", "\\msg", "\\cal,done=1"});
  run->Game().RunState.PlayMode = TPlayMode::Skip;
  run->Loop().Message = TWaitState::MessageFull;
  run->Step();
  EXPECT_TRUE(settings_.Skipping);
  run->Step();  // the click wait is clicked
  EXPECT_EQ(run->WaitState(), TWaitState::MessageTyping);
  run->Step();
  EXPECT_EQ(run->WaitState(), TWaitState::MessageFull);
  run->Loop().Message = TWaitState::Running;
  EXPECT_EQ(FrameDone(*run), 1);

  auto locked = Script({"\\clk", "\\cal,done=1"});
  locked->Game().RunState.PlayMode = TPlayMode::SkipReadOnly;
  locked->Game().RunState.LockWord = lockbit::kSkip;
  EXPECT_EQ(FrameDone(*locked, 10), -1);
  EXPECT_EQ(locked->Game().RunState.PlayMode, TPlayMode::Normal);
  EXPECT_FALSE(settings_.Skipping);
}

TEST_F(RunLoopTest, KeysCancelModes) {
  {  // View mode takes no input; a key ends it and is used up.
    settings_.OldPlayModeAutoCancel = false;
    auto run = Script({"\\clk", "\\cal,done=1"});
    run->Game().RunState.PlayMode = TPlayMode::View;
    run->Step();
    run->PushClick(1, 1);
    run->Step();
    EXPECT_EQ(run->Game().RunState.PlayMode, TPlayMode::Normal);
    EXPECT_EQ(run->Int("done"), 0);
    EXPECT_TRUE(run->Loop().Animations.front().ViewMode);
  }
  {  // With the old cancel rule a key in skip mode ends it without its action.
    settings_.OldPlayModeAutoCancel = true;
    auto run = Script({"\\clk", "\\cal,done=1"});
    run->Game().RunState.PlayMode = TPlayMode::Skip;
    run->PushKey("menu");
    run->Step();
    EXPECT_EQ(run->Game().RunState.PlayMode, TPlayMode::Normal);
    EXPECT_EQ(run->PendingAction(), R::None);
  }
  {  // ... and in auto mode a key other than a click ends it and still acts.
    auto run = Script({"\\clk", "\\cal,done=1"});
    run->Game().RunState.PlayMode = TPlayMode::Auto;
    run->PushKey("menu");
    run->Step();
    EXPECT_EQ(run->Game().RunState.PlayMode, TPlayMode::Normal);
    EXPECT_EQ(run->PendingAction(), R::srMenu);
  }
}

TEST_F(RunLoopTest, SystemKeysLeavePendingActionsUnlessLocked) {
  settings_.OldPlayModeAutoCancel = false;
  const struct {
    const char* word;
    R action;
    int32_t lock;
  } cases[] = {
      {"menu", R::srMenu, lockbit::kMenu},
      {"log", R::srLog, lockbit::kLog},
      {"screen", R::srToggleScreen, lockbit::kScreen},
      {"reset", R::srAskReset, lockbit::kReset},
      {"exit", R::srAskQuit, lockbit::kReset},
      {"load", R::srLoad, lockbit::kLoad},
      {"save", R::srSave, lockbit::kSave},
      {"view", R::srToggleMode1, lockbit::kView},
      {"config", R::srConfig, lockbit::kConfig},
      {"minimize", R::srMinimize, lockbit::kMinimize},
      {"auto", R::srToggleMode2, lockbit::kAuto},
      {"skip", R::srToggleMode3, lockbit::kSkip},
      {"logskip", R::srToggleMode4, lockbit::kSkip},
      {"quicksave", R::srQuickSave, lockbit::kSave},
      {"QuickLoad", R::srQuickLoad, lockbit::kLoad},
      {"selectload", R::srSelectLoad, lockbit::kLoad},
      {"scenereturn", R::srSceneReturn, lockbit::kJump},
  };
  for (const auto& c : cases) {
    auto run = Script({"\\cal,n=n+1", "\\jmp,@@top"});
    run->Game().RunState.CommandBudget = 6;
    run->Step();
    run->PushKey(c.word, "@@label");
    run->Step();
    EXPECT_EQ(run->PendingAction(), c.action) << c.word;
    EXPECT_EQ(run->PendingActionLabel(), "@@label") << c.word;
    EXPECT_EQ(run->Int("n"), 2) << c.word << ": a pending action runs no statement";
    run->Step();
    EXPECT_EQ(run->PendingAction(), R::None) << c.word;
    run->Game().RunState.LockWord = c.lock;
    run->PushKey(c.word);
    run->Step();
    EXPECT_EQ(run->PendingAction(), R::None) << c.word;
  }
  // Custom keys meet the custom lock word; focus keys move the focus.
  auto run = Script({"\\clk"});
  run->Game().RunState.CustomLockWord = 4;
  run->PushKey("custom", "@@c", "4");
  run->Step();
  EXPECT_EQ(run->PendingAction(), R::None);
  run->PushKey("custom", "@@c", "2");
  run->Step();
  EXPECT_EQ(run->PendingAction(), R::srSystemLabel);
  EXPECT_EQ(run->PendingActionLabel(), "@@c");
  for (const char* word : {"selectleft", "selectdown", "selecttabnext", "selecttab100prev", "sceneskipload"}) {
    run->PushKey(word);
    run->Step();
  }
  EXPECT_EQ(run->Loop().FocusMoves, (std::vector<int>{0, 3, 1001, 900}));
  // After a reset everything is locked.
  run->Game().Reset();
  run->PushKey("menu");
  run->Step();
  EXPECT_EQ(run->PendingAction(), R::None);
}

TEST_F(RunLoopTest, SystemButtonsSetActionsAndToggleModes) {
  auto run = Script({"\\clk", "\\cal,done=1"});
  auto& loop = run->Loop();
  loop.HasSystemButton = true;
  loop.SystemButton = {"sb", "configvoice", "@@v", false};
  run->PushClick(3, 3);
  run->Step();
  EXPECT_EQ(run->PendingAction(), R::srConfigPage2);
  EXPECT_EQ(run->PendingActionLabel(), "@@v");
  EXPECT_EQ(run->Int("done"), 0);  // the button took the click

  settings_.OldPlayModeAutoCancel = true;
  run->Game().RunState.PlayMode = TPlayMode::Auto;
  loop.SystemButton = {"sb", "auto", "", true};
  run->PushClick(3, 3);
  run->Step();
  EXPECT_EQ(run->Game().RunState.PlayMode, TPlayMode::Normal);
  EXPECT_EQ(run->PendingAction(), R::None);
  EXPECT_FALSE(loop.CheckedButtons["sb"]);
  loop.SystemButton.Checked = false;
  run->PushClick(3, 3);
  run->Step();
  EXPECT_EQ(run->PendingAction(), R::srToggleMode2);
  EXPECT_TRUE(loop.CheckedButtons["sb"]);
}

TEST_F(RunLoopTest, WaitIconFollowsTheWaitState) {
  const struct {
    const char* wait;
    const char* motion;
  } cases[] = {{"\\wait,500", "*OnWait"}, {"\\clk", "*OnClick"},  {"\\clk,500", "*Default"},
               {"\\msg", "*OnMessage"},   {"\\btn", "*OnButton"}, {"\\wav,1", "*OnWave"}};
  for (const auto& c : cases) {
    auto run = Script({c.wait});
    run->Loop().Message = TWaitState::MessageTyping;
    run->Loop().Streams[1].State = 2;
    run->Steps(2);
    EXPECT_EQ(run->Loop().Animations.back().WaitMotion, c.motion) << c.wait;
  }
}

TEST_F(RunLoopTest, DrawingAsksForWaitIconsOutsideViewModeAndTheSkipIconInASceneSkip) {
  auto run = Script({"\\clk"});
  TRukScript& g = run->Game();
  g.RunState.DrawMask = 0x6;
  g.Redraw(true, true, 1000);
  g.RunState.PlayMode = TPlayMode::View;
  g.Draw(false, true, {0, 2, 2, 5, 6}, 500);
  g.RunState.SceneSkipActive = 1;
  g.Redraw(false, false, 1000);
  const auto& draws = run->Loop().Draws;
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_TRUE(draws[0].WaitIcons && draws[0].AlternateLine && !draws[0].SceneSkip);
  EXPECT_EQ(draws[0].DrawMask, 0x6);
  EXPECT_FALSE(draws[1].WaitIcons);
  EXPECT_EQ(draws[1].Camera.OffsetX, 6);
  EXPECT_EQ(draws[1].DepthLimit, 500);
  EXPECT_TRUE(draws[2].SceneSkip);
}

TEST_F(RunLoopTest, FrameEventLabelsRunEachFrame) {
  auto run =
      Script({"\\cal,ResultInt[0]=7", "\\clk", "@@!OnFrameEvent", "\\cal,n=n+1", "\\cal,ResultInt[0]=99", "\\ret",
              "@@OnFrameEvent", "\\cal,after=after+1", "\\ret", "@@mine", "\\cal,i=i+ParamCount", "\\ret"});
  run->Steps(3);
  EXPECT_EQ(run->Int("n"), 3);
  EXPECT_EQ(run->Int("after"), 0);  // the "@@!" form wins
  EXPECT_EQ(run->Int("ResultInt[0]"), 7);
  run->Game().RunState.FrameEventLabel = "@@mine";
  run->Steps(2);
  EXPECT_EQ(run->Int("i"), 2);
  EXPECT_EQ(run->WaitState(), TWaitState::Click);
  EXPECT_EQ(run->Game().Thread().Count(), 1);
  EXPECT_TRUE(run->Errors().empty()) << run->Errors()[0];
}

TEST_F(RunLoopTest, FrameEventLabelsAreThoseOfTheFileBeingRun) {
  TScriptRunner run(
      {{"StartUp.s", Lines({"@@top", "\\clk", "\\jmp,@@b,\"b.s\"", "@@back", "\\clk"})},
       {"b.s", Lines({"@@b", "\\clk", "\\jmp,@@back,\"StartUp.s\"", "@@OnFrameEvent", "\\cal,n=n+1", "\\ret"})}},
      nullptr, &settings_);
  run.Game().ExecuteCommand("\\gvar,int,n");
  run.Start();
  const auto framesAfterClick = [&](int frames) {
    run.PushClick(1, 1);
    run.Steps(frames);
    return run.Int("n");
  };
  run.Steps(3);
  EXPECT_EQ(run.Int("n"), 0);
  // Into the file with the label: it runs from the frame that entered it on.
  EXPECT_EQ(framesAfterClick(3), 2);
  // Back in the first file there is none again.
  EXPECT_EQ(framesAfterClick(3), 3);
  EXPECT_EQ(run.Int("n"), 3);
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
}

TEST_F(RunLoopTest, AnErrorInAnEventLabelIsReportedOnceAndStopsEverything) {
  auto run = Script({"\\cal,after=1", "@@OnFrameEvent", "\\bogus", "\\cal,n=1", "\\ret"});
  run->Steps(3);
  EXPECT_EQ(run->Errors().size(), 1u);
  EXPECT_EQ(run->Int("n"), 0);
  EXPECT_EQ(run->Int("after"), 0);
  EXPECT_EQ(run->Game().Thread().Count(), 1);
}

TEST_F(RunLoopTest, EventParameterArrivesAsOneLiteralText) {
  auto run =
      Script({"\\clk", "@@ev", "\\cal,after=ParamCount", "\\cal,i=ParamInt[0]", "\\cal,got=ParamStr[0]", "\\ret"});
  run->Game().ExecuteLine("\\gvar,str,got\\cal,n=1");
  run->Step();
  const std::string hostile = "a\",n=5,\"b";
  run->Game().FireEvent("@@missing", "@@ev", hostile);
  EXPECT_EQ(run->Str("got"), hostile);
  EXPECT_EQ(run->Int("after"), 1);
  EXPECT_EQ(run->Int("n"), 1);
  run->Game().FireEvent("@@ev", {}, "42");
  EXPECT_EQ(run->Int("i"), 42);
  run->Game().FireEvent("@@none", "@@nothing", "x");  // no such label: nothing, no error
  EXPECT_EQ(run->WaitState(), TWaitState::Click);
  EXPECT_TRUE(run->Errors().empty()) << run->Errors()[0];
}

TEST_F(RunLoopTest, AnEventThatNeverReturnsIsCutOff) {
  auto run = Script({"\\clk", "@@loop", "\\cal,n=n+1", "\\jmp,@@loop"});
  run->Step();
  run->Game().FireEvent("@@loop", {}, {});
  EXPECT_EQ(run->Int("n"), 3334);  // 10001 statements: the label line, the count and the jump
  EXPECT_EQ(run->Game().Thread().Count(), 1);
  EXPECT_TRUE(run->Errors().empty()) << run->Errors()[0];
}

TEST_F(RunLoopTest, SceneReturnGoesBackToTheCallingLabel) {
  auto run = Script({"\\sub,@@scene", "\\cal,done=1", "@@scene", "\\clk"});
  run->Step();
  TRukScript& g = run->Game();
  g.RunState.SceneReturnLabel = "@@top";
  g.RunState.LockWord = lockbit::kJump;
  EXPECT_FALSE(g.SceneReturn());
  g.RunState.LockWord = 0;
  ASSERT_TRUE(g.SceneReturn());
  EXPECT_EQ(g.Thread().Count(), 1);
  EXPECT_EQ(FrameDone(*run), 1);
  EXPECT_FALSE(g.CanSceneReturn());  // nothing on the stack was called from it any more
}

}  // namespace
}  // namespace vnrun
