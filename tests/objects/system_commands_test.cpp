// The engine's own objects in headless scripts: sys requests and settings,
// what they change in the run loop, dat on save files made directly with
// TRukSaveData in the runner's temporary SaveData, sdat, and file names that
// try to leave SaveData.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "graphics/argb8888.h"
#include "objects/commands/save_data_names.h"
#include "objects/commands/system_messages.h"
#include "screen/ruk_save_data.h"
#include "script_runner.h"

namespace vnrun {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::TScriptRunner;
using R = TRukSystemRequest;

// Packs the given lines as the game's only script, "StartUp.s".
std::vector<test::TPackFile> StartUp(const std::vector<std::string>& lines) { return {{"StartUp.s", Lines(lines)}}; }

// The key of the test's saves.
constexpr int32_t kCodeKey = 0x123456;

// Every runner of a test reads the test's settings record.
class SystemCommands : public ::testing::Test {
 protected:
  // Every runner here reads settings_, and WriteSave uses the same key, so saves written by the
  // tests read back; a test that changes CodeKey makes them unreadable.
  void SetUp() override { settings_.CodeKey = kCodeKey; }

  std::unique_ptr<TScriptRunner> Runner() {
    // The runner holds a pointer to settings_, so changes the test makes to it later are seen by
    // this runner, as ExistsAndDatesReadTheHeader relies on.
    return std::make_unique<TScriptRunner>(StartUp({"@@top"}), nullptr, &settings_);
  }

  // A runner whose game thread has the object in its scope list and runs
  // the given lines from "@@top" in frames.
  std::unique_ptr<TScriptRunner> Script(const std::vector<std::string>& body, const std::string& object = "sys") {
    // The label and scope lines come before the body and count toward the statement budget, which
    // TheBudgetLimitsStatementsPerFrame depends on.
    std::vector<std::string> lines{"@@top", "\\scp," + object};
    lines.insert(lines.end(), body.begin(), body.end());
    auto run = std::make_unique<TScriptRunner>(StartUp(lines), nullptr, &settings_);
    // done and n start at 0 and need no declaration in the body; done stays 0 unless the run gets
    // past the point where the body sets it.
    run->Game().ExecuteCommand("\\gvar,int,done,n");
    // No script line runs here; the first Step runs the label line, as the budget test's counts
    // show.
    run->Start();
    return run;
  }

  // Runs statements at once on the given object.
  static void Do(TScriptRunner& run, const std::string& object, const std::vector<std::string>& statements) {
    // Selecting the object first makes the statements reach it whatever the script last selected;
    // they run at once, outside any frame.
    run.Game().ExecuteCommand("\\scp," + object);
    for (const std::string& s : statements) run.Game().ExecuteCommand(s);
  }

