// What the interpreter keeps of a statement between two runs of the same
// line (its parsed form, the variables its expressions were bound to) must
// follow every change made in between.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_runner.h"

namespace vnrun {
namespace {

using test::Lines;
using test::TScriptRunner;

std::vector<test::TPackFile> StartUp(const std::vector<std::string>& lines) { return {{"StartUp.s", Lines(lines)}}; }

TEST(StatementPathTest, ALineRunAgainFollowsItsVariablesRedeclared) {
  TScriptRunner run(StartUp({
      "@@top",
      "\\gvar,int,x,n\\gvar,str,s",
      "\\for,n=0,n<4,n++",
      "  \\cal,x=x+1\\cal,s=s&\"|\"&x",
      // After pass 0 x is a game text, after pass 1 a local integer.
      "  \\if,n==0\\del,x\\gvar,str,x\\cal,x=\"a\"\\fi",
      "  \\if,n==1\\del,x\\var,int,x\\cal,x=10\\fi",
      "\\next",
  }));
  run.Run();
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
  EXPECT_EQ(run.Str("s"), "|1|a1|11|12");
  EXPECT_EQ(run.Game().Calculator().FindScope("x", 0), TScope::Local);
}

TEST(StatementPathTest, ALineRunAgainAfterTheParseCacheWasEmptied) {
  TScriptRunner run(StartUp({"@@top", "\\gvar,int,x", "@@again", "\\cal,x=x+1\\cal,x=x+1"}));
  run.Run();
  EXPECT_EQ(run.Int("x"), 2);
  // More distinct statements than the interpreter keeps parsed.
  for (int i = 0; i < 10000; ++i) run.Game().ExecuteCommand("\\cal,x=x+0*" + std::to_string(i));
  ASSERT_TRUE(run.Game().Reader().Jump("@@again", 0, 0));
  run.Continue();
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
  EXPECT_EQ(run.Int("x"), 4);
}

TEST(StatementPathTest, ALineRunAgainGoesToTheObjectsSelectedSince) {
  test::TStubKind stub;
  TScriptRunner run(StartUp({
      "@@top",
      "\\gvar,stub,a\\gvar,int,n",
      "\\scp,a",
      "\\for,n=0,n<2,n++",
      "  \\show,1",
      "  \\if,n==0\\gvar,tcp,b\\scp,b\\fi",
      "\\next",
  }));
  run.Run();
  // The object made and selected after the first pass takes the second.
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
  EXPECT_EQ(run.Received("0_a,0"), (std::vector<std::string>{"\\show,1"}));
  EXPECT_EQ(run.Received("0_b,0"), (std::vector<std::string>{"\\show,1"}));
}

}  // namespace
}  // namespace vnrun
