// rep, path, file, slog, flog and math in headless scripts: the replace
// table's effect on the lines read next, the search folders' effect on the
// names found, the file's answers, the label logs and their locks, and every
// math keyword with its rounding, its results that are no number and its
// overflows.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "objects/commands/data_messages.h"
#include "script/run_loop_services.h"
#include "script_runner.h"

namespace vnrun {
namespace {

using test::Lines;
using test::TScriptRunner;

std::unique_ptr<TScriptRunner> Runner(const std::vector<std::string>& lines, std::vector<test::TPackFile> files = {}) {
  files.push_back({"StartUp.s", Lines(lines)});
  return std::make_unique<TScriptRunner>(files);
}

// Runs the statements at once in the game thread.
void Do(TScriptRunner& run, const std::vector<std::string>& statements) {
  for (const std::string& s : statements) run.Game().ExecuteCommand(s);
}

// ---------------------------------------------------------------- rep

TEST(ReplaceCommands, TheTableRewritesTheLinesReadAfterIt) {
  auto run = Runner({
      "@@top",
      "\\gvar,rep,r\\gvar,str,said,other,kept,prefixed\\gvar,int,n,on,blank",
      // One line: the second entry of the same pattern replaces the first.
      "\\scp,r\\a,{hello},{bye},0\\a,{HELLO},{ciao},0",
      "\\cal,said=\"hello\"",
      // The pattern itself would be rewritten: it is put together.
      "\\d,\"HEL\"+\"lo\"\\a,{kept},{lost},9",
      "\\cal,other=\"hello\",kept=\"kept\"",
      "\\a,{one},{two},0\\lk,0\\?lk\\cal,on=ResultInt[0]",
      "\\cal,kept=kept+\"one\"",
      "\\lk,1\\et,{\\cal,prefixed=}\\nt,{\\cal,blank=blank+1}",
      "\"text\"",
      "",
      "\\i",
      "",
      "\\cal,n=1",
  });
  run->Run();
  EXPECT_TRUE(run->Errors().empty()) << run->Errors()[0];
  EXPECT_EQ(run->Str("said"), "ciao");
  EXPECT_EQ(run->Str("other"), "hello");
  // A kind the reader does not know is kept and does nothing.
  EXPECT_EQ(run->Str("kept"), "keptone");
  EXPECT_EQ(run->Int("on"), 0);
  EXPECT_EQ(run->Str("prefixed"), "text");
  EXPECT_EQ(run->Int("blank"), 1);
  EXPECT_EQ(run->Int("n"), 1);
  EXPECT_TRUE(run->Game().Reader().ReplaceTable().Empty());
}

TEST(ReplaceCommands, LineTextsAreCutAtAWholeCharacterAndTheSwitchFollowsTheRoot) {
  auto run = Runner({"@@top", "\\gvar,rep,r"});
  run->Run();
  const std::string wide(130, '\x82');  // 65 two-byte characters
  run->Game().SetGameStr("ResultStr", 0, wide);
  Do(*run, {"\\scp,r", "\\et,ResultStr[0]", "\\nt,{" + std::string(130, 'x') + "}"});
  EXPECT_EQ(run->Game().Reader().TextLinePrefix(), std::string(126, '\x82'));
  EXPECT_EQ(run->Game().Reader().EmptyLineText(), std::string(127, 'x'));
  // Under the object-lookup switch the child edits the root's reader.
  TRukScript& child = run->System();
  for (const char* s : {"\\srct,1", "\\scp,r", "\\a,{a},{b},2", "\\lk,5"}) child.ExecuteCommand(s);
  ASSERT_EQ(run->Game().Reader().ReplaceTable().Entries().size(), 1u);
  EXPECT_EQ(run->Game().Reader().ReplaceTable().Entries()[0].Kind, 2);
  EXPECT_FALSE(run->Game().Reader().ReplaceEnabled());
  EXPECT_TRUE(child.Reader().ReplaceTable().Empty());
  EXPECT_TRUE(run->Errors().empty()) << run->Errors()[0];
}

// ---------------------------------------------------------------- path

TEST(PathCommands, SearchFoldersFindNamesAndTheFlagIsKept) {
  auto run = Runner({"@@top", "\\gvar,path,p\\gvar,file,f"}, {{"data\\conf.txt", "name=Ann\r\n"}});
  run->Run();
  const auto found = [&] {
    run->Game().ExecuteCommand("\\fexs,{conf.txt}");
    return run->Str("ResultStr[0]");
  };
  Do(*run, {"\\scp,p", "\\a,{data}", "\\a,{DATA\\}", "\\a,{}"});
  EXPECT_EQ(run->Game().Path().Count(), 1u);
  EXPECT_EQ(found(), "data\\conf.txt");
  // The file object finds its name the same way and keeps the path found.
  Do(*run, {"\\scp,f", "\\l,{conf.txt}", "\\?l"});
  EXPECT_EQ(run->Str("ResultStr[0]"), "data\\conf.txt");
  Do(*run, {"\\scp,p", "\\d,{Data}"});
  EXPECT_EQ(found(), "");
  const struct {
    const char* statement;
    int32_t flag;
  } locks[] = {{"\\lk,1", 1}, {"\\lk,2", 0}, {"\\lk,1", 1}, {"\\i", 0}};
  for (const auto& l : locks) {
    Do(*run, {"\\a,{data}", l.statement, "\\?lk"});
    EXPECT_EQ(run->Int("ResultInt[0]"), l.flag) << l.statement;
    EXPECT_EQ(run->Game().Path().Flag(), l.flag) << l.statement;
  }
  EXPECT_EQ(run->Game().Path().Count(), 0u);
  // Under the object-lookup switch the root's folders.
  for (const char* s : {"\\srct,1", "\\scp,p", "\\a,{data}"}) run->System().ExecuteCommand(s);
  EXPECT_EQ(run->Game().Path().Count(), 1u);
  EXPECT_EQ(run->System().Path().Count(), 0u);
  EXPECT_TRUE(run->Errors().empty()) << run->Errors()[0];
}

// ---------------------------------------------------------------- file

TEST(FileCommands, ValuesLinesAndTheirNumbers) {
  auto run = Runner({"@@top", "\\gvar,file,f\\scp,f\\l,{conf.txt}"},
                    {{"conf.txt", "name=Ann\r\ncount=42\r\nbad=4x\r\n-7\r\n"}});
  run->Run();
  const struct {
    const char* query;
    const char* text;
    int32_t number;
  } cases[] = {
      {"\\g,{count}", "42", 42}, {"\\g,{COUNT}", "42", 42}, {"\\g,{bad}", "4x", 0},
      {"\\g,{none}", "", 0},     {"\\gl,3", "-7", -7},      {"\\gl,0", "name=Ann", 0},
      {"\\gl,4", "", 0},         {"\\gl,-1", "", 0},        {"\\?l", "conf.txt", 0},
  };
  for (const auto& c : cases) {
    run->Game().ExecuteCommand(c.query);
    EXPECT_EQ(run->Str("ResultStr[0]"), c.text) << c.query;
    EXPECT_EQ(run->Int("ResultInt[0]"), c.number) << c.query;
  }
  Do(*run, {"\\c"});
  EXPECT_EQ(run->Int("ResultInt[0]"), 4);
  Do(*run, {"\\i", "\\c"});
  EXPECT_EQ(run->Int("ResultInt[0]"), 0);
  EXPECT_TRUE(run->Errors().empty()) << run->Errors()[0];
}

TEST(FileCommands, ANameNotFoundFailsWithItsOwnMessageOnlyAndTheFileHoldsNothing) {
  for (const char* name : {"missing.txt", "..\\conf.txt", "C:\\conf.txt"}) {
    SCOPED_TRACE(name);
    auto run = Runner({"@@top", "\\gvar,file,f\\scp,f\\l,{conf.txt}", std::string("\\l,{") + name + "}"},
                      {{"conf.txt", "a=1\r\n"}});
    run->Run();
    EXPECT_EQ(run->Errors(), std::vector<std::string>{std::string(data_msg::kReadFailed) + name});
    Do(*run, {"\\c"});
    EXPECT_EQ(run->Int("ResultInt[0]"), 0);
  }
  // Damaged contents are the lines they hold.
  auto run = Runner({"@@top", "\\gvar,file,f\\scp,f\\l,{bin.dat}\\c"},
                    {{"bin.dat", std::string("\0\xff\x81\r\nk=\x82\xa0\n\r", 11)}});
  run->Run();
  EXPECT_TRUE(run->Errors().empty()) << run->Errors()[0];
  EXPECT_EQ(run->Int("ResultInt[0]"), 3);
}

// ---------------------------------------------------------------- slog, flog

TEST(LabelLogCommands, ValuesKeepTheLargerAndLocksFollowTheirArgument) {
  auto run = Runner({"@@top", "\\gvar,slog,s\\gvar,flog,f"});
  run->Run();
  for (const char* object : {"s", "f"}) {
    SCOPED_TRACE(object);
    TLabelLog& log = *object == 's' ? run->ReadLog() : run->FileLog();
    const auto ask = [&](const std::string& statement) {
      run->Game().ExecuteCommand(statement);
      return run->Int("ResultInt[0]");
    };
    Do(*run, {std::string("\\scp,") + object, "\\s,{Scene\\One},5", "\\s,{SCENE\\ONE},3"});
    EXPECT_EQ(log.Get("scene\\one"), 5);
    EXPECT_EQ(ask("\\g,{scene\\One}"), 5);
    Do(*run, {"\\s,{scene\\one},9"});
    EXPECT_EQ(ask("\\g,{Scene\\One}"), 9);
    EXPECT_EQ(ask("\\g,{absent}"), -1);
    EXPECT_EQ(ask("\\?lk"), 0);
    Do(*run, {"\\lk,1"});
    EXPECT_EQ(ask("\\?lk"), 1);
    Do(*run, {"\\lk,2"});
    EXPECT_EQ(ask("\\?lk"), 0);
    Do(*run, {"\\lk,1", "\\i"});
    EXPECT_EQ(ask("\\?lk"), 0);
    Do(*run, {"\\cc"});
    EXPECT_EQ(log.Count(), 0);
  }
  EXPECT_FALSE(run->Game().LogOff);
  EXPECT_TRUE(run->Errors().empty()) << run->Errors()[0];
}

TEST(LabelLogCommands, ALockedReadLogRecordsNoLineAndKnowsWhatWasRead) {
  auto run = Runner({
      "@@top",
      "\\gvar,slog,s\\gvar,int,seen\\scp,s",
      "\\k\\cal,seen=seen*10+ResultInt[0]",
      "\\lk,1",
      "\\cal,seen=seen+0",
      "\\cal,seen=seen+0",
  });
  run->Run();
  const std::string key = "startup.s@@top";
  // The lines after the lock are not recorded.
  EXPECT_EQ(run->ReadLog().Get(key), 3);
  EXPECT_EQ(run->Int("seen"), 0);
  // The second time through, the lines up to the lock have been read.
  run->Game().LogOff = false;
  run->Run();
  EXPECT_EQ(run->Int("seen"), 1);
  EXPECT_EQ(run->ReadLog().Get(key), 3);
}

TEST(LabelLogCommands, FilePatternsGoLowerCasedIntoTheFirstEmptySlot) {
  auto run = Runner({"@@top", "\\gvar,flog,f"});
  run->Run();
  const TFilePatternBlock& block = run->Game().FilePatterns;
  Do(*run, {"\\scp,f", "\\a,{BGM\\Long_Name_Past15}", "\\a,{.OGG}", "\\a,{.ogg}"});
  EXPECT_EQ(block.Pattern(0), "bgm\\long_name_p");
  EXPECT_EQ(block.Pattern(1), ".ogg");
  EXPECT_EQ(block.Pattern(2), ".ogg");
  Do(*run, {"\\d,{.Ogg}", "\\a,{" + std::string(16, '\x82') + "}"});
  EXPECT_EQ(block.Pattern(1), std::string(14, '\x82'));  // whole characters only
  EXPECT_EQ(block.Pattern(2), "");
  // Every slot taken: the pattern goes nowhere.
  for (int i = 0; i < kFilePatternCount; ++i) Do(*run, {"\\a,{p" + std::to_string(i) + "}"});
  EXPECT_EQ(block.Pattern(kFilePatternCount - 1), "p61");
  Do(*run, {"\\lk,1"});
  EXPECT_TRUE(block.Off());
  Do(*run, {"\\i"});
  EXPECT_FALSE(block.Off());
  for (int i = 0; i < kFilePatternCount; ++i) EXPECT_EQ(block.Pattern(i), "") << i;
  EXPECT_TRUE(run->Errors().empty()) << run->Errors()[0];
}

// ---------------------------------------------------------------- saves

// A saved game brings back the replace table, the search folders, the file
// patterns and the list and file objects; the label logs are not in it but
// in the system-data file.
TEST(DataSaves, ASavedGameBringsBackWhatTheDataObjectsHold) {
  auto run = Runner(
      {
          "@@top",
          "\\gvar,rep,r\\gvar,path,p\\gvar,list,ls\\gvar,file,f\\gvar,slog,sl\\gvar,flog,fl\\gvar,str,said",
          "\\scp,r\\a,{hello},{bye},0\\et,{\\cal,said=said+}",
          "\\scp,p\\a,{data}\\lk,1",
          "\\scp,ls\\a,{one}\\a,{two}",
          "\\scp,f\\l,{conf.txt}",
          "\\scp,sl\\s,{mark},7",
          "\\scp,fl\\a,{.ogg}\\lk,1",
          "\\clk",
          "\"hello\"",
      },
      {{"data\\conf.txt", "a=1\r\nb=2\r\n"}});
  run->Game().RunState.LockWord = 0;
  run->Start();
  run->Continue();
  ASSERT_EQ(run->WaitState(), TWaitState::Click);
  ASSERT_TRUE(run->Game().SaveGame("data.svd", false));
  Do(*run, {"\\scp,r", "\\i", "\\scp,p", "\\i", "\\scp,ls", "\\i", "\\scp,f", "\\i", "\\scp,fl", "\\i", "\\scp,sl",
            "\\s,{mark},9"});
  ASSERT_TRUE(run->Game().LoadGame("data.svd"));
  EXPECT_EQ(run->Game().Path().Count(), 1u);
  EXPECT_EQ(run->Game().Path().Flag(), 1);
  EXPECT_EQ(run->Game().FilePatterns.Pattern(0), ".ogg");
  EXPECT_TRUE(run->Game().FilePatterns.Off());
  Do(*run, {"\\scp,ls", "\\txt,{|}"});
  EXPECT_EQ(run->Str("ResultStr[0]"), "one|two");
  Do(*run, {"\\scp,f", "\\g,{b}"});
  EXPECT_EQ(run->Str("ResultStr[0]"), "2");
  // The log kept its own value through the load.
  EXPECT_EQ(run->ReadLog().Get("mark"), 9);
  // The line after the wait is read through the table and the prefix.
  run->Game().Click(kNoClickPosition, kNoClickPosition, false);
  run->Continue();
  EXPECT_EQ(run->Str("said"), "bye");
  EXPECT_TRUE(run->Errors().empty()) << run->Errors()[0];
  // A load writes the logs into the system-data file, as a save does.
  run->ReadLog().Clear();
  ASSERT_TRUE(run->Game().LoadSystemData("SystemData.dat"));
  EXPECT_EQ(run->ReadLog().Get("mark"), 9);
}

// ---------------------------------------------------------------- math

TEST(MathCommands, EveryKeywordRoundsSaturatesAndGivesZeroForNoNumber) {
  auto run = Runner({"@@top", "\\gvar,math,m\\scp,m"});
  run->Run();
  const struct {
    const char* statement;
    int32_t result;
  } cases[] = {
      {"\\rnd,1", 0},
      {"\\rnd,0", 0},
      {"\\rnd,-5", 0},
      {"\\sin,1571", 1000},
      {"\\sin,0", 0},
      {"\\sin,-1571", -1000},
      {"\\cos,0", 1000},
      {"\\cos,3142", -1000},
      {"\\tan,0", 0},
      {"\\tan,785", 999},
      {"\\tan,-785", -999},
      // Near a right angle the tangent passes the 32-bit range.
      {"\\tan,4789358", INT32_MAX},
      {"\\tan,940907", INT32_MIN},
      // The direction in 1024 steps a turn, times 1000.
      {"\\atan,1,0", 0},
      {"\\atan,0,1", 256000},
      {"\\atan,-1,0", 512000},
      {"\\atan,0,-5", 768000},
      {"\\atan,0,0", 0},
      {"\\abs,-5", 5},
      {"\\abs,7", 7},
      {"\\abs,$80000000", INT32_MAX},
      {"\\sqr,-3", 9},
      {"\\sqr,46341", INT32_MAX},
      {"\\sqr,$80000000", INT32_MAX},
      {"\\sqrt,16", 4},
      {"\\sqrt,3", 2},
      {"\\sqrt,2", 1},
      {"\\sqrt,-4", 0},
      {"\\pow,2,10", 1024},
      {"\\pow,2,-1", 1},  // a half, away from zero
      {"\\pow,-2,-1", -1},
      {"\\pow,4,-1", 0},
      {"\\pow,0,0", 1},
      {"\\pow,0,-1", 0},
      {"\\pow,10,10", INT32_MAX},
      {"\\pow,-10,11", INT32_MIN},
      {"\\pow,2,5000", INT32_MAX},
      {"\\min,5", 5},
      {"\\min,3,-2,7", -2},
      {"\\max,3,-2,7", 7},
      {"\\max,-9", -9},
      {"\\min", 0},
      {"\\max", 0},
      {"\\max,1,2,3,4,5,6,7,8,9,10,11", 11},
  };
  for (const auto& c : cases) {
    run->Game().SetGameInt("ResultInt", 0, 12345);
    run->Game().ExecuteCommand(c.statement);
    EXPECT_EQ(run->Int("ResultInt[0]"), c.result) << c.statement;
  }
  // Draws stay below their bound; without one, below 0xFFFFFF.
  for (int i = 0; i < 200; ++i) {
    run->Game().ExecuteCommand("\\rnd,3");
    EXPECT_TRUE(run->Int("ResultInt[0]") >= 0 && run->Int("ResultInt[0]") < 3);
    run->Game().ExecuteCommand("\\rnd");
    EXPECT_TRUE(run->Int("ResultInt[0]") >= 0 && run->Int("ResultInt[0]") < 0xFFFFFF);
  }
  EXPECT_TRUE(run->Errors().empty()) << run->Errors()[0];
}

}  // namespace
}  // namespace vnrun