  // One record per test, outliving every runner the fixture builds, since runners keep only a
  // pointer to it.
  TSystemData settings_;
};

// ---------------------------------------------------------------- sys

TEST_F(SystemCommands, EachRequestIsLeftForTheFrameLoopWithItsHookLabel) {
  // Each case holds a request statement, the pending action it must leave and the hook label it
  // must store; "\e" ignores its label, and "\r,n=7,n" evaluates in order, so the assignment gives
  // 1 and n then gives 7, stored as "1,7".
  const struct {
    const char* statement;
    R action;
    const char* label;
  } cases[] = {
      {"\\e", R::srQuit, ""},
      {"\\e,@@ignored", R::srQuit, ""},
      {"\\ee", R::srAskQuit, ""},
      {"\\ee,@@hook", R::srAskQuit, "@@hook"},
      {"\\m", R::srMenu, ""},
      {"\\m,@@hook", R::srMenu, "@@hook"},
      {"\\h,@@hook", R::srLog, "@@hook"},
      {"\\s", R::srSave, ""},
      {"\\s,@@hook", R::srSave, "@@hook"},
      {"\\l,@@hook", R::srLoad, "@@hook"},
      {"\\c", R::srConfig, ""},
      {"\\c,@@hook", R::srConfig, "@@hook"},
      {"\\qs,@@hook", R::srQuickSave, "@@hook"},
      {"\\ql", R::srQuickLoad, ""},
      {"\\rr,@@hook", R::srAskReset, "@@hook"},
      {"\\r,@@there,{Other.s}", R::srResetTo, "@@there,Other.s"},
      {"\\r,n=7,n", R::srResetTo, "1,7"},  // the label (an assignment, 1) first
      {"\\rsr", R::srSceneReturn, ""},
      {"\\rsr,@@hook", R::srSceneReturn, "@@hook"},
      {"\\fm", R::srMinimize, ""},
  };
  // A fresh runner per case keeps a request left by one case from showing in the next.
  for (const auto& c : cases) {
    // The "done=1" line after the request is the probe that shows whether the frame went past the
    // request.
    auto run = Script({c.statement, "\\cal,done=1"});
    run->Step();
    EXPECT_EQ(run->PendingAction(), c.action) << c.statement;
    EXPECT_EQ(run->PendingActionLabel(), c.label) << c.statement;
    // The thread's frame ends at the request: the frame loop serves it first.
    EXPECT_EQ(run->Int("done"), 0) << c.statement;
    EXPECT_TRUE(run->Errors().empty()) << c.statement;
  }
}

TEST_F(SystemCommands, SettingsBlockWordsAndTheirQueries) {
  // The table shows the ranges: p takes 0 to 4 and ignores 5 or -1; run of 0 or less means 10000;
  // in, out, lk and lkc without an argument give 0xFFFFFF, 0xFFFFFF, 0x0FFFFFFF and 0; any nonzero
  // ss reads back as 1.
  const struct {
    std::vector<std::string> statements;
    const char* query;
    int32_t answer;
  } cases[] = {
      {{"\\p,2"}, "\\?p", 2},
      {{"\\p,4"}, "\\?p", 4},
      {{"\\p,2", "\\p,5"}, "\\?p", 2},  // out of range: unchanged
      {{"\\p,2", "\\p,-1"}, "\\?p", 2},
      {{"\\p,3", "\\p,0"}, "\\?p", 0},
      {{"\\run,250"}, "\\?run", 250},
      {{"\\run,0"}, "\\?run", 10000},
      {{"\\run,-5"}, "\\?run", 10000},
      {{"\\in,7"}, "\\?in", 7},
      {{"\\in,7", "\\in"}, "\\?in", 0xFFFFFF},
      {{"\\out,9"}, "\\?out", 9},
      {{"\\out,9", "\\out"}, "\\?out", 0xFFFFFF},
      {{"\\lk,3"}, "\\?lk", 3},
      {{"\\lk,3", "\\lk"}, "\\?lk", 0x0FFFFFFF},
      {{"\\lkc,5"}, "\\?lkc", 5},
      {{"\\lkc,5", "\\lkc"}, "\\?lkc", 0},  // always the evaluated argument
      {{"\\ckc,6"}, "\\?ckc", 6},
      {{"\\ss,9"}, "\\?ss", 1},
      {{"\\ss,9", "\\ss,0"}, "\\?ss", 0},
      {{"\\ap,1234"}, "\\?ap", 1234},
  };
  for (const auto& c : cases) {
    // A plain runner is enough, since Do runs the statements at once and no frame is stepped.
    TScriptRunner run(StartUp({"@@top"}), nullptr, &settings_);
    Do(run, "sys", c.statements);
    run.Game().ExecuteCommand(c.query);
    // Every query answers in ResultInt[0]; the message names the last statement, the one whose
    // effect is tested.
    EXPECT_EQ(run.Int("ResultInt[0]"), c.answer) << c.statements.back() << " " << c.query;
    EXPECT_TRUE(run.Errors().empty());
  }
}

TEST_F(SystemCommands, SaveHeaderTextsDropBracketedPartsAndKeepTheirLength) {
  TScriptRunner run(StartUp({"@@top"}), nullptr, &settings_);
  // Brackets nest: in "f[g[h]i]j" everything from the first "[" to its matching "]" goes, giving
  // "fj", and a text that is all brackets becomes empty.
  Do(run, "sys", {"\\n,{a[b]c},{[only]},{f[g[h]i]j},{d]e}"});
  run.Game().ExecuteCommand("\\?n");
  EXPECT_EQ(run.Str("ResultStr[0]"), "ac");
  EXPECT_EQ(run.Str("ResultStr[1]"), "");
  EXPECT_EQ(run.Str("ResultStr[2]"), "fj");
  EXPECT_EQ(run.Str("ResultStr[3]"), "d");  // a lone "]" drops the rest

  // n2 by index; an index outside 0..3 changes nothing.
  Do(run, "sys", {"\\n2,1,{x[y]}", "\\n2,4,{no}", "\\n2,-1,{no}"});
  // A reference, so the checks below see the headers as later statements change them.
  const auto& headers = run.Game().RunState.SaveHeaders;
  // n2 keeps the brackets that n drops.
  EXPECT_EQ(headers[1], "x[y]");
  EXPECT_EQ(headers[0], "ac");
  EXPECT_EQ(headers[2], "fj");

  // 63 bytes at most, never half a Shift-JIS character.
  const std::string kanji = "\x88\x9f";  // one two-byte character
  std::string longText;
  // 40 two-byte characters make 80 bytes, over the 63-byte limit.
  for (int i = 0; i < 40; ++i) longText += kanji;
  Do(run, "sys", {"\\n2,0,{" + longText + "}", "\\n,{" + std::string(70, 'z') + "}"});
  // The later n with 70 "z" replaced text 0, cut to 63 bytes.
  EXPECT_EQ(headers[0].size(), 63u);
  EXPECT_EQ(headers[1], "");  // n sets all four
  run.Game().ExecuteCommand("\\n2,0,{" + longText + "}");
  // 31 characters fill 62 bytes; a 32nd would need bytes 63 and 64, so the cut stops at 62 rather
  // than keep half of it.
  EXPECT_EQ(headers[0].size(), 62u);
}

TEST_F(SystemCommands, ScreenScriptsSceneReturnVersionAndCaption) {
  TScriptRunner run(StartUp({"@@top"}), nullptr, &settings_);
  // Sets the four screen scripts, the scene return label, the version text and the caption in one
  // batch.
  Do(run, "sys",
     {"\\sf,{save.s}", "\\lf,{load.s}", "\\mf,{menu.s}", "\\hf,{log.s}", "\\sret,@@back", "\\v,{1.2.3}",
      "\\fc,{%%%fps fps}"});
  const TScriptRunState& rs = run.Game().RunState;
  EXPECT_EQ(rs.ScreenScripts, (std::array<std::string, 4>{"save.s", "load.s", "menu.s", "log.s"}));
  EXPECT_EQ(rs.SceneReturnLabel, "@@back");
  // The caption is stored in the shared settings record, not in RunState.
  EXPECT_EQ(settings_.FormCaption, "%%%fps fps");
  run.Game().ExecuteCommand("\\?sr");
  EXPECT_EQ(run.Str("ResultStr[0]"), "@@back");
  run.Game().ExecuteCommand("\\?v");
  EXPECT_EQ(run.Str("ResultStr[0]"), "1.2.3");
  run.Game().ExecuteCommand("\\?fc");
  EXPECT_EQ(run.Str("ResultStr[0]"), "%%%fps fps");
  Do(run, "sys", {"\\sf,{" + std::string(200, 'a') + "}"});
  // A screen script name keeps at most 127 bytes: 200 "a" become 127.
  EXPECT_EQ(rs.ScreenScripts[0].size(), 127u);
}

TEST_F(SystemCommands, TheChildWritesTheRootsSettingsBlockWhileLookingThrough) {
  TScriptRunner run(StartUp({"@@top"}), nullptr, &settings_);
  TRukScript& child = run.System();
  // After "\srct,1" the settings words run on the child (run, v) land in the game script's
  // RunState while the child's own budget stays at 10000.
  child.ExecuteCommand("\\srct,1");
  child.ExecuteCommand("\\scp,sys");
  child.ExecuteCommand("\\run,77");
  child.ExecuteCommand("\\v,{root}");
  child.ExecuteCommand("\\m,@@hook");
  child.ExecuteCommand("\\eve,{onframe},@@tick");
  // Besides the run budget, the version text lands in the game script's RunState.
  EXPECT_EQ(run.Game().RunState.CommandBudget, 77);
  EXPECT_EQ(run.Game().RunState.VersionText, "root");
  EXPECT_EQ(child.RunState.CommandBudget, 10000);
  // The request and the frame event stay the child's own.
  EXPECT_EQ(child.RunState.PendingAction, R::srMenu);
  EXPECT_EQ(run.Game().RunState.PendingAction, R::None);
  EXPECT_EQ(child.RunState.FrameEventLabel, "@@tick");
  EXPECT_EQ(run.Game().RunState.FrameEventLabel, "");
}

// The event name is matched in any letter case; onframe is the only event known, and any other
// name is an error that leaves the label as it was.
TEST_F(SystemCommands, TheFrameEventIsOnlyOnFrame) {
  TScriptRunner run(StartUp({"@@top"}), nullptr, &settings_);
  Do(run, "sys", {"\\eve,{OnFrame},@@tick"});
  EXPECT_EQ(run.Game().RunState.FrameEventLabel, "@@tick");
  run.Game().ExecuteCommand("\\?eve,{onframe}");
  EXPECT_EQ(run.Str("ResultStr[0]"), "@@tick");
  run.Game().ExecuteCommand("\\eve,{onclick},@@other");
  EXPECT_EQ(run.Game().RunState.FrameEventLabel, "@@tick");
  ASSERT_EQ(run.Errors().size(), 1u);
  EXPECT_EQ(run.Errors()[0], system_msg::kNoSuchEvent);
}

TEST_F(SystemCommands, ScriptPositionsOfTheReaderAndTheRoutines) {
  // The body calls "@@inner", which starts on the next line, so ?mrd,1 finds the call site in
  // "@@top".
  auto run = Script({"\\sub,@@inner", "@@inner", "\\scp,sys", "\\?mrd,0", "\\cal,n=ResultInt[0]", "\\?mrd,1",
                     "\\cal,done=1", "\\clk"});
  run->Step();
  // On failure the message shows where the reader stopped or the first error.
  ASSERT_EQ(run->Int("done"), 1) << (run->Errors().empty() ? run->Game().Reader().GetPositionText() : run->Errors()[0]);
  // ?mrd,0: the line of the ?mrd statement in "@@inner" (the label line is 0).
  EXPECT_EQ(run->Int("n"), 2);
  // ?mrd,1: the current routine's base block holds the call site in "@@top".
  EXPECT_EQ(run->Str("ResultStr[1]"), "@@top");
  // Indexes 3, 99 and -1 are past the positions this run has, and each gives empty texts and 0.
  for (const char* n : {"3", "99", "-1"}) {
    run->Game().ExecuteCommand("\\scp,sys");
    run->Game().ExecuteCommand(std::string("\\?mrd,") + n);
    EXPECT_EQ(run->Str("ResultStr[0]"), "") << n;
    EXPECT_EQ(run->Str("ResultStr[1]"), "") << n;
    EXPECT_EQ(run->Int("ResultInt[0]"), 0) << n;
  }
}

TEST_F(SystemCommands, TheBudgetLimitsStatementsPerFrame) {
  std::vector<std::string> body;
  // Ten increments of n, more than one frame of budget 4 runs.
  for (int i = 0; i < 10; ++i) body.push_back("\\cal,n=n+1");
  auto run = Script(body);
  run->Game().ExecuteCommand("\\scp,sys");
  // Four statements per frame from here on.
  run->Game().ExecuteCommand("\\run,4");
  run->Step();
  // The label line and the scope line count too.
  EXPECT_EQ(run->Int("n"), 2);
  // The second frame runs four increments: 2 + 4 = 6.
  run->Step();
  EXPECT_EQ(run->Int("n"), 6);
  // 0 restores the budget of 10000, so the next frame runs the last four increments: 6 + 4 = 10.
  run->Game().ExecuteCommand("\\run,0");
  run->Step();
  EXPECT_EQ(run->Int("n"), 10);
}

TEST_F(SystemCommands, LocksRefuseKeysAndModesRunClickWaits) {
  // Unlocked, the menu key leaves a request; every action locked, it does not.
  for (const char* lock : {"\\lk,0", "\\lk"}) {
    // The thread stops at the click wait after its first frame, where the menu key is pushed.
    auto run = Script({"\\clk"});
    // "\lk" without an argument sets every lock bit (0x0FFFFFFF); "\lk,0" clears them all.
    Do(*run, "sys", {lock});
    run->Step();
    run->PushKey("menu");
    run->Step();
    EXPECT_EQ(run->PendingAction(), std::string(lock) == "\\lk" ? R::None : R::srMenu) << lock;
  }
  // Skip mode clicks through a click wait; with skipping locked the mode ends.
  for (const char* lock : {"\\lk,0", "\\lk"}) {
    auto run = Script({"\\clk", "\\cal,done=1", "\\clk"});
    // "\p,3" turns on the play mode that the unlocked case keeps as Skip.
    Do(*run, "sys", {lock, "\\p,3"});
    for (int i = 0; i < 5; ++i) run->Step();
    const bool locked = std::string(lock) == "\\lk";
    // done becomes 1 only if skip mode clicked through the first click wait within the five
    // frames.
    EXPECT_EQ(run->Int("done"), locked ? 0 : 1) << lock;
    EXPECT_EQ(run->Game().RunState.PlayMode, locked ? TPlayMode::Normal : TPlayMode::Skip) << lock;
  }
}

TEST_F(SystemCommands, TheDrawMaskReachesTheDrawing) {
  TScriptRunner run(StartUp({"@@top"}), nullptr, &settings_);
  Do(run, "sys", {"\\out,5"});
  // The draw mask set by "\out,5" must show on the last draw the loop records.
  run.Game().Redraw(false, false, 1000);
  ASSERT_FALSE(run.Loop().Draws.empty());
  EXPECT_EQ(run.Loop().Draws.back().DrawMask, 5);
}

// ---------------------------------------------------------------- dat

std::string ReadFile(const std::string& path) {
  // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// 2024-02-29 13:45:07 as days since 30 December 1899.
constexpr double kLeapDayAfternoon = 45351.0 + (13 * 3600 + 45 * 60 + 7) / 86400.0;

// A save file of the settings' key with a thumbnail and some game data.
void WriteSave(const std::string& name, double date = kLeapDayAfternoon, bool compressed = true) {
  // Saves use the settings key, so they read back only while settings_.CodeKey equals kCodeKey.
  TRukSaveData save(static_cast<uint32_t>(kCodeKey));
  save.SetHeaderAt(date, "one", "two", "three", "four", "fifth text");
  TARGB8888 picture(false);
  picture.SetSize(3, 2);
  save.SetThumbnail(picture);
  TMemoryStream data;
  // 300 words of i % 7 make 1200 bytes of game data for the round-trip checks.
  for (int i = 0; i < 300; ++i) data.WriteU32(static_cast<uint32_t>(i % 7));
  save.SetData(data);
  // A failed ASSERT here only leaves this helper; the calling test goes on.
  ASSERT_TRUE(save.SaveToFile("SaveData\\" + name, true, compressed));
}

// Adds one runner per test that runs nothing in frames and takes statements through Do or Ask.
class GameDataCommands : public SystemCommands {
 protected:
  void SetUp() override {
    SystemCommands::SetUp();
    run_ = Runner();
  }
  void TearDown() override {
    // The runner goes before the base fixture's teardown, while settings_, which it points to,
    // still exists.
    run_.reset();
    SystemCommands::TearDown();
  }
  int32_t Ask(const std::string& object, const std::string& statement) {
    // Presetting -7 shows a command that writes no answer, rather than leaving an older 0 or 1 to
    // pass.
    Do(*run_, object, {"\\cal,ResultInt[0]=-7", statement});
    return run_->Int("ResultInt[0]");
  }
  // Absolute path of a file in the runner's folder, for checks made outside the engine.
  std::string Path(const std::string& relative) const { return run_->Folder() / relative; }

  std::unique_ptr<TScriptRunner> run_;
};

TEST_F(GameDataCommands, ExistsAndDatesReadTheHeader) {
  WriteSave("one.svd");
  // 0.75 of a day is 18:00:00.
  WriteSave("old.svd", 2.0 + 0.75);  // 1 January 1900 18:00:00
  // A file with the save name but not in save format reads as absent.
  run_->Folder().WriteFile("SaveData/junk.svd", "not a save file");
  EXPECT_EQ(Ask("dat", "\\g,{one.svd}"), 1);
  EXPECT_EQ(Ask("dat", "\\?g,{ONE.SVD}"), 1);  // any letter case
  EXPECT_EQ(Ask("dat", "\\g,{junk.svd}"), 0);
  EXPECT_EQ(Ask("dat", "\\g,{none.svd}"), 0);
  EXPECT_EQ(Ask("dat", "\\g,"), 0);
  // Another game's key does not read.
  settings_.CodeKey = 0x654321;
  EXPECT_EQ(Ask("dat", "\\g,{one.svd}"), 0);
  settings_.CodeKey = kCodeKey;

  const struct {
    const char* statement;
    std::vector<int32_t> parts;
  } dates[] = {
      {"\\gd,{one.svd}", {2024, 2, 29, 13, 45, 7}},
      {"\\?gd,{old.svd}", {1900, 1, 1, 18, 0, 0}},
      {"\\gd,{junk.svd}", {0, 0, 0, 0, 0, 0}},
      {"\\gd,{none.svd}", {0, 0, 0, 0, 0, 0}},
  };
  // gd fills ResultInt[0..5] with year, month, day, hour, minute and second; an unreadable or
  // missing file gives six zeros.
  for (const auto& d : dates) {
    Do(*run_, "dat", {d.statement});
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(run_->Int("ResultInt[" + std::to_string(i) + "]"), d.parts[static_cast<size_t>(i)])
          << d.statement << " part " << i;
  }
}

TEST_F(GameDataCommands, CopyAndDelete) {
  WriteSave("one.svd");
  // The source bytes, for comparing against each copy.
  const std::string original = ReadFile(Path("SaveData/one.svd"));
  EXPECT_EQ(Ask("dat", "\\cp,{one.svd},{two.svd}"), 1);
  EXPECT_EQ(ReadFile(Path("SaveData/two.svd")), original);
  // An existing target is overwritten.
  run_->Folder().WriteFile("SaveData/three.svd", "old");
  EXPECT_EQ(Ask("dat", "\\cp,{two.svd},{three.svd}"), 1);
  EXPECT_EQ(ReadFile(Path("SaveData/three.svd")), original);
  // A missing source answers 0 and creates no target.
  EXPECT_EQ(Ask("dat", "\\cp,{none.svd},{four.svd}"), 0);
  EXPECT_FALSE(fs::exists(Path("SaveData/four.svd")));
  EXPECT_TRUE(run_->Errors().empty());

  EXPECT_EQ(Ask("dat", "\\d,{two.svd}"), 1);
  EXPECT_FALSE(fs::exists(Path("SaveData/two.svd")));
  // A second delete of the same name finds nothing and answers 0.
  EXPECT_EQ(Ask("dat", "\\d,{two.svd}"), 0);
  EXPECT_EQ(Ask("dat", "\\d,"), 0);
  EXPECT_TRUE(fs::exists(Path("SaveData/one.svd")));

  // A missing name is the script's fault.
  Do(*run_, "dat", {"\\cp,{one.svd}"});
  ASSERT_EQ(run_->Errors().size(), 1u);
  EXPECT_EQ(run_->Errors()[0], system_msg::kCopyNeedsNames);
}

TEST_F(GameDataCommands, ChangingTheHeaderKeepsEverythingElse) {
  // Both the compressed and the uncompressed form must keep their form and content.
  for (bool compressed : {true, false}) {
    WriteSave("one.svd", kLeapDayAfternoon, compressed);
    TRukSaveData before(static_cast<uint32_t>(settings_.CodeKey));
    ASSERT_TRUE(before.LoadFromFile("SaveData\\one.svd", true, true));
    const std::string longText(200, 'q');
    // c replaces header texts 1 to 4; an empty text is kept, 200 "q" are cut to 127, and text 5,
    // the date, cipher, compression, thumbnail and data must stay as they were.
    EXPECT_EQ(Ask("dat", "\\c,{one.svd},{A},{B},{},{" + longText + "}"), 1);
    TRukSaveData after(static_cast<uint32_t>(settings_.CodeKey));
    ASSERT_TRUE(after.LoadFromFile("SaveData\\one.svd", true, true));
    EXPECT_EQ(after.HeaderText(1), "A");
    EXPECT_EQ(after.HeaderText(2), "B");
    EXPECT_EQ(after.HeaderText(3), "");
    EXPECT_EQ(after.HeaderText(4), std::string(127, 'q'));
    EXPECT_EQ(after.HeaderText(5), "fifth text");
    EXPECT_EQ(after.Date(), before.Date());
    EXPECT_EQ(after.Enciphered(), before.Enciphered());
    EXPECT_EQ(after.Compressed(), compressed);
    EXPECT_EQ(after.Thumbnail(), before.Thumbnail());
    ASSERT_NE(after.Data(), nullptr);
    EXPECT_EQ(after.Data()->Size(), before.Data()->Size());
    EXPECT_EQ(0, std::memcmp(after.Data()->Memory(), before.Data()->Memory(), size_t(before.Data()->Size())));
  }
  // The texts are evaluated in their order (an assignment gives 1).
  run_->Game().ExecuteCommand("\\gvar,str,t");
  // The assignment runs first and gives 1 as text 1; the three reads that follow see "Q".
  EXPECT_EQ(Ask("dat", "\\c,{one.svd},t=\"Q\",t,t,t"), 1);
  TRukSaveData ordered(static_cast<uint32_t>(settings_.CodeKey));
  ASSERT_TRUE(ordered.LoadFromFile("SaveData\\one.svd", false, false));
  EXPECT_EQ(ordered.HeaderText(1), "1");
  for (int i = 2; i <= 4; ++i) EXPECT_EQ(ordered.HeaderText(i), "Q") << i;
  // A missing file answers 0 and is not created.
  EXPECT_EQ(Ask("dat", "\\c,{none.svd},{A}"), 0);
  EXPECT_FALSE(fs::exists(Path("SaveData/none.svd")));
  run_->Folder().WriteFile("SaveData/junk.svd", "junk");
  // A file that is not a save answers 0 and keeps its bytes.
  EXPECT_EQ(Ask("dat", "\\c,{junk.svd},{A}"), 0);
  EXPECT_EQ(ReadFile(Path("SaveData/junk.svd")), "junk");
}

TEST_F(GameDataCommands, SystemDataFileExistsAndDeletes) {
  run_->Folder().WriteFile("SaveData/SystemData.dat", "x");
  run_->Folder().WriteFile("SaveData/other.dat", "y");
  // Without a name, g checks SystemData.dat.
  EXPECT_EQ(Ask("sdat", "\\g"), 1);  // the default name
  EXPECT_EQ(Ask("sdat", "\\?g,{other.dat}"), 1);
  EXPECT_EQ(Ask("sdat", "\\g,{none.dat}"), 0);
  EXPECT_EQ(Ask("sdat", "\\d,{other.dat}"), 1);
  EXPECT_FALSE(fs::exists(Path("SaveData/other.dat")));
  EXPECT_EQ(Ask("sdat", "\\d,{other.dat}"), 0);
  // Deleting another name leaves the default file.
  EXPECT_TRUE(fs::exists(Path("SaveData/SystemData.dat")));
}

TEST_F(GameDataCommands, ClearingTheSystemStoreLeavesTheGameStore) {
  // \i empties the system variables, so "kept" is no longer declared, while the game variable
  // keeps its value.
  Do(*run_, "sdat", {"\\svar,int,kept", "\\gvar,int,game", "\\cal,kept=3", "\\cal,game=4", "\\i"});
  EXPECT_EQ(run_->Game().Calculator().FindScope("kept", 0), TScope::None);
  EXPECT_EQ(run_->Int("game"), 4);
}

// Every file under root (relative name -> contents), skipping SaveData.
std::map<std::string, std::string> FilesOutsideSaveData(const std::string& root) {
  std::map<std::string, std::string> out;
  // A map keyed by relative name makes the before and after listings compare regardless of visit
  // order.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (relative == "SaveData") {
      // Not descending into SaveData keeps files the commands may write there out of the
      // comparison.
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) out[relative] = ReadFile(it->path().string());
  }
  return out;
}

