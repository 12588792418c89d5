/*
 * Exercises the general statements a script gives without choosing an object: declarations and
 * variable scopes, text functions that answer in ResultInt[0] or ResultStr[0], waits that fill the
 * top routine's wait fields, play, thread and frame requests, swap and existence queries, and the
 * reading of quoted text arguments. Each test runs StartUp.s first and then feeds more statements
 * through ExecuteCommand or ExecuteLine against the same interpreter. Table-driven tests seed the
 * result slots or routine fields before each row, so a command that fails to write them shows the
 * seeded value instead of a lucky default.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/system_data.h"
#include "objects/general_messages.h"
#include "objects/kinds/button_object.h"
#include "objects/object_space.h"
#include "script_runner.h"

namespace vnrun {
namespace {

namespace msg = general_msg;
using test::Lines;
using test::TScriptRunner;

// lib.s exists in the pack but is never run, which lets \fexs find it while \lexs,@@lib finds no
// loaded label.
std::vector<test::TPackFile> StartUp(const std::vector<std::string>& lines) {
  return {{"StartUp.s", Lines(lines)}, {"lib.s", Lines({"@@lib", "\\ret"})}};
}

TEST(GeneralCommandsTest, DeclarationsScopesAndDeletion) {
  // The \svar, the \gvar and the routine's \var declare one variable of each scope, and \vexs
  // answers which scope a name has.
  TScriptRunner run(StartUp({
      "@@top",
      "\\svar,int,s\\gvar,int,g,scopes[4]\\gvar,str,name",
      "\\cal,g=7",
      "\\gvar,int,g",  // left alone
      "\\gvar,img,pic[2]",
      "\\sub,@@inner",
      "\\vexs,local\\cal,scopes[3]=ResultInt[0]",
      "\\jmp,@@done",
      "@@inner",
      "\\var,int,local",
      "\\vexs,s\\cal,scopes[0]=ResultInt[0]",
      "\\vexs,g\\cal,scopes[1]=ResultInt[0]",
      "\\vexs,\"local\"\\cal,scopes[2]=ResultInt[0]",
      "\\ret",
      "@@done",
      "\\cal,name=\"pic\"",
      "\\fobj,name",
  }));
  run.Run();
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
  // Declaring g a second time keeps its value 7.
  EXPECT_EQ(run.Int("g"), 7);
  // \vexs answers 1 for the \svar, 2 for the \gvar and 3 for the routine's \var; a quoted name is
  // looked up like a bare one.
  EXPECT_EQ(run.Int("scopes[0]"), 1);
  EXPECT_EQ(run.Int("scopes[1]"), 2);
  EXPECT_EQ(run.Int("scopes[2]"), 3);
  EXPECT_EQ(run.Int("scopes[3]"), 0);  // the local died with its routine
  // \fobj takes the object's name from the string variable and answers the first element of the
  // pic array.
  EXPECT_EQ(run.Str("ResultObj[0]"), "0_pic,0");
  EXPECT_EQ(run.Received("0_pic,1").size(), 0u);

  // \init sets g back to 0 without removing it; \del then removes both the object array and the
  // variable.
  run.Game().ExecuteCommand("\\init,g");
  EXPECT_EQ(run.Int("g"), 0);
  run.Game().ExecuteCommand("\\del,pic,g");
  EXPECT_EQ(run.Game().Calculator().FindScope("g", 0), TScope::None);
  EXPECT_EQ(run.Game().Objects()->Exists("0_pic,1"), false);
  EXPECT_TRUE(run.Errors().empty());
}

TEST(GeneralCommandsTest, TextFunctions) {
  const std::string a = "\x82\xa0", i = "\x82\xa2", u = "\x82\xa4";  // three two-byte characters
  const struct {
    std::string statement;
    std::string result;  // RS[0], or RI[0] when query is "int"
    bool isInt;
  } cases[] = {
      {"\\len,\"" + a + i + u + "\"", "3", true},
      {"\\hlen,\"" + a + i + u + "\"", "6", true},
      {"\\copy,\"" + a + i + u + "\",2,1", i, false},
      {"\\cpy,{" + a + i + u + "},3,5", u, false},
      {"\\hcpy,\"abcdef\",2,3", "bcd", false},
      {"\\hcpy,\"abc\",5,1", "", false},
      // The range first .. first + count - 1 is cut to the text, as copy does.
      {"\\hcpy,\"abcdef\",0,3", "ab", false},
      {"\\hcpy,\"abcdef\",-5,3", "", false},
      {"\\pos,\"" + a + "ABCdef\",\"cD\"", "4", true},
      {"\\hpos,\"" + a + "ABCdef\",\"cD\"", "5", true},
      {"\\pos,\"abc\",\"x\"", "0", true},
      {"\\trim,\"  a b \"", "a b", false},
      {"\\upc,\"ab\x83\x61\"", "AB\x83\x61", false},
      {"\\lowc,\"AbC\"", "abc", false},
      {"\\zenc,\"A\"", "\x82\x60", false},
      {"\\hanc,\"\x82\x60\"", "A", false},
      {"\\rep,\"aXbXcx\",\"X\",\"--\"", "a--b--cx", false},
      // An absent text is empty, not the text of the number 0.
      {"\\len", "0", true},
      {"\\upc", "", false},
      {"\\rep,\"a0b\",,\"x\"", "a0b", false},
      {"\\div,\",\",\"a,b,,c\"", "4", true},
      {"\\fmt,\"%5d\",42", "   42", false},
      {"\\fmt,\"[%-4s]\",\"ab\"", "[ab  ]", false},
      {"\\fmt,\"%x/\",255,\"%X\",-1", "ff/FFFFFFFF", false},
      {"\\fmt,\"a=%d \",1,\"%s!\",\"b\"", "a=1 b!", false},
      {"\\fmt,\"100%%\",0,\"%c\",65", "100%A", false},
      // A conversion that does not fit its value, or a malformed one, adds
      // nothing.
      {"\\fmt,\"%d\",\"x\",\"%s\",5,\"%n\",1,\"%d%d\",1,\"%99999d\",1,\"%ld\",1,\"ok\",0", "ok", false},
  };
  TScriptRunner run(StartUp({"@@top"}));
  run.Run();
  for (const auto& c : cases) {
    // Seeds both slots so a command that does not write its answer leaves 77 or stale.
    run.Game().ExecuteCommand("\\cal,ResultInt[0]=77,ResultStr[0]=\"stale\"");
    run.Game().ExecuteCommand(c.statement);
    // The int slot is read as text too, so int answers sit in the table as decimal strings.
    EXPECT_EQ(run.Str(c.isInt ? "ResultInt[0]" : "ResultStr[0]"), c.result) << c.statement;
  }
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
}

// A replacement that multiplies its text stops at the longest text a script
// holds: the text the last time it fitted, one line said, no error.
TEST(GeneralCommandsTest, RepStopsAtTheLongestText) {
  TScriptRunner run(StartUp({"@@top"}));
  run.Run();
  run.Game().ExecuteCommand("\\cal,ResultStr[0]=\"a\"");
  testing::internal::CaptureStderr();
  // Each round turns every a into eight: 8, 64, ... reaches 8^8 after round eight; rounds nine and
  // ten would pass the limit, so they are refused and each writes one stderr line.
  for (int i = 0; i < 10; ++i) run.Game().ExecuteCommand("\\rep,ResultStr[0],\"a\",\"aaaaaaaa\"");
  const std::string note = testing::internal::GetCapturedStderr();
  EXPECT_EQ(run.Str("ResultStr[0]").size(), kMaxStringValueBytes);   // 8 to the 8th
  EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), 2) << note;  // two refused rounds
  EXPECT_NE(note.find("rep: the result would pass"), std::string::npos) << note;
  EXPECT_TRUE(run.Errors().empty());
}

TEST(GeneralCommandsTest, DivFillsSixteenPiecesAndCountsAll) {
  TScriptRunner run(StartUp({"@@top", "\\div,\"/\",\"0/1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/18/19\""}));
  run.Run();
  // 20 pieces are counted though only ResultStr[0] to ResultStr[15] are filled.
  EXPECT_EQ(run.Int("ResultInt[0]"), 20);
  EXPECT_EQ(run.Str("ResultStr[15]"), "15");
  EXPECT_EQ(run.Str("ResultStr[0]"), "0");
  // The third argument drops blanks from the pieces.
  run.Game().ExecuteCommand("\\div,\",\",\"a, b\",1");
  EXPECT_EQ(run.Str("ResultStr[1]"), "b");
  run.Game().ExecuteCommand("\\div,\",\",\"a, b\"");
  // Without the third argument the blank before b is kept.
  EXPECT_EQ(run.Str("ResultStr[1]"), " b");
}

TEST(GeneralCommandsTest, WaitCommandsSetTheRoutineFields) {
  struct TWant {
    TWaitState state;
    int32_t time, second;
    std::string jump;
    int32_t channel = 0;
    std::string secondLabel = {};
  };
  const struct {
    const char* statement;
    TWant want;
  } cases[] = {
      {"\\wait,100", {TWaitState::Timed, 100, 0, ""}},
      {"\\clk", {TWaitState::Click, -1, -1, ""}},
      {"\\clk,500,200,@@j", {TWaitState::Click, 500, 200, "@@j"}},
      {"\\clk,500", {TWaitState::Click, 500, 500, ""}},
      {"\\time,5000,0,@@t", {TWaitState::PlayTime, 5000, 0, "@@t"}},
      {"\\sndt,2,300,@@s", {TWaitState::SoundPosition, 300, 0, "@@s", 2}},
      {"\\sndt,2,300", {TWaitState::SoundPosition, 300, 0, "", 2}},  // no label: no jump when clicked
      {"\\msg", {TWaitState::MessageTyping, 0, 0, ""}},
      {"\\btn", {TWaitState::Button, -1, 0, ""}},
      {"\\btn,50", {TWaitState::Button, 50, 0, ""}},
      {"\\wav,4", {TWaitState::StreamPlaying, 0, 0, "", 4}},
      {"\\stop,@@loop", {TWaitState::Stopped, -1, -1, "", 0, "@@loop"}},
      {"\\stop,@@loop,300,20", {TWaitState::Stopped, 300, 20, "", 0, "@@loop"}},
  };
  TScriptRunner run(StartUp({"@@top"}));
  run.Run();
  run.Engine().Settings.AutoPlayClickTime = 700;
  for (const auto& c : cases) {
    TScriptRoutine& r = run.Game().TopRoutine();
    // Each row starts from a running routine with zeroed times and old labels, so a field a
    // command leaves alone shows the reset value.
    r.WaitState = TWaitState::Running;
    r.WaitTime = r.SecondTimer = r.Channel = 0;
    r.JumpLabel = r.SecondLabel = "old";
    // 9 shows which waits clear ResultClkInt[0]: the timed, click, play-time and sound-position
    // waits set it to 0, the others leave it.
    run.Game().ExecuteCommand("\\cal,ResultClkInt[0]=9");
    run.Game().ExecuteCommand(c.statement);
    EXPECT_EQ(r.WaitState, c.want.state) << c.statement;
    EXPECT_EQ(r.WaitTime, c.want.time) << c.statement;
    EXPECT_EQ(r.SecondTimer, c.want.second) << c.statement;
    // The jump label is checked only for the waits that take one.
    if (c.want.state == TWaitState::Click || c.want.state == TWaitState::PlayTime ||
        c.want.state == TWaitState::SoundPosition) {
      EXPECT_EQ(r.JumpLabel, c.want.jump) << c.statement;
    }
    EXPECT_EQ(r.Channel, c.want.channel) << c.statement;
    if (c.want.state == TWaitState::Stopped) {
      EXPECT_EQ(r.SecondLabel, c.want.secondLabel) << c.statement;
    }
    const bool clears = c.want.state == TWaitState::Timed || c.want.state == TWaitState::Click ||
                        c.want.state == TWaitState::PlayTime || c.want.state == TWaitState::SoundPosition;
    EXPECT_EQ(run.Int("ResultClkInt[0]"), clears ? 0 : 9) << c.statement;
  }
  // Only the endless click wait feeds the auto-play timer.
  EXPECT_EQ(run.Engine().AutoPlayTimer, 700);
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
}

TEST(GeneralCommandsTest, StopPlayThreadAndFrameRequests) {
  TScriptRunner run(StartUp({"@@top"}));
  run.Run();
  TRukScript& g = run.Game();
  g.TopRoutine().WaitState = TWaitState::Stopped;
  // Pushes a second routine with a base block on top, so Items(0) is the stopped first routine and
  // TopRoutine() the new one.
  g.Thread().Push().Push().Type = TBlockType::RoutineBase;
  g.ExecuteCommand("\\play");
  // \play resumes the stopped Items(0) as Resumed, not Running, and leaves the new top Running.
  EXPECT_EQ(g.Thread().Items(0)->WaitState, TWaitState::Resumed);
  EXPECT_EQ(g.TopRoutine().WaitState, TWaitState::Running);
  g.ExecuteCommand("\\stop");
  EXPECT_EQ(g.Thread().Items(0)->WaitState, TWaitState::Stopped);
  g.Thread().Items(0)->WaitState = TWaitState::Running;
  g.ExecuteCommand("\\play");  // nothing stopped: nothing changes
  EXPECT_EQ(g.Thread().Items(0)->WaitState, TWaitState::Running);

  g.RunState.PlayTime = 123;
  // Without arguments \time sets the play time back to 0 and starts no wait.
  g.ExecuteCommand("\\time");
  EXPECT_EQ(g.RunState.PlayTime, 0);
  EXPECT_EQ(g.TopRoutine().WaitState, TWaitState::Running);

  const struct {
    const char* statement;
    TRukSystemRequest action;
    const char* label;
  } threads[] = {{"\\thrd,1,@@x", TRukSystemRequest::srSystemLabel, "@@x"},
                 {"\\thrd,0,@@y", TRukSystemRequest::srEndSystemEvent, "@@y"},
                 {"\\thrd,5,@@z", TRukSystemRequest::None, "@@z"}};
  for (const auto& t : threads) {
    // The request is cleared before each row so a row that sets none shows None.
    g.RunState.PendingAction = TRukSystemRequest::None;
    g.ExecuteCommand(t.statement);
    EXPECT_EQ(g.RunState.PendingAction, t.action) << t.statement;
    EXPECT_EQ(g.RunState.PendingActionLabel, t.label) << t.statement;
  }
  g.ExecuteCommand("\\draw,0,5");
  // FrameWait is the second argument plus one: 5 + 1 = 6, and 1 + 1 = 2 below.
  EXPECT_EQ(g.RunState.FrameWait, 6);
  g.ExecuteCommand("\\draw,9,1");
  EXPECT_EQ(g.RunState.FrameWait, 2);
  g.ExecuteCommand("\\zero");
  EXPECT_EQ(g.RunState.DiscardCounter, 1);
  g.ExecuteCommand("\\dbrk,1\\ddlg\\dout,\"x\"");
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
}

TEST(GeneralCommandsTest, SwapExistenceAndScopeErrors) {
  TScriptRunner run(StartUp({"@@top", "\\gvar,btn,a,b\\gvar,int,n", "\\scp,a\\bg,1"}));
  run.Run();
  TRukScript& g = run.Game();
  auto* a = dynamic_cast<TRukObjectDataButton*>(ObjectManagerOf(g)->Find("0_a,0"));
  auto* b = dynamic_cast<TRukObjectDataButton*>(ObjectManagerOf(g)->Find("0_b,0"));
  ASSERT_TRUE(a && b);
  a->Lib().SetPosition(5, 6, 7, 100, 100, 0, 0);
  // swap exchanges the objects' contents under their names: b now has a's x of 5 and a has b's 0.
  g.ExecuteCommand("\\swap,a,b");
  EXPECT_EQ(b->Lib().X(), 5);
  EXPECT_EQ(a->Lib().X(), 0);

  g.ExecuteCommand("\\fexs,\"lib.s\"");
  EXPECT_EQ(run.Int("ResultInt[0]"), 1);
  EXPECT_EQ(run.Str("ResultStr[0]"), "lib.s");
  // A missing file answers 0 and an empty name.
  g.ExecuteCommand("\\fexs,\"none.s\"");
  EXPECT_EQ(run.Int("ResultInt[0]"), 0);
  EXPECT_EQ(run.Str("ResultStr[0]"), "");
  g.ExecuteCommand("\\lexs,@@top");
  EXPECT_EQ(run.Int("ResultInt[0]"), 1);
  g.ExecuteCommand("\\lexs,@@lib");  // in a file not loaded
  EXPECT_EQ(run.Int("ResultInt[0]"), 0);
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];

  const struct {
    const char* statement;
    std::string want;
  } errors[] = {
      {"\\swap,a,sys", std::string(msg::kSwapFailed) + "a/sys"},
      {"\\swap,a,n", std::string(msg::kTypesDiffer) + "a/n"},
      {"\\scp,a,n", std::string(msg::kScopeNotObject) + "n"},
  };
  // Errors are not cleared between rows, so each row checks the last one.
  for (const auto& e : errors) {
    g.ExecuteCommand(e.statement);
    ASSERT_FALSE(run.Errors().empty());
    EXPECT_EQ(run.Errors().back(), e.want) << e.statement;
  }
  // The object list keeps the objects before the failing argument.
  EXPECT_EQ(g.TopRoutine().Scope[0], "0_a,0");
  EXPECT_EQ(g.TopRoutine().Scope[1], "");
}

// A quoted text argument is taken without the calculator: it must read as
// the calculator reads it, a lead byte before the closing quote included.
TEST(GeneralCommandsTest, AQuotedTextArgumentReadsAsTheCalculatorReadsIt) {
  TScriptRunner run(StartUp({"@@top", "\\gvar,str,s", "\\cal,s=\"v\""}));
  run.Run();
  // The inputs mix plain quoted texts, spaces round the quotes, operators and a variable after the
  // closing quote, a lone lead byte, unclosed quotes and doubled quotes; whatever the calculator
  // yields for each, the text path must yield the same.
  for (const std::string text : {"\"abc\"", " \"a b\" ", "\"\"", "\"a\"+\"b\"", "\"a\"&s", "\"\x82\xa0\"", "\"\x82\"",
                                 "\"x\x82\"+\"", "\"\"\"\"", "\"", "\"a\"\"b\""}) {
    std::string viaText;
    run.Game().EvalTextArgument(text, viaText);
    EXPECT_EQ(viaText, run.Eval(text).Text()) << text;
  }
}

}  // namespace
}  // namespace vnrun
