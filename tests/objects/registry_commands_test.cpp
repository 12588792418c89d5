// The registry object's commands on a store in a folder of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/registry_store.h"
#include "foundation/sjis_utf8.h"
#include "objects/kinds/list_object.h"
#include "objects/object_manager.h"
#include "objects/object_space.h"
#include "script_runner.h"

namespace vnrun {
namespace {

using test::Lines;
using test::TScriptRunner;

class RegistryCommands : public ::testing::Test {
 protected:
  // The engine needs the store before any command runs; names is the list that ?kl and ?vl fill,
  // picture is an object that is no list, and \scp,reg makes bare commands such as \k go to the
  // registry object.
  RegistryCommands() {
    run_.Engine().Registry = &store_;
    for (const char* line : {"\\gvar,list,names", "\\gvar,img,picture", "\\scp,reg"}) run_.Game().ExecuteCommand(line);
  }

  // Runs one statement on the registry object; ResultInt[0] is its answer.
  int32_t Reg(const std::string& utf8) {
    // Tests are written in UTF-8 but the script sees Shift-JIS, so "続編 1" is converted here and
    // converted back by Text().
    run_.Game().ExecuteCommand(UTF8ToSJIS(utf8));
    return run_.Int("ResultInt[0]");
  }
  std::string Text() { return SJISToUTF8(run_.Str("ResultStr[0]")); }
  std::vector<std::string> Names() {
    // When no object carries the name held in names, the marker "(no list)" comes back so a
    // comparison fails visibly instead of dereferencing nothing.
    auto* list = static_cast<TRukObjectDataStringList*>(ObjectManagerOf(run_.Game())->Find(run_.Str("names")));
    return list ? list->Lines().Lines() : std::vector<std::string>{"(no list)"};
  }