TEST_F(GameDataCommands, NamesThatLeaveSaveDataAreRefusedAndTouchNothing) {
  WriteSave("one.svd");
  // Valid saves where the hostile names point, so a command that followed
  // one would find, change or delete something.
  const std::string valid = ReadFile(Path("SaveData/one.svd"));
  // Valid saves where "..\x.svd" and a climb to "x" would land, so a command that followed a name
  // would succeed visibly.
  run_->Folder().WriteFile("x.svd", valid);
  run_->Folder().WriteFile("x", valid);
  // Makes "a" a real directory, so "a\..\..\x" could resolve through it.
  run_->Folder().WriteFile("SaveData/a/keep", "k");
  // The folder above the game folder; whether "x" already existed there is recorded so the check
  // at the end does not depend on it.
  const std::string outside = fs::path(run_->Folder().Path()).parent_path().string();
  const bool parentHadX = fs::exists(outside + "/x");
  const auto before = FilesOutsideSaveData(run_->Folder().Path());

  // The two names with a NUL would become "x" or "..\x" if cut at the NUL.
  const std::string hostile[] = {
      "..\\x.svd",
      "../x.svd",
      "C:\\x",
      "c:x",
      "a\\..\\..\\x",
      "a/../../x",
      "\\..\\x.svd",
      std::string("x\0.svd", 6),
      std::string("..\\x\0", 5),
  };
  for (const std::string& name : hostile) {
    const std::string arg = "{" + name + "}";
    // Every dat command, with the hostile name as its only name, as source or as target, must
    // answer 0.
    for (const std::string& statement :
         {"\\s," + arg, "\\l," + arg, "\\d," + arg, "\\g," + arg, "\\gd," + arg, "\\c," + arg + ",{A}",
          "\\cp," + arg + ",{copy.svd}", "\\cp,{one.svd}," + arg}) {
      EXPECT_EQ(Ask("dat", statement), 0) << statement;
    }
    for (const std::string& statement : {"\\s," + arg, "\\l," + arg, "\\d," + arg, "\\g," + arg})
      EXPECT_EQ(Ask("sdat", statement), 0) << statement;
  }
  EXPECT_TRUE(run_->Errors().empty());  // refusals go to standard error only
  // Nothing outside SaveData was made, changed or deleted.
  EXPECT_EQ(FilesOutsideSaveData(run_->Folder().Path()), before);
  EXPECT_FALSE(fs::exists(Path("SaveData/copy.svd")));
  EXPECT_EQ(fs::exists(outside + "/x"), parentHadX);

  // A leading separator and a ".." that stays inside name files in SaveData.
  EXPECT_EQ(Ask("dat", "\\cp,{one.svd},{\\x.svd}"), 1);
  EXPECT_TRUE(fs::exists(Path("SaveData/x.svd")));
  // "a\..\x.svd" resolves to "x.svd" inside SaveData, made by the copy above.
  EXPECT_EQ(Ask("dat", "\\g,{a\\..\\x.svd}"), 1);
  EXPECT_EQ(Ask("dat", "\\g,{/x.svd}"), 1);
  EXPECT_EQ(FilesOutsideSaveData(run_->Folder().Path()), before);
}

