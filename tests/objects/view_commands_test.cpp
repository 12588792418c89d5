// eff, log and cam in headless scripts run frame by frame: their effect on
// each thread's screen compositor and camera (the root's under \srct), on
// the backlog store, their answers and their failures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/system_data.h"
#include "graphics/camera.h"
#include "graphics/ruk_graphic.h"
#include "objects/commands/effect_messages.h"
#include "screen/ruk_log_data.h"
#include "screen/transition_image.h"
#include "script_runner.h"
#include "support/abmp_writer.h"

namespace vnrun {
namespace {

using test::Lines;
using test::TScriptRunner;

// Each thread draws through a compositor and a camera of its own.
struct TThreadParts : TThreadGraphics {
  // Both compositors are transition players built on the fixture's settings with no second part,
  // each given a 64 by 48 screen; the loop sets the size on both so neither is left at a default
  // size.
  explicit TThreadParts(const TSystemData& settings)
      : gameScreen(std::make_unique<TImageTransitionPlayer>(settings, nullptr)),
        systemScreen(std::make_unique<TImageTransitionPlayer>(settings, nullptr)) {
    for (TRukGraphic* screen : {&gameScreen, &systemScreen}) screen->SetScreenSize(64, 48);
  }
  // A thread is told apart only by its name: "GameThread" draws on gameScreen, and every other
  // thread, the system thread among them, shares systemScreen.
  TRukGraphic* GraphicOf(const TRukScript& thread) override {
    return thread.Name() == "GameThread" ? &gameScreen : &systemScreen;
  }
  // Cameras split the same way as compositors, so a camera command on the system thread moves
  // systemCamera and leaves gameCamera where it was.
  TCamera* CameraOf(TRukScript& thread) override { return thread.Name() == "GameThread" ? &gameCamera : &systemCamera; }

  // The tests read these members directly after a Play to see what a command did to each thread's
  // compositor and camera.
  TRukGraphic gameScreen, systemScreen;
  TCamera gameCamera, systemCamera;
};

class ViewCommands : public ::testing::Test {
 protected:
  // The 320 by 240 screen is what \p2 and \p3 centre on: x 200 less half of 320 gives 40, y 150
  // less half of 240 gives 30. OldLoadTimeInvalidity starts true, and the fade test switches it to
  // see the discard counter change.
  ViewCommands() {
    settings_.ScreenWidth = 320;
    settings_.ScreenHeight = 240;
    settings_.OldLoadTimeInvalidity = true;
  }

  // The game thread runs the lines from "@@top" in one frame, with an
  // object of each kind (fx, lg, cm) and the one named in its scope list.
  std::unique_ptr<TScriptRunner> Play(const std::string& object, const std::vector<std::string>& body) {
    // The eff, log and cam variables are declared before \scp, so the scope list can name any of
    // them.
    std::vector<std::string> lines{"@@top", "\\gvar,eff,fx\\gvar,log,lg\\gvar,cam,cm", "\\scp," + object};
    lines.insert(lines.end(), body.begin(), body.end());
    // wipe.bmp is an 8 by 6 test bitmap that the rule fades find; wipe.b is only text, enough to
    // be found and never drawn.
    auto run =
        std::make_unique<TScriptRunner>(std::vector<test::TPackFile>{{"StartUp.s", Lines(lines)},
                                                                     {"wipe.bmp", test::MakeTestBmp(8, 6, 0xFF000080)},
                                                                     {"wipe.b", "found, never played"}},
                                        nullptr, &settings_);
    // The hooks point at the fixture's members, which outlive each runner, and must be set before
    // Start so the first frame already uses them.
    run->Engine().Graphics = &parts_;
    run->Engine().Backlog = &backlog_;
    // Start and then a single Step runs the lines from "@@top" in one frame, and the runner is
    // returned for later commands and queries.
    run->Start();
    run->Step();
    return run;
  }