  // Members initialise in declaration order, so dir_ must stay above store_, whose file path lies
  // inside dir_; both exist before the constructor body runs, which hands &store_ to the engine.
  TScriptRunner run_{std::vector<test::TPackFile>{{"StartUp.s", Lines({"@@top"})}}};
  test::TTempFolder dir_;
  TRegistryStore store_{dir_ / "vnrun/registry.txt"};
};

TEST_F(RegistryCommands, ValuesOfBothTypes) {
  // \vs only writes into an existing key, so before \k has made it the answer is 0.
  EXPECT_EQ(Reg(R"(\vs,"HKEY_CURRENT_USER","Software\Maker","Title","x")"), 0) << "vs does not make the key";
  EXPECT_EQ(Reg(R"(\k,"HKEY_CURRENT_USER","Software\Maker\Game")"), 1);
  // Root and path are matched without regard to case, and making Software\Maker\Game made
  // Software\Maker as well.
  EXPECT_EQ(Reg(R"(\?k,"hkey_current_user","SOFTWARE\maker")"), 1) << "parents are made too";
  EXPECT_EQ(Reg(R"(\vs,"HKEY_CURRENT_USER","Software\Maker\Game","Title","続編 1")"), 1);
  EXPECT_EQ(Reg(R"(\vi,"HKEY_CURRENT_USER","Software\Maker\Game","Cleared",3+4)"), 1);

  EXPECT_EQ(Reg(R"(\?v,"HKEY_CURRENT_USER","Software\Maker\Game","Title")"), 1);
  EXPECT_EQ(Text(), "続編 1");
  // An integer value answers with the number itself, 3+4 evaluated to 7, and the value name
  // matches in any case.
  EXPECT_EQ(Reg(R"(\?v,"HKEY_CURRENT_USER","Software\Maker\Game","cleared")"), 7);
  EXPECT_EQ(Text(), "");
  for (const char* missing : {R"(\?v,"HKEY_CURRENT_USER","Software\Maker\Game","Absent")",
                              R"(\?v,"HKEY_CURRENT_USER","Software\Nobody","Title")",
                              R"(\?v,"HKEY_CLASSES_ROOT","Software\Maker\Game","Title")"}) {
    // Setting "stale" first shows that a failed lookup clears ResultStr[0] rather than leaving old
    // text.
    run_.Game().ExecuteCommand("\\cal,ResultStr[0]=\"stale\"");
    EXPECT_EQ(Reg(missing), 0) << missing;
    EXPECT_EQ(Text(), "") << missing;
  }

  EXPECT_EQ(Reg(R"(\dv,"HKEY_CURRENT_USER","Software\Maker\Game","Title")"), 1);
  // The value is already gone, so a second delete answers 0.
  EXPECT_EQ(Reg(R"(\dv,"HKEY_CURRENT_USER","Software\Maker\Game","Title")"), 0);
  EXPECT_EQ(Reg(R"(\?v,"HKEY_CURRENT_USER","Software\Maker\Game","Title")"), 0);
  EXPECT_TRUE(run_.Errors().empty());
}

TEST_F(RegistryCommands, RootNamesInAnyCaseAndTheEmptyOne) {
  EXPECT_EQ(Reg(R"(\k,"Hkey_Users","A")"), 1);
  EXPECT_EQ(Reg(R"(\?k,"HKEY_USERS","a")"), 1);
  EXPECT_EQ(Reg(R"(\?k,"HKEY_LOCAL_MACHINE","A")"), 0);
  // The empty name, and any other, is HKEY_LOCAL_MACHINE.
  EXPECT_EQ(Reg(R"(\k,"","B")"), 1);
  EXPECT_EQ(Reg(R"(\?k,"hkey_local_machine","B")"), 1);
  // HKLM is no recognised root name, so it falls back to HKEY_LOCAL_MACHINE like the empty name.
  EXPECT_EQ(Reg(R"(\?k,"HKLM","B")"), 1);
  EXPECT_EQ(Reg(R"(\?k,,"B")"), 1);
  EXPECT_TRUE(store_.KeyExists(TRegistryRoot::LocalMachine, "B"));
  // A key no game wrote is absent, the roots themselves exist.
  EXPECT_EQ(Reg(R"(\?k,"HKEY_LOCAL_MACHINE","SOFTWARE\Microsoft\Windows\CurrentVersion")"), 0);
  // A root with an empty path counts as an existing key.
  EXPECT_EQ(Reg(R"(\?k,"HKEY_CURRENT_CONFIG","")"), 1);
}

TEST_F(RegistryCommands, NamesIntoListsAndDeletingKeys) {
  ASSERT_EQ(Reg(R"(\k,"HKEY_CURRENT_USER","Game\Saves\Slot1")"), 1);
  ASSERT_EQ(Reg(R"(\k,"HKEY_CURRENT_USER","Game\Config")"), 1);
  ASSERT_EQ(Reg(R"(\vi,"HKEY_CURRENT_USER","Game","Volume",80)"), 1);
  ASSERT_EQ(Reg(R"(\vs,"HKEY_CURRENT_USER","Game","Name","a")"), 1);

  EXPECT_EQ(Reg(R"(\?kl,"HKEY_CURRENT_USER","Game",names)"), 1);
  // Config comes before Saves here even though Saves was made first.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Config", "Saves"}));
  EXPECT_EQ(Reg(R"(\?vl,"HKEY_CURRENT_USER","Game",names)"), 1);
  // Value names come out as Volume then Name, the order they were written.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Volume", "Name"}));
  // A missing key, an object that is no list, and no object: 0, the list
  // keeps its lines, and no error is logged.
  EXPECT_EQ(Reg(R"(\?kl,"HKEY_CURRENT_USER","Nowhere",names)"), 0);
  EXPECT_EQ(Reg(R"(\?kl,"HKEY_CURRENT_USER","Game",picture)"), 0);
  EXPECT_EQ(Reg(R"(\?vl,"HKEY_CURRENT_USER","Game","no such object")"), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Volume", "Name"}));
  EXPECT_EQ(Reg(R"(\?vl,"HKEY_CURRENT_USER","Game\Config",names)"), 1);
  // A key with no values still answers 1 and empties the list.
  EXPECT_EQ(Names(), std::vector<std::string>{});

  // Only a key without sub-keys is deleted, with its values.
  EXPECT_EQ(Reg(R"(\dk,"HKEY_CURRENT_USER","Game")"), 0);
  // Game\Saves still holds Slot1, so it cannot be deleted until Slot1 is gone.
  EXPECT_EQ(Reg(R"(\dk,"HKEY_CURRENT_USER","Game\Saves")"), 0);
  EXPECT_EQ(Reg(R"(\dk,"HKEY_CURRENT_USER","Game\Saves\Slot1")"), 1);
  EXPECT_EQ(Reg(R"(\dk,"HKEY_CURRENT_USER","Game\Saves")"), 1);
  EXPECT_EQ(Reg(R"(\dk,"HKEY_CURRENT_USER","Game\Saves")"), 0);
  EXPECT_EQ(Reg(R"(\?kl,"HKEY_CURRENT_USER","Game",names)"), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"Config"});
  EXPECT_TRUE(run_.Errors().empty());
}

// Without a store in the engine every command answers 0.
TEST(RegistryCommandsWithoutStore, AnswerZero) {
  TScriptRunner run(std::vector<test::TPackFile>{{"StartUp.s", Lines({"@@top"})}});
  run.Game().ExecuteCommand("\\gvar,list,names");
  run.Game().ExecuteCommand("\\scp,reg");
  for (const char* line : {R"(\k,"HKEY_CURRENT_USER","A")", R"(\?k,"HKEY_CURRENT_USER","")",
                           R"(\vi,"HKEY_CURRENT_USER","","n",1)", R"(\?kl,"HKEY_CURRENT_USER","",names)"}) {
    // Presetting 5 proves that each command wrote its own 0 rather than leaving the result
    // untouched.
    run.Game().ExecuteCommand("\\cal,ResultInt[0]=5");
    run.Game().ExecuteCommand(line);
    EXPECT_EQ(run.Int("ResultInt[0]"), 0) << line;
  }
  EXPECT_TRUE(run.Errors().empty());
}

}  // namespace
}  // namespace vnrun