TEST(SaveDataNames, StayInsideTheFolder) {
  // Forward slashes become backslashes, "." parts go, a ".." that stays inside is resolved and
  // leading separators are dropped; climbing out, drive letters, any colon, a NUL or an empty
  // result give nullopt, so "a\.." and "\" are refused.
  const struct {
    std::string given;
    std::optional<std::string> inside;
  } cases[] = {
      {"data01.svd", "data01.svd"},
      {"\\x.svd", "x.svd"},
      {"\\\\server\\share", "server\\share"},
      {"a/b\\c", "a\\b\\c"},
      {"a\\.\\b", "a\\b"},
      {"a\\..\\x", "x"},
      // A Shift-JIS character whose second byte is a backslash stays whole.
      {"\x83\x5C\\x", "\x83\x5C\\x"},
      {"\x83\x5C..", "\x83\x5C.."},
      {"..\\x.svd", std::nullopt},
      {"a\\..\\..\\x", std::nullopt},
      {"C:\\x", std::nullopt},
      {"C:x", std::nullopt},
      {"x.svd:stream", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {std::string("\x83\0", 2), std::nullopt},
      {"\xFF:", std::nullopt},  // a lead byte before a byte no character ends with
      {"\xFF\xFF\\x", std::nullopt},
      {"x\x83", "x\x83"},  // a lead byte at the end stands alone
      {"\x83/..", std::nullopt},
      {"", std::nullopt},
      {"\\", std::nullopt},
      {"a\\..", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SaveDataRelativeName(c.given), c.inside) << c.given;
}

// ------------------------------------------------- saves through the interpreter

TEST_F(GameDataCommands, SaveAndLoadRoundTrip) {
  // The fixture's runner is dropped, since this test needs one from Script that runs in frames.
  run_.reset();  // this game runs in frames
  // The save runs on dat; the next line keeps its answer in saved, and the click wait ends the
  // first frame.
  auto run = Script({"\\gvar,int,v,saved", "\\cal,v=5", "\\s,{game.svd}", "\\cal,saved=ResultInt[0]", "\\clk"}, "dat");
  run->Step();
  EXPECT_EQ(run->Int("saved"), 1);
  EXPECT_TRUE(fs::exists(run->Folder() / "SaveData/game.svd"));
  Do(*run, "dat", {"\\g,{game.svd}"});
  EXPECT_EQ(run->Int("ResultInt[0]"), 1);
  // Changing v before loading shows the load restored it to 5.
  Do(*run, "dat", {"\\cal,v=9", "\\l,{game.svd}"});
  EXPECT_EQ(run->Int("ResultInt[0]"), 1);
  EXPECT_EQ(run->Int("v"), 5);
  // The game goes on from the statement after the save.
  run->Step();
  EXPECT_EQ(run->Int("saved"), 1);
  // A failed load answers 0 and leaves v at 9.
  Do(*run, "dat", {"\\cal,v=9", "\\l,{none.svd}"});
  EXPECT_EQ(run->Int("ResultInt[0]"), 0);
  EXPECT_EQ(run->Int("v"), 9);
  EXPECT_TRUE(run->Errors().empty());
}

TEST_F(GameDataCommands, SystemVariablesOutliveARestart) {
  // Without a name, the system store is written to SystemData.dat.
  Do(*run_, "sdat", {"\\svar,int,seen", "\\cal,seen=42", "\\s"});
  EXPECT_EQ(run_->Int("ResultInt[0]"), 1);
  const std::string file = ReadFile(Path("SaveData/SystemData.dat"));
  ASSERT_FALSE(file.empty());
  // A new engine on a game folder that holds the file.
  run_.reset();
  run_ = Runner();
  run_->Folder().WriteFile("SaveData/SystemData.dat", file);
  // The load declares "seen" again from the file and gives it its saved value.
  Do(*run_, "sdat", {"\\l"});
  EXPECT_EQ(run_->Int("ResultInt[0]"), 1);
  EXPECT_EQ(run_->Int("seen"), 42);
}

}  // namespace
}  // namespace vnrun