  // settings_ is declared before parts_ because parts_ is built from it, and members are built in
  // the order they are declared.
  TSystemData settings_;
  TThreadParts parts_{settings_};
  TRukLogData backlog_;
};

TEST_F(ViewCommands, TransitionsFreezeAndBackColourReachTheThreadsCompositor) {
  const TRukGraphicState& state = parts_.gameScreen.State();
  // Only the first statement names the case in the trace; the rest run after it in the same frame.
  // A priority of 65535 is what the compositor shows when the command gives none.
  const struct {
    std::vector<std::string> statements;
    TTransitionKind kind;
    int32_t priority;
    std::string file;
    int32_t vagueness;
  } cases[] = {
      {{"\\fdi,0,500"}, TTransitionKind::FadeIn, 65535, "", 0},
      {{"\\fdi,1,500,{wipe.bmp},1000,5"}, TTransitionKind::RuleIn, 1000, "wipe.bmp", 5},
      {{"\\fdo,3,500,{wipe.bmp}"}, TTransitionKind::RuleOut, 65535, "wipe.bmp", 3},
      // A file no path list finds is no file: a plain fade.
      {{"\\fdo,0,500,{missing.bmp}"}, TTransitionKind::FadeOut, 65535, "", 0},
      {{"\\fdo,0,500,{..\\outside.bmp}"}, TTransitionKind::FadeOut, 65535, "", 0},
      // A ".b" transition runs in only.
      {{"\\fdo,0,500,{wipe.b}"}, TTransitionKind::None, 65535, "", 0},
      {{"\\fdi,2,500,$FF0000"}, TTransitionKind::ColourFade, 65535, "", 0},
      {{"\\fdi,4,500"}, TTransitionKind::None, 65535, "", 0},
      {{"\\c"}, TTransitionKind::Freeze, 65535, "", 0},
      {{"\\c,300"}, TTransitionKind::Freeze, 300, "", 0},
      {{"\\c", "\\i"}, TTransitionKind::None, 65535, "", 0},
  };
  // parts_ is shared by every Play, so the game compositor is reset before each case, or one
  // case's kind and file would be read by the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statements[0]);
    parts_.gameScreen.Reset();
    auto run = Play("fx", c.statements);
    EXPECT_EQ(parts_.gameScreen.Kind(), c.kind);
    EXPECT_EQ(state.Priority, c.priority);
    EXPECT_EQ(state.FileName, c.file);
    // Vagueness is checked only for the two rule kinds; for the other kinds it is not compared.
    if (c.kind == TTransitionKind::RuleIn || c.kind == TTransitionKind::RuleOut) {
      EXPECT_EQ(state.Vagueness, c.vagueness);
    }
    // Only the game thread ran the statements, so the system compositor must stay untouched in
    // every case.
    EXPECT_EQ(parts_.systemScreen.Kind(), TTransitionKind::None);
    // The message after << is built only when the check fails, so Errors()[0] is read only when
    // there is an error to show.
    EXPECT_TRUE(run->Errors().empty()) << run->Errors()[0];
  }
}

TEST_F(ViewCommands, FadesAndEveryModeLetTheNextFrameRunWithoutElapsedTime) {
  for (const char* fade : {"\\fdi,4,500", "\\fdo,9,500", "\\fdi,0,500", "\\fdi,2,500,0"}) {
    SCOPED_TRACE(fade);
    // Play reads settings_ through a pointer, so changing it before each call is enough: each fade
    // mode leaves one frame to discard when the option is on, and none when it is off.
    settings_.OldLoadTimeInvalidity = true;
    EXPECT_EQ(Play("fx", {fade})->Game().RunState.DiscardCounter, 1);
    settings_.OldLoadTimeInvalidity = false;
    EXPECT_EQ(Play("fx", {fade})->Game().RunState.DiscardCounter, 0);
  }
}

TEST_F(ViewCommands, AColourFadeInRunsFromTheOpaqueColourToClearAndOutTheOtherWay) {
  const TRukGraphicState& state = parts_.gameScreen.State();
  // A fade in with $336699 starts opaque at 0xFF336699 and ends clear at 0x00336699; the 3 is the
  // blend and 900 the priority.
  Play("fx", {"\\fdi,2,500,$336699,3,900"});
  EXPECT_EQ(state.FadeStart, 0xFF336699u);
  EXPECT_EQ(state.FadeTarget, 0x00336699u);
  EXPECT_EQ(state.FadeBlend, 3);
  EXPECT_EQ(state.Priority, 900);
  EXPECT_EQ(state.Duration, 500);
  // A blend beyond the seven modes is the first.
  Play("fx", {"\\fdo,2,250,$1FFFFFF,7"});
  // Only the low 24 bits of $1FFFFFF are kept, so the fade out runs from a clear 0x00FFFFFF to an
  // opaque 0xFFFFFFFF. The priority falls back to 65535, so the earlier 900 does not carry over.
  EXPECT_EQ(state.FadeStart, 0x00FFFFFFu);
  EXPECT_EQ(state.FadeTarget, 0xFFFFFFFFu);
  EXPECT_EQ(state.FadeBlend, 0);
  EXPECT_EQ(state.Priority, 65535);
}

TEST_F(ViewCommands, QueriesAnswerTheCompositorsState) {
  // Each setter is followed by its query and a \cal that copies ResultInt[0] into its own
  // variable, because the next query writes over ResultInt[0].
  auto run = Play("fx", {"\\gvar,int,frozen,back,redraw,sc,dc", "\\bg,$123456\\?bg\\cal,back=ResultInt[0]",
                         "\\mb,1\\?mb\\cal,redraw=ResultInt[0]", "\\sc,3\\?sc\\cal,sc=ResultInt[0]",
                         "\\dc,4\\?dc\\cal,dc=ResultInt[0]", "\\cc,100", "\\c,50\\?c\\cal,frozen=ResultInt[0]"});
  EXPECT_EQ(run->Int("frozen"), 1);
  // The colour as kept: opaque.
  EXPECT_EQ(static_cast<uint32_t>(run->Int("back")), 0xFF123456u);
  EXPECT_EQ(run->Int("redraw"), 1);
  EXPECT_EQ(run->Int("sc"), 3);
  EXPECT_EQ(run->Int("dc"), 4);
  EXPECT_EQ(parts_.gameScreen.State().Afterimage, 1);
  EXPECT_TRUE(run->Errors().empty()) << run->Errors()[0];
  // Setting \mb back to 0 and asking again shows the answer follows the setting, not only its
  // first value.
  run->Game().ExecuteCommand("\\mb,0");
  run->Game().ExecuteCommand("\\?mb");
  EXPECT_EQ(run->Int("ResultInt[0]"), 0);
}

TEST_F(ViewCommands, AChannelOutsideTheLayersIsReportedAndLeavesTheOldOne) {
  // -1 and 256 lie just outside the 0 to 255 channels. The error text is chosen by the statement's
  // second character, 's' for the lip-sync channel and 'd' for the sound channel.
  for (const char* statement : {"\\sc,-1", "\\sc,256", "\\dc,-1", "\\dc,256"}) {
    SCOPED_TRACE(statement);
    parts_.gameScreen.Reset();
    const TRukGraphicState before = parts_.gameScreen.State();
    auto run = Play("fx", {statement});
    ASSERT_EQ(run->Errors().size(), 1u);
    EXPECT_EQ(run->Errors()[0],
              statement[1] == 's' ? effect_msg::kLipSyncChannelOutside : effect_msg::kSoundChannelOutside);
    // Both channels are compared with the state from before, so a failed command changes neither
    // of them.
    EXPECT_EQ(parts_.gameScreen.State().LipSyncChannel, before.LipSyncChannel);
    EXPECT_EQ(parts_.gameScreen.State().EffectChannel, before.EffectChannel);
  }
}

TEST_F(ViewCommands, TheObjectLookupSwitchCommandsTheRootsCompositorAndCamera) {
  auto run = Play("fx", {});
  // run->System() is the thread that is not "GameThread", so its own eff and cam objects reach
  // systemScreen and systemCamera.
  TRukScript& child = run->System();
  for (const char* statement : {"\\gvar,eff,own", "\\gvar,cam,eye", "\\scp,own", "\\c,100", "\\scp,eye", "\\p,7,8,0"})
    child.ExecuteCommand(statement);
  EXPECT_EQ(parts_.systemScreen.State().Priority, 100);
  EXPECT_EQ(parts_.gameScreen.Kind(), TTransitionKind::None);
  EXPECT_EQ(parts_.systemCamera.X(), 7);
  // Under the switch the objects are the root's, and so are their parts.
  for (const char* statement : {"\\srct,1", "\\scp,fx", "\\c,200", "\\scp,cm", "\\p,9,10,0"})
    child.ExecuteCommand(statement);
  // After \srct,1 the names fx and cm are the game thread's objects, so priority 200 and x 9 land
  // on the game parts, while the system parts keep 100 and 7.
  EXPECT_EQ(parts_.gameScreen.State().Priority, 200);
  EXPECT_EQ(parts_.systemScreen.State().Priority, 100);
  EXPECT_EQ(parts_.gameCamera.X(), 9);
  EXPECT_EQ(parts_.systemCamera.X(), 7);
  EXPECT_TRUE(run->Errors().empty()) << run->Errors()[0];
}

TEST_F(ViewCommands, WithoutCompositorCameraOrBacklogCommandsDoNothingAndQueriesAnswerZero) {
  // This runner gets no graphics or backlog hooks and is never started or stepped; the variables
  // are declared straight on the game thread.
  TScriptRunner run({{"StartUp.s", Lines({"@@top"})}}, nullptr, &settings_);
  run.Game().ExecuteLine("\\gvar,eff,fx\\gvar,log,lg\\gvar,cam,cm");
  const struct {
    const char* object;
    std::vector<const char*> statements;
  } cases[] = {
      {"fx", {"\\fdi,1,500,{wipe.bmp}", "\\c", "\\bg,5", "\\i", "\\?bg"}},
      {"cm", {"\\p,1,2,0", "\\mm,3", "\\i", "\\?p2"}},
      {"lg", {"\\t,a,b,c,1,2", "\\i", "\\?o,0", "\\?c"}},
  };
  // Each group ends with a query, so a ResultInt[0] of 0 after the group shows that the query
  // answered zero.
  for (const auto& c : cases) {
    run.Game().ExecuteCommand(std::string("\\scp,") + c.object);
    for (const char* statement : c.statements) run.Game().ExecuteCommand(statement);
    EXPECT_EQ(run.Int("ResultInt[0]"), 0) << c.object;
  }
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
}

// ---------------------------------------------------------------- log

TEST_F(ViewCommands, BacklogEntriesTakeTextsAsWrittenOrEvaluated) {
  // \t keeps its texts as written, so who stays "who" and Hello[n] loses its line break, while its
  // number 200+1 is evaluated to 201. \o evaluates every argument: who gives "Ann", "Hi "+who
  // gives "Hi Ann", and who=="Ann" gives 1.
  auto run =
      Play("lg", {"\\gvar,str,who,said,voice\\gvar,int,volume,gain,count", "\\cal,who=\"Ann\"",
                  "\\t,who,Hello[n],v01.ogg,200+1,3", "\\o,who,\"Hi \"+who,{v02.ogg},128,who==\"Ann\"",
                  "\\?c\\cal,count=ResultInt[0]", "\\?o,1\\cal,who=ResultStr[0],said=ResultStr[1],voice=ResultStr[2]",
                  "\\cal,volume=ResultInt[0],gain=ResultInt[1]"});
  EXPECT_EQ(run->Int("count"), 2);
  EXPECT_EQ(run->Str("who"), "who");
  EXPECT_EQ(run->Str("said"), "Hello");  // without its line break
  EXPECT_EQ(run->Str("voice"), "v01.ogg");
  EXPECT_EQ(run->Int("volume"), 201);
  EXPECT_EQ(run->Int("gain"), 3);
  // 0 is the newest.
  run->Game().ExecuteCommand("\\?o,0");
  EXPECT_EQ(run->Str("ResultStr[0]"), "Ann");
  EXPECT_EQ(run->Str("ResultStr[1]"), "Hi Ann");
  EXPECT_EQ(run->Str("ResultStr[2]"), "v02.ogg");
  EXPECT_EQ(run->Int("ResultInt[0]"), 128);
  EXPECT_EQ(run->Int("ResultInt[1]"), 1);
  // Index 2 is past the two entries, and the query answers an empty name.
  run->Game().ExecuteCommand("\\?o,2");
  EXPECT_EQ(run->Str("ResultStr[0]"), "");
  // \i empties the backlog, so the count afterwards is 0.
  run->Game().ExecuteCommand("\\i");
  run->Game().ExecuteCommand("\\?c");
  EXPECT_EQ(run->Int("ResultInt[0]"), 0);
  EXPECT_TRUE(run->Errors().empty()) << run->Errors()[0];
}

// ---------------------------------------------------------------- cam

TEST_F(ViewCommands, CameraTargetsAndTheirAnswers) {
  const TCamera& camera = parts_.gameCamera;
  // \p sets the corner directly, and the zoom stays at 1000, the thousandths for 100 percent.
  Play("cm", {"\\p,40,-30,0"});
  EXPECT_EQ(camera.X(), 40);
  EXPECT_EQ(camera.Y(), -30);
  EXPECT_EQ(camera.ZoomX(), 1000);
  // The centre of a 320 by 240 screen less half of it; zooms in percent.
  Play("cm", {"\\p2,200,150,150,50,0"});
  EXPECT_EQ(camera.X(), 40);
  EXPECT_EQ(camera.Y(), 30);
  EXPECT_EQ(camera.ZoomX(), 1500);
  EXPECT_EQ(camera.ZoomY(), 500);
  EXPECT_EQ(camera.Angle(), 0);
  // Degrees become thousandths of a turn.
  Play("cm", {"\\p3,160,120,100,100,45,0"});
  // 45 degrees is 45/360 of a turn, 125 thousandths.
  EXPECT_EQ(camera.Angle(), 125);
  Play("cm", {"\\p,5,5,800"});
  // The third argument of \p is the duration, here 800.
  EXPECT_EQ(camera.Duration(), 800);

  // Every p2 and p3 the queries answer as given.
  const struct {
    const char* move;
    std::vector<int32_t> centre;
  } cases[] = {
      {"\\p2,200,150,150,50,0", {200, 150, 150, 50, 0}},
      {"\\p3,-7,9,33,250,10,0", {-7, 9, 33, 250, 10}},
      {"\\p3,0,0,1,100,-90,0", {0, 0, 1, 100, -90}},
      // A zoom of 0 is kept as a thousandth.
      {"\\p2,1,1,0,100,0", {1, 1, 0, 100, 0}},
  };
  // Each move runs in a fresh Play and is read back by both \?p2 and \?p3, which answer the same
  // five values, the -90 degrees included.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.move);
    for (const char* query : {"\\?p2", "\\?p3"}) {
      auto run = Play("cm", {c.move, query});
      for (int i = 0; i < 5; ++i)
        EXPECT_EQ(run->Int("ResultInt[" + std::to_string(i) + "]"), c.centre[static_cast<size_t>(i)]) << i;
    }
  }
  // \?p answers the corner and not the centre: 200 - 160 = 40 and 150 - 120 = 30.
  auto run = Play("cm", {"\\p2,200,150,100,100,0", "\\?p"});
  EXPECT_EQ(run->Int("ResultInt[0]"), 40);
  EXPECT_EQ(run->Int("ResultInt[1]"), 30);
}

TEST_F(ViewCommands, CameraModeAndReset) {
  auto run = Play("cm", {"\\mm,3", "\\p,100,100,0"});
  EXPECT_EQ(parts_.gameCamera.Mode(), 3);
  run->Game().ExecuteCommand("\\?mm");
  EXPECT_EQ(run->Int("ResultInt[0]"), 3);
  // Beyond a byte: linear.
  run->Game().ExecuteCommand("\\mm,259");
  EXPECT_EQ(parts_.gameCamera.Mode(), 1);
  // \i sets the position back to 0 and leaves the mode at 1.
  run->Game().ExecuteCommand("\\i");
  EXPECT_EQ(parts_.gameCamera.X(), 0);
  EXPECT_EQ(parts_.gameCamera.Mode(), 1);
}

}  // namespace
}  // namespace vnrun
