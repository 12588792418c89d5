// The system-key object's commands on the bindings the frame loop polls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/input_device.h"
#include "script_runner.h"

namespace vnrun {
namespace {

using test::Lines;
using test::TScriptRunner;

TEST(SystemKeyCommands, BindRemoveClearAndLock) {
  TScriptRunner run(std::vector<test::TPackFile>{
      {"StartUp.s", Lines({"@@top", "\\scp,skey",
                           // The first binding of a key stays; the number is kept as its text.
                           "\\a,65537,\"click\"\\a,65537,\"menu\"\\a,13,\"keyclick\",\"@@x\",5\\a,32,\"keyclick\"",
                           // Arguments are evaluated in their order (an assignment gives 1).
                           "\\gvar,int,k\\a,k=66,\"order\",\"\",k",
                           "\\d,32\\?lk\\gvar,int,before\\cal,before=ResultInt[0]", "\\lk,1\\?lk"})}});
  TRukSystemKey keys;
  run.Engine().SystemKeysOf = [&keys](TRukScript&) { return &keys; };
  run.Run();
  EXPECT_TRUE(run.Errors().empty());
  ASSERT_EQ(keys.Count(), 3);
  EXPECT_EQ(keys.Items(0).Key, 65537);
  EXPECT_EQ(keys.Items(0).Action, "click");
  EXPECT_EQ(keys.Items(1).Key, 13);
  EXPECT_EQ(keys.Items(1).Target, "@@x");
  EXPECT_EQ(keys.Items(1).Value, "5");
  EXPECT_EQ(keys.Items(2).Key, 1);
  EXPECT_EQ(keys.Items(2).Value, "66");
  EXPECT_EQ(run.Int("before"), 0);
  EXPECT_EQ(run.Int("ResultInt[0]"), 1);
  EXPECT_TRUE(keys.Disabled);

  run.Game().ExecuteLine("\\scp,skey\\i");
  EXPECT_EQ(keys.Count(), 0);
  EXPECT_FALSE(keys.Disabled);
}

// Without system keys in the engine (a headless interpreter) the commands
// are accepted and do nothing.
TEST(SystemKeyCommands, WithoutKeysNothingFails) {
  TScriptRunner run(std::vector<test::TPackFile>{
      {"StartUp.s", Lines({"@@top", "\\scp,skey\\a,65537,\"click\"\\d,1\\i\\lk,1\\?lk"})}});
  run.Run();
  EXPECT_TRUE(run.Errors().empty());
  EXPECT_EQ(run.Int("ResultInt[0]"), 0);
}

}  // namespace
}  // namespace vnrun
