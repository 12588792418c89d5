/*
 * Drives the interpreter's flow statements end to end: each test packs one or more script files,
 * has TScriptRunner run them, then checks variables, collected errors, routine and thread stacks,
 * the error log or what stub objects received. It covers conditionals, loops, case blocks, jumps,
 * calls and returns across files, file lookup beside the current file, misuse reports, scopes of
 * objects, the child system script, the read-position log and reset. After Run(), further
 * statements given through ExecuteCommand or ExecuteLine act on the same interpreter state, so
 * later checks see what earlier steps left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/loose_files.h"
#include "objects/general_messages.h"
#include "script/interpreter_messages.h"
#include "script_runner.h"

namespace vnrun {
namespace {

namespace msg = interp_msg;
using test::Lines;
using test::TScriptRunner;

// Packs the given lines as a single file named StartUp.s; tests that need more files build the
// file list themselves.
std::vector<test::TPackFile> StartUp(const std::vector<std::string>& lines) { return {{"StartUp.s", Lines(lines)}}; }

TEST(DispatchTest, IfThenElseChoosesOneBranchAndSkipsNestedBlocks) {
  // a starts at 2, so the \if,a==2\then form takes its then branch and b becomes 1.
  TScriptRunner run(StartUp({
      "@@top",
      "\\gvar,int,a,b,c,d,e",
      "\\cal,a=2",
      "\\if,a==2\\then\\cal,b=1\\else\\cal,b=2\\fi",
      // 2 is neither true nor false: both branches are skipped.
      "\\if,a\\cal,c=5\\else\\cal,c=6\\fi",
      "\\if,0",
      "  \\if,1\\cal,d=9\\else\\cal,d=8\\fi",
      "  \\for\\cal,d=7\\next",
      "  \\case,1\\ans,1\\cal,d=6\\end",
      "\\else",
      "  \\cal,e=1",
      "\\fi",
      "\\cal,e=e+10",
  }));
  run.Run();
  EXPECT_TRUE(run.Errors().empty());
  EXPECT_EQ(run.Int("b"), 1);
  EXPECT_EQ(run.Int("c"), 0);
  // d stays 0: under \if,0 the nested \if, \for and \case lines are passed over without running
  // any of their branches.
  EXPECT_EQ(run.Int("d"), 0);
  // 11 is 1 from the outer else plus 10 after its \fi, which shows the nested \fi, \next and \end
  // inside the skipped branch were matched to their own blocks and not to the outer \if.
  EXPECT_EQ(run.Int("e"), 11);
  // Only the routine's base block is left, so each \if, \for and \case opened above was closed
  // again.
  EXPECT_EQ(run.Game().TopRoutine().Count(), 1);
}

TEST(DispatchTest, ForNextWithBreakAndContinue) {
  TScriptRunner run(StartUp({
      "@@top",
      "\\gvar,int,i,sum,n,odd,inner",
      "\\for,i=0,i<3,i++\\cal,sum=sum+1\\next",
      "\\for",
      "  \\cal,n=n+1",
      "  \\if,n==5\\brk\\fi",
      "  \\cal,inner=inner+1",
      "\\next",
      "\\for,i=0,i<10,i++",
      "  \\if,i%2==0\\cnt\\fi",
      "  \\cal,odd=odd+1",
      "\\next",
  }));
  run.Run();
  EXPECT_TRUE(run.Errors().empty());
  // The counted loop tests i<3 before each pass: i = 0, 1 and 2 give three additions.
  EXPECT_EQ(run.Int("sum"), 3);
  EXPECT_EQ(run.Int("n"), 5);
  // The bare \for repeats until \brk; on the fifth pass n reaches 5 and the break comes before
  // inner is raised, so inner counts only four passes.
  EXPECT_EQ(run.Int("inner"), 4);
  // \cnt goes to the next step for each even i of 0..9, so only 1, 3, 5, 7 and 9 add to odd.
  EXPECT_EQ(run.Int("odd"), 5);
  // i is left at 10, the value that failed i<10, so the step runs before the last, failing test.
  EXPECT_EQ(run.Int("i"), 10);
  // Neither \brk nor \cnt leaves a loop block behind.
  EXPECT_EQ(run.Game().TopRoutine().Count(), 1);
}

TEST(DispatchTest, CaseAnswersCompareDecodedValues) {
  TScriptRunner run(StartUp({
      "@@top",
      "\\gvar,str,s,q\\gvar,int,r,both,quoted",
      "\\cal,s=\"b\"",
      "\\case,s\\ans,\"a\"\\cal,r=1\\ans,\"x\",\"B\"\\cal,r=r+2\\else\\cal,r=r+4\\end",
      "\\case,3\\ans,1,2\\cal,r=r+100\\else\\cal,r=r+8\\end",
      // Two matching answers both run their branches.
      "\\case,1\\ans,1\\cal,both=both+1\\ans,1\\cal,both=both+10\\end",
      // A value holding a double quote.
      "\\cal,q=\"a\"&#quot&\"b\"",
      "\\case,q\\ans,q\\cal,quoted=1\\end",
      "\\case,q",
  }));
  // The final \case,q is never closed, so its block stays on top of the routine after Run() and
  // its stored value can be read below.
  run.Run();
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
  // 10 = 2 + 8: the answer "B" matched s = "b", so that comparison ignored letter case and the
  // else was skipped; then 3 matched neither 1 nor 2 and the second block's else added 8.
  EXPECT_EQ(run.Int("r"), 10);
  EXPECT_EQ(run.Int("both"), 11);
  EXPECT_EQ(run.Int("quoted"), 1);
  // The block keeps the value in its saved form.
  EXPECT_EQ(run.Game().TopRoutine().Top().Data[0], "\"a\"b\"");
}

TEST(DispatchTest, JumpsCallsAndReturnsAcrossFiles) {
  TScriptRunner run({
      {"StartUp.s", Lines({
                        "@@top",
                        "\\gvar,int,x,count,seen,after,deep\\gvar,str,text,raw,self",
                        "\\if,1\\sub,@@add,\"lib.s\",5,\"word\",nothing+1\\fi",
                        "\\cal,after=1",
                        "\\sub,@@outer,\"lib.s\"",
                        "\\cal,deep=deep+100",
                        "\\jmp,@@skip",
                        "\\cal,x=-1",
                        "@@skip",
                        "\\sub,@@goes,\"lib.s\"",
                        "\\cal,x=-2",
                        "@@end",
                        "\\cal,seen=seen+1",
                    })},
      {"lib.s", Lines({
                    "@@add",
                    "\\cal,x=ParamInt[0],text=ParamStr[1],raw=ParamStr[2],count=ParamCount,self=SelfFileName",
                    "\\ret",
                    "@@outer",
                    "\\sub,@@inner",
                    "\\cal,deep=-1",
                    "@@inner",
                    "\\cal,deep=deep+1",
                    // Returns the call made from @@top with everything above it.
                    "\\ret,@@top",
                    "@@goes",
                    "\\go,@@end,\"StartUp.s\"",
                })},
  });
  run.Run();
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
  // x keeps the 5 passed as ParamInt[0]: \jmp,@@skip passes over x=-1 and \go,@@end passes over
  // x=-2.
  EXPECT_EQ(run.Int("x"), 5);
  EXPECT_EQ(run.Str("text"), "word");
  // An undefined name passes its raw text without a report.
  EXPECT_EQ(run.Str("raw"), "nothing+1");
  // Three values follow the file name in the \sub, so ParamCount is 3 and ParamStr reads the
  // second and third by index.
  EXPECT_EQ(run.Int("count"), 3);
  EXPECT_EQ(run.Str("self"), "lib.s");
  // Back in the starting file the name reads in lower case, though the pack names it StartUp.s.
  EXPECT_EQ(run.Str("SelfFileName"), "startup.s");
  // after is 1 because \ret resumed right after the \sub inside the one-line \if, whose \fi then
  // closed the block without an error.
  EXPECT_EQ(run.Int("after"), 1);
  // @@inner raises deep from 0 to 1, then \ret,@@top unwinds both @@inner and @@outer, so deep=-1
  // in @@outer never runs; back in StartUp.s the +100 gives 101.
  EXPECT_EQ(run.Int("deep"), 101);
  EXPECT_EQ(run.Int("seen"), 1);
  // One routine on the thread after \go,@@end shows the call made to @@goes did not stay there.
  EXPECT_EQ(run.Game().Thread().Count(), 1);
  // The parameters of finished calls are gone.
  EXPECT_EQ(run.Game().Calculator().FindScope("ParamCount", 1), TScope::None);
}

TEST(DispatchTest, FileNamesAreFoundBesideTheCurrentLabelFile) {
  TScriptRunner run({
      {"StartUp.s", Lines({"@@top", "\\gvar,int,step", "\\jmp,@@a,\"scene\\a.s\""})},
      {"scene\\a.s", Lines({"@@a", "\\cal,step=1", "\\jmp,@@b,\"b.s\""})},
      {"scene\\b.s", Lines({"@@b", "\\cal,step=step+1", "\\fexs,\"a.s\""})},
  });
  run.Run();
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
  // step is 2: a.s and b.s each raised it once, so the bare name b.s given in scene\a.s reached
  // scene\b.s.
  EXPECT_EQ(run.Int("step"), 2);
  // From scene\b.s the bare name a.s is answered as scene\a.s, the folder of the file that holds
  // the current label.
  EXPECT_EQ(run.Str("ResultStr[0]"), "scene\\a.s");
  // The current file's folder and name are kept apart: the folder keeps its trailing backslash.
  EXPECT_EQ(run.Str("SelfFilePath"), "scene\\");
  EXPECT_EQ(run.Str("SelfFileName"), "b.s");
}

TEST(DispatchTest, CallsReturnIntoFilesWithLongNames) {
  // 142 characters in all, extension included.
  const std::string longName = std::string(140, 'n') + ".s";
  // The long-named file calls @@f in StartUp.s from inside a \for whose condition 1 never fails;
  // done rises only if \ret finds its way back into the long-named file, and \brk then ends the
  // loop.
  TScriptRunner run({
      {"StartUp.s", Lines({"@@top", "\\gvar,int,done", "\\jmp,@@long,\"" + longName + "\"", "@@f", "\\ret"})},
      {longName, Lines({"@@long", "\\for,1,1,\\sub,@@f,\"StartUp.s\"\\cal,done=done+1\\brk\\next"})},
  });
  run.Run();
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
  EXPECT_EQ(run.Int("done"), 1);
}

TEST(DispatchTest, MisuseIsReportedAndStopsTheScript) {
  // Each row is the misused lines and the last error they must leave; several messages carry the
  // offending argument text appended to them.
  const struct {
    std::vector<std::string> lines;
    std::string want;
  } cases[] = {
      {{"\\then"}, msg::kThenOutsideIf},
      {{"\\else"}, msg::kElseWithoutIf},
      {{"\\fi"}, msg::kEndWithoutBlock},
      {{"\\ans,1"}, msg::kAnsWithoutCase},
      {{"\\brk"}, msg::kBrkOutsideFor},
      {{"\\cnt"}, msg::kCntOutsideFor},
      {{"\\ret"}, msg::kRetWithoutSub},
      {{"\\ret,@@nowhere"}, std::string(msg::kRetWithoutSub) + "@@nowhere"},
      {{"\\jmp,@@nowhere"}, std::string(msg::kJmpNotFound) + "@@nowhere:"},
      {{"\\go,@@top,\"missing.s\""}, std::string(msg::kGoNotFound) + "@@top:\"missing.s\""},
      {{"\\sub,@@nowhere"}, std::string(msg::kSubNotFound) + "@@nowhere:"},
      {{"\\if,a=1"}, msg::kIfAssignment},
      {{"\\if,\"x\""}, std::string(msg::kIfBadExpression) + "\"x\""},
      {{"\\for,a=0,a=1,a++"}, msg::kForAssignment},
      {{"\\if,1", "@@inner"}, msg::kLabelInsideBlock},
      {{"\\scp", "\\show"}, msg::kNoObjectSelected},
      {{"\\cal,a=1,1+"}, std::string(general_msg::kCalculationFailed) + "1+"},
  };
  for (const auto& c : cases) {
    // Each row gets the same frame: a declared for rows that use it, and marker set after the
    // misuse, so marker staying 0 proves the error stopped the script before the next line.
    std::vector<std::string> lines = {"@@top", "\\gvar,int,a,marker"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    lines.push_back("\\cal,marker=1");
    TScriptRunner run(StartUp(lines));
    run.Run();
    const std::vector<std::string> errors = run.Errors();
    ASSERT_FALSE(errors.empty()) << c.lines.back();
    EXPECT_EQ(errors.back(), c.want) << c.lines.back();
    // The row's last line labels every failure so the failing case can be told apart.
    EXPECT_EQ(run.Int("marker"), 0) << c.lines.back();
  }
}

TEST(DispatchTest, ErrorReportNamesThreadFileLineAndPosition) {
  TScriptRunner run(StartUp({"@@top", "\\gvar,int,a", "", "\\brk"}));
  run.Run();
  std::string log = run.ErrorLogFile();
  // Expected text: the message with the [ERROR]: prefix, a blank line, the thread name, then the
  // file's path under GameData\Data0 and its line number; lines end in CR LF.
  const std::string want = std::string("[ERROR]:") + msg::kBrkOutsideFor + "\r\n\r\n" + msg::kReportThreadName +
                           "GameThread\r\n" + msg::kReportFilePosition + "GameData\\Data0\\StartUp.s (4" +
                           std::string("\x8d\x73") + ")\r\n" + msg::kReportDetailedPosition;
  EXPECT_NE(log.find(want), std::string::npos) << log;
  // The detailed position names the label with the same line number.
  EXPECT_NE(log.find("@@top(4"), std::string::npos) << log;

  // A packed script is located in the slot of the pack that served it; a
  // loose copy in a data folder names the highest such folder.
  run.Folder().WriteFile("GameData/Data1/StartUp.s", "x");
  run.Folder().WriteFile("GameData/Data3/StartUp.s", "x");
  // Called after the writes so the next report's file lookup sees the new loose copies.
  ForgetFolderListings();
  // The log and the error flag are reset so the second \brk writes a fresh report that the search
  // below can find.
  ClearErrorLog();
  SetScriptErrorFlag(false);
  run.Game().ExecuteCommand("\\brk");
  log = run.ErrorLogFile();
  EXPECT_NE(log.find(std::string(msg::kReportFilePosition) + "GameData\\Data3\\StartUp.s (4"), std::string::npos)
      << log;
}

TEST(DispatchTest, StatementsGoToEveryObjectOfTheList) {
  test::TStubKind stub;
  // a and b record what they receive, t is a tcp object and ghost is declared but never put in a
  // scope; the plain text line raises no error.
  TScriptRunner run(StartUp({
      "@@top",
      "\\gvar,stub,a,b\\gvar,tcp,t\\gvar,obj,ghost",
      "not a statement",
      "\\scp,a,b",
      "\\show,1,{x,y}",
      "\\scp,t",
      "\\xyzzy5,1",
      "\\scp,b,a",
      "\\cal,ResultInt[0]=5",
      "\\?hit,3",
      "\\xyzzy5,1",
  }));
  run.Run();
  // \show went to a then b and \?hit to b then a; each list holds only what arrived while that
  // object was in the scope, text unchanged, braces included.
  EXPECT_EQ(run.Received("0_a,0"), (std::vector<std::string>{
                                       "\\show,1,{x,y}",
                                       "\\?hit,3",
                                   }));
  EXPECT_EQ(run.Received("0_b,0"), (std::vector<std::string>{"\\show,1,{x,y}", "\\?hit,3"}));
  // A query leaves its answer from element 0: the stand-ins have none.
  EXPECT_EQ(run.Int("ResultInt[0]"), 0);
  // tcp takes any command word.
  EXPECT_EQ(run.Received("0_t,0"), (std::vector<std::string>{"\\xyzzy5,1"}));
  // Both objects get the command even after the first refused it.
  const std::vector<std::string> errors = run.Errors();
  // Exactly two errors: the plain text line, \show, \?hit and the tcp's command reported nothing.
  ASSERT_EQ(errors.size(), 2u);
  // The refusals come in scope order, b before a; each is a fixed message followed by the object,
  // its kind in parentheses and the statement.
  EXPECT_EQ(errors[0],
            std::string("\x96\xa2\x92\xe8\x8b\x60\x82\xcc\x96\xbd\x97\xdf\x81\x46") + "0_b,0(stub).\\xyzzy5,1");
  EXPECT_EQ(errors[1],
            std::string("\x96\xa2\x92\xe8\x8b\x60\x82\xcc\x96\xbd\x97\xdf\x81\x46") + "0_a,0(stub).\\xyzzy5,1");
}

TEST(DispatchTest, UnknownObjectIsReported) {
  // \scp takes the object name from the string variable's value, so the report names nobody.
  TScriptRunner run(StartUp({"@@top", "\\gvar,str,name", "\\cal,name=\"nobody\"", "\\scp,name", "\\show,1"}));
  run.Run();
  // Only \scp reports; the \show after the failed \scp adds no second error.
  ASSERT_EQ(run.Errors().size(), 1u);
  EXPECT_EQ(run.Errors()[0], std::string(msg::kUndefinedObject) + "nobody");
}

TEST(DispatchTest, ScopeTakesSixteenObjectsAtMost) {
  test::TStubKind stub;
  std::string declare = "\\gvar,stub", scope = "\\scp";
  // Seventeen names, o0 to o16, go into both the declaration and one \scp.
  for (int i = 0; i < 17; ++i) {
    declare += ",o" + std::to_string(i);
    scope += ",o" + std::to_string(i);
  }
  TScriptRunner run(StartUp({"@@top", declare, scope, "\\show"}));
  run.Run();
  // The seventeenth name is dropped without an error.
  EXPECT_TRUE(run.Errors().empty());
  EXPECT_EQ(run.Received("0_o15,0").size(), 1u);
  EXPECT_TRUE(run.Received("0_o16,0").empty());
  EXPECT_EQ(run.Game().TopRoutine().Scope[15], "0_o15,0");
}

TEST(DispatchTest, ExecuteLineRunsEachPiece) {
  TScriptRunner run(StartUp({"@@top", "\\gvar,int,a", "@@there", "\\cal,a=a+5"}));
  run.Run();
  // a is 5 after Run() and 10 after a*2; the jump then sends Continue() back through @@there for
  // +5, giving 15. Text before the first backslash is ignored, and the doubled backslash leaves an
  // empty piece between the statements.
  run.Game().ExecuteLine("ignored\\cal,a=a*2\\\\jmp,@@there");
  run.Continue();
  EXPECT_TRUE(run.Errors().empty());
  EXPECT_EQ(run.Int("a"), 15);
}

TEST(DispatchTest, ChildSharesOnlyTheSystemStore) {
  test::TStubKind stub;
  TScriptRunner run(StartUp({"@@top", "\\svar,int,shared\\gvar,int,own\\cal,shared=3,own=4"}));
  run.Run();
  // The child works on its own variables except those declared with \svar, which it shares with
  // the root.
  TRukScript& child = run.System();
  child.ExecuteCommand("\\cal,shared=shared+1");
  // 3 set by the root plus 1 from the child.
  EXPECT_EQ(run.Int("shared"), 4);
  // own was declared with \gvar in the root, so the child cannot find it.
  EXPECT_EQ(child.Calculator().FindScope("own", 0), TScope::None);
  // vget and vset cross between the child and its root.
  child.ExecuteCommand("\\gvar,int,mine");
  child.ExecuteCommand("\\vget,mine,own*10");
  // vget evaluates own*10 in the root, 4 * 10 = 40, and stores it in the child's mine.
  EXPECT_EQ(child.EvalInt("mine"), 40);
  child.ExecuteCommand("\\vset,own,mine+2");
  // vset evaluates mine+2 in the child, 40 + 2 = 42, and stores it in the root's own.
  EXPECT_EQ(run.Int("own"), 42);
  // With the lookup switch the child's objects are the root's.
  run.Game().ExecuteCommand("\\gvar,stub,pic");
  child.ExecuteCommand("\\srct,1");
  child.ExecuteCommand("\\scp,pic");
  child.ExecuteCommand("\\show,1");
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
  EXPECT_EQ(run.Received("0_pic,0"), std::vector<std::string>{"\\show,1"});
}

TEST(DispatchTest, ReadPositionLogFollowsTracedLines) {
  // @@top is offset 0, so \clk lies at offset 4; the script stops there waiting for a click.
  TScriptRunner run(StartUp({"@@top", "\\gvar,int,a", "\\sub,@@!quiet", "\\cal,a=1", "\\clk", "@@!quiet", "\\ret"}));
  run.Run();
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
  // Lines under an untraced label are not logged.
  EXPECT_EQ(run.ReadLog().Get("startup.s@@top"), 4);
  // One key only: nothing under @@!quiet was logged.
  EXPECT_EQ(run.ReadLog().Count(), 1);
  // The click wait on offset 4 was reached, so it counts as read only once
  // a later visit logged a larger offset.
  EXPECT_FALSE(run.Game().CurrentPositionRead());
  run.ReadLog().Add("startup.s@@top", 5, false);
  // Logging offset 5, past the click wait's 4, makes the current position count as read.
  EXPECT_TRUE(run.Game().CurrentPositionRead());
  // A line not read before ends the read-text-only skip mode.
  run.Game().RunState.PlayMode = TPlayMode::SkipReadOnly;
  // The jump lands on offset 0 of @@top, already in the log, so the skip mode is kept.
  run.Game().ExecuteLine("\\jmp,@@top");
  EXPECT_EQ(run.Game().RunState.PlayMode, TPlayMode::SkipReadOnly);  // offset 0 was logged already
  run.ReadLog().Clear();
  run.Game().ExecuteLine("\\jmp,@@top");
  // After the log is cleared the same offset is new, which ends SkipReadOnly.
  EXPECT_EQ(run.Game().RunState.PlayMode, TPlayMode::Normal);
}

TEST(DispatchTest, ResetStartsAfresh) {
  // Run() stops at the \clk inside the \if of the called @@deep, so the thread holds two routines
  // and the inner one has an open block.
  TScriptRunner run(StartUp({"@@top", "\\gvar,img,pic\\gvar,int,n\\scp,pic", "\\sub,@@deep", "@@deep", "\\if,1\\clk"}));
  run.Run();
  ASSERT_EQ(run.Game().Thread().Count(), 2);
  run.Game().Reset();
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
  EXPECT_EQ(run.Game().Thread().Count(), 1);
  EXPECT_EQ(run.Game().TopRoutine().Count(), 1);
  EXPECT_EQ(run.Game().TopRoutine().Top().Type, TBlockType::RoutineBase);
  // The top routine's object scope is emptied.
  EXPECT_EQ(run.Game().TopRoutine().Scope[0], "");
  EXPECT_EQ(run.Game().Calculator().FindScope("n", 0), TScope::None);
  // Declared objects go with reset, while the system object 0_sys,0 remains.
  EXPECT_FALSE(run.Game().Objects()->Exists("0_pic,0"));
  EXPECT_TRUE(run.Game().Objects()->Exists("0_sys,0"));
  // The reader holds no lines after reset.
  EXPECT_EQ(run.Game().Reader().LineCount(), 0u);
}

}  // namespace
}  // namespace vnrun
