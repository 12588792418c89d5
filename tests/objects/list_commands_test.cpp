// list in headless scripts: every keyword in one table, with the range
// failures the error log reports and the index commands that only say so
// on standard error; reading a data file, assigning another list, and
// writing the lines out where a game may write.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/sjis_utf8.h"
#include "objects/commands/data_messages.h"
#include "objects/kinds/list_object.h"
#include "objects/object_space.h"
#include "script_runner.h"
#include "support/env_scope.h"

namespace vnrun {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::TScriptRunner;
using TLines = std::vector<std::string>;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ListCommands : public ::testing::Test {
 protected:
  ListCommands()
      : run_({{"StartUp.s", Lines({"@@top"})},
              {"lines.txt", "one\r\ntwo\r\n"},
              {"damaged.txt", std::string("\0a\r\n\x81", 5)}}) {
    run_.Game().ExecuteLine("\\gvar,list,ls,other\\gvar,file,f\\scp,ls");
  }

  TStringList& List(const std::string& name = "ls") {
    return static_cast<TRukObjectDataStringList*>(ObjectManagerOf(run_.Game())->Find("0_" + name + ",0"))->Lines();
  }

  // Runs the statement on a list that holds the lines; what it printed on
  // standard error.
  std::string Run(const TLines& before, const std::string& statement) {
    ResetErrorLogState();
    List().Lines() = before;
    testing::internal::CaptureStderr();
    run_.Game().ExecuteCommand(statement);
    return testing::internal::GetCapturedStderr();
  }

  TScriptRunner run_;
};

TEST_F(ListCommands, EveryKeywordOnTheListAndItsAnswer) {
  const TLines abc{"b", "Name=Ann", "42"};
  const std::string outside = "is outside the list";
  const struct {
    TLines before;
    std::string statement;
    TLines after;
    std::string text = {};  // ResultStr[0] of a query
    int32_t number = 0;     // ResultInt[0] of a query
    std::string error = {};
    std::string told = {};  // on standard error
  } cases[] = {
      {abc, "\\a,{x}", {"b", "Name=Ann", "42", "x"}},
      {abc, "\\aa,0,{x}", {"x", "b", "Name=Ann", "42"}},
      {abc, "\\aa,3,{x}", {"b", "Name=Ann", "42", "x"}},
      {abc, "\\aa,4,{x}", abc, "", 0, "", outside},
      {abc, "\\aa,-1,{x}", abc, "", 0, "", outside},
      {{}, "\\aa,0,{x}", {"x"}},
      {{"z"}, "\\ad,{,},{p, q,,r}", {"z", "p", " q", "", "r"}},
      {{}, "\\ad,{,},{p, q,,r},1", {"p", "q", "", "r"}},
      {{}, "\\ad,{,},{p,q//r,s},0,1", {"p", "q"}},
      {{}, "\\ad,{,},{}", {}},
      {abc, "\\s,1,{x}", {"b", "x", "42"}},
      {abc, "\\s,3,{x}", abc, "", 0, std::string(data_msg::kSetOutside) + "3"},
      {abc, "\\s,-1,{x}", abc, "", 0, std::string(data_msg::kSetOutside) + "-1"},
      {abc, "\\?s,2", abc, "42", 42},
      {abc, "\\?s,0", abc, "b", 0},
      {abc, "\\?s,3", abc, "", 0, std::string(data_msg::kLineOutside) + "3"},
      {{}, "\\?s,0", {}, "", 0, std::string(data_msg::kLineOutside) + "0"},
      {abc, "\\?n,1", abc, "Name", 0},
      {abc, "\\?n,0", abc, "", 0},  // a line without "=" has no name
      {abc, "\\?n,-1", abc, "", 0, std::string(data_msg::kNameOutside) + "-1"},
      {abc, "\\v,{name},{Bob}", {"b", "name=Bob", "42"}},
      {abc, "\\v,{age},{}", {"b", "Name=Ann", "42", "age="}},
      {abc, "\\v,{name},{}", {"b", "name=", "42"}},
      {abc, "\\?v,{NAME}", abc, "Ann", 0},
      {{"n=-12"}, "\\?v,{n}", {"n=-12"}, "-12", -12},
      {abc, "\\?v,{none}", abc, "", 0},
      {abc, "\\c,5", {"b", "Name=Ann", "42", "", ""}},
      {abc, "\\c,1", {"b"}},
      {abc, "\\c,0", {}},
      {abc, "\\c,-3", {}},
      {abc, "\\?c", abc, "", 3},
      {abc, "\\d", {"b", "Name=Ann"}},
      {{}, "\\d", {}, "", 0, "", "the list is empty"},
      {abc, "\\dd,1", {"b", "42"}},
      {abc, "\\dd,3", abc, "", 0, "", outside},
      {abc, "\\dd,-1", abc, "", 0, "", outside},
      {abc, "\\i", {}},
      {abc, "\\idx,{NAME=ANN}", abc, "", 1},
      {abc, "\\idx,{Name}", abc, "", -1},
      // Two characters whose second bytes differ only as 'A' and 'a' do.
      {{"\x83\x61", "\x83\x41"}, "\\idx,{\x83\x41}", {"\x83\x61", "\x83\x41"}, "", 1},
      {abc, "\\idxn,{name}", abc, "", 1},
      {abc, "\\idxn,{Ann}", abc, "", -1},
      {abc, "\\sw,0,2", {"42", "Name=Ann", "b"}},
      {abc, "\\sw,1,1", abc},
      {abc, "\\sw,0,3", abc, "", 0, "", outside},
      {abc, "\\sw,-1,0", abc, "", 0, "", outside},
      {abc, "\\sort", {"42", "b", "Name=Ann"}},
      // Letters fold; equal lines keep their order; the second byte of a
      // two-byte character never folds.
      {{"b", "B", "a", "_"}, "\\sort", {"_", "a", "b", "B"}},
      {{"\x83\x61", "\x83\x41"}, "\\sort", {"\x83\x41", "\x83\x61"}},
      {abc, "\\txt", abc, "bName=Ann42"},
      {abc, "\\txt,{, }", abc, "b, Name=Ann, 42"},
      {{"only"}, "\\txt,{|}", {"only"}, "only"},
      {{}, "\\txt,{|}", {}, ""},
      {abc, "\\l,{lines.txt}", {"one", "two"}},
      {abc, "\\l,{missing.txt}", {}, "", 0, std::string(data_msg::kReadFailed) + "missing.txt"},
      {abc, "\\l,{..\\lines.txt}", {}, "", 0, std::string(data_msg::kReadFailed) + "..\\lines.txt"},
      {abc, "\\l,{damaged.txt}", {std::string("\0a", 2), "\x81"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    run_.Game().SetGameStr("ResultStr", 0, "untouched");
    const std::string told = Run(c.before, c.statement);
    EXPECT_EQ(List().Lines(), c.after);
    const std::string keyword = c.statement.substr(0, c.statement.find(','));
    if (keyword[1] == '?' || keyword == "\\txt" || keyword.starts_with("\\idx")) {
      EXPECT_EQ(run_.Str("ResultStr[0]"), c.text);
      EXPECT_EQ(run_.Int("ResultInt[0]"), c.number);
    }
    EXPECT_EQ(run_.Errors(), c.error.empty() ? TLines{} : TLines{c.error});
    if (c.told.empty()) {
      EXPECT_EQ(told, "");
    } else {
      EXPECT_NE(told.find(c.told), std::string::npos) << told;
    }
  }
}

TEST_F(ListCommands, AHugeCountStopsAtTheMostLinesAList) {
  const std::string told = Run({"a"}, "\\c,2000000");
  EXPECT_EQ(List().Count(), 1u << 20);
  EXPECT_EQ(List()[0], "a");
  EXPECT_NE(told.find("2000000 lines are more than a list holds"), std::string::npos) << told;
  EXPECT_TRUE(run_.Errors().empty());
}

TEST_F(ListCommands, AssignCopiesAnotherListOnly) {
  List("other").Lines() = {"x", "y"};
  Run({"a"}, "\\asn,other");
  EXPECT_EQ(List().Lines(), (TLines{"x", "y"}));
  // A text is the object's name, as \scp takes it.
  Run({"a"}, "\\asn,{0_other,0}");
  EXPECT_EQ(List().Lines(), (TLines{"x", "y"}));
  Run({"a"}, "\\asn,ls");
  EXPECT_EQ(List().Lines(), TLines{"a"});
  EXPECT_TRUE(run_.Errors().empty()) << run_.Errors()[0];
  Run({"a"}, "\\asn,f");
  EXPECT_EQ(run_.Errors(), TLines{std::string(data_msg::kAssignOtherKind) + "0_f,0"});
  Run({"a"}, "\\asn,{nobody}");
  EXPECT_EQ(run_.Errors(), TLines{std::string(data_msg::kAssignMissing) + "nobody"});
  EXPECT_EQ(List().Lines(), TLines{"a"});
}

// Where stf may write: relative names beside the game, absolute names in
// the game folder, its per-user folder and the user's own folders; links a
// game plants are not followed. Every refusal is one line on standard
// error; the script sees nothing either way.
class ListStore : public ListCommands {
 protected:
  ListStore()
      : home_(outside_ / "home"),
        homeScope_("HOME", home_),
        configScope_("XDG_CONFIG_HOME", home_ + "/.config"),
        dataScope_("XDG_DATA_HOME", home_ + "/.local/share") {
    fs::create_directories(home_ + "/Documents");
    fs::create_directories(outside_ / "victims");
    outside_.WriteFile("victim.txt", "precious");
    const std::string game = run_.Folder().Path();
    fs::create_directories(game + "/SaveData");
    fs::create_directory_symlink(outside_ / "victims", game + "/out");
    fs::create_symlink(outside_ / "victim.txt", game + "/SaveData/planted.txt");
  }

  test::TTempFolder outside_;
  std::string home_;
  test::TEnvScope homeScope_, configScope_, dataScope_;
};

TEST_F(ListStore, HostileNamesWriteNothingOutsideTheAllowedFolders) {
  const std::string game = run_.Folder().Path();
  const struct {
    std::string name;      // UTF-8
    std::string expected;  // the file written, empty when refused
  } cases[] = {
      {"list.txt", game + "/list.txt"},
      {"SaveData\\リスト.txt", game + "/SaveData/リスト.txt"},
      {"new\\folder\\out.txt", game + "/new/folder/out.txt"},
      {game + "/abs.txt", game + "/abs.txt"},
      {home_ + "\\Documents\\memo.txt", home_ + "/Documents/memo.txt"},
      // A link where the file goes is replaced, never written through.
      {"SaveData\\planted.txt", game + "/SaveData/planted.txt"},
      {"..\\escape.txt", ""},
      {"SaveData\\..\\..\\escape.txt", ""},
      {game + "/../escape.txt", ""},
      {home_ + "/Documents/../.profile", ""},
      {home_ + "/.profile", ""},
      {outside_ / "elsewhere.txt", ""},
      {"/etc/vnrun-test", ""},
      {"out\\x.txt", ""},
      {game + "/out/x.txt", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_.Game().SetGameStr("ResultStr", 0, "kept");
    run_.Game().SetGameInt("ResultInt", 0, 77);
    run_.Game().SetGameStr("ResultStr", 1, UTF8ToSJIS(c.name));
    const std::string told = Run({"first", UTF8ToSJIS("二行目")}, "\\stf,ResultStr[1]");
    if (c.expected.empty()) {
      EXPECT_NE(told.find("not written"), std::string::npos) << told;
    } else {
      EXPECT_EQ(told, "");
      EXPECT_EQ(Slurp(c.expected), "first\r\n" + UTF8ToSJIS("二行目") + "\r\n");
    }
    EXPECT_EQ(run_.Str("ResultStr[0]"), "kept");
    EXPECT_EQ(run_.Int("ResultInt[0]"), 77);
    EXPECT_TRUE(run_.Errors().empty()) << run_.Errors()[0];
  }
  EXPECT_FALSE(fs::exists(outside_ / "escape.txt"));
  EXPECT_FALSE(fs::exists(outside_ / "elsewhere.txt"));
  EXPECT_FALSE(fs::exists(home_ + "/.profile"));
  EXPECT_TRUE(fs::is_empty(outside_ / "victims"));
  EXPECT_EQ(Slurp(outside_ / "victim.txt"), "precious");
  EXPECT_FALSE(fs::is_symlink(game + "/SaveData/planted.txt"));
}

// The write is killed part way (the file-size limit's signal ends the
// process): the file holds what it held before.
TEST_F(ListStore, AWriteKilledPartWayLeavesTheOldFileWhole) {
  const std::string target = run_.Folder().Path() + "/keep.txt";
  std::ofstream(target, std::ios::binary) << "old\r\n";
  List().Lines().assign(4096, std::string(255, 'x'));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit noCore{0, 0}, limit{65536, 65536};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    run_.Game().ExecuteCommand("\\stf,{keep.txt}");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  EXPECT_EQ(Slurp(target), "old\r\n");
  // Unhindered, the same write replaces it.
  run_.Game().ExecuteCommand("\\stf,{keep.txt}");
  EXPECT_EQ(Slurp(target).size(), 4096u * 257);
}

}  // namespace
}  // namespace vnrun
