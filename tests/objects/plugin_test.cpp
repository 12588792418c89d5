#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/loose_files.h"
#include "foundation/sjis_utf8.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "objects/kinds.h"
#include "objects/kinds/plugin_object.h"
#include "objects/libraries/library_messages.h"
#include "objects/libraries/script_object_dll.h"
#include "objects/libraries/script_replace_dll.h"
#include "objects/object_space.h"
#include "script/line_rewrite_hooks.h"
#include "script_runner.h"
#include "support/pack_builder.h"

namespace vnrun {
namespace {

using test::Lines;
using test::TScriptRunner;
using test::TTempFolder;

void CopyFixture(const char* from, const std::string& to) {
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// The fixture plug-in logs each call to a file.
class PluginCallLog {
 public:
  PluginCallLog() : path_(folder_ / "calls.log") { setenv("VNRUN_PLUGIN_LOG", path_.c_str(), 1); }
  ~PluginCallLog() { unsetenv("VNRUN_PLUGIN_LOG"); }
  std::vector<std::string> Lines() const {
    std::ifstream in(path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  TTempFolder folder_;
  std::string path_;
};

std::string Hex(intptr_t h) {
  std::ostringstream s;
  s << std::hex << h;
  return s.str();
}

// The bindings alone, loaded by hand; the program loads them at start-up
// and set-up, which the game scenarios and the shell's tests cover.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = GameFolder();
    SetGameFolder(game_.Path());
  }
  void TearDown() override { SetGameFolder(previous_); }

  TTempFolder game_;
  std::string previous_;
  PluginCallLog log_;
};

TEST_F(PluginTest, LoadsFromSettingsAndCallsInOrder) {
  CopyFixture(VNRUN_FIXTURE_PLUGIN, game_ / "Plug/Counter.so");
  game_.WriteFile("Windows.dll", "MZ");
  TSystemData settings;
  settings.DLLObjectName[0] = "missing.dll";  // no such file: skipped
  settings.DLLObjectParam[0] = "ghost";
  settings.DLLObjectName[1] = "windows.dll";  // only the Windows build: skipped, said
  settings.DLLObjectParam[1] = "win";
  settings.DLLObjectName[3] = "plug\\counter.DLL";
  settings.DLLObjectParam[3] = "Counter";
  intptr_t handle = 0;
  {
    testing::internal::CaptureStderr();
    TRukDLLCustomObject plugins(settings);
    const std::string notes = testing::internal::GetCapturedStderr();
    // One line for the missing Linux build, one naming the code loaded.
    EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), 2) << notes;
    EXPECT_NE(notes.find("windows.dll has no Linux build (windows.so)"), std::string::npos) << notes;
    EXPECT_NE(notes.find("Plug/Counter.so for \"counter\""), std::string::npos) << notes;
    EXPECT_EQ(notes.find("missing"), std::string::npos) << notes;
    ASSERT_EQ(plugins.Count(), 1);
    EXPECT_EQ(plugins.Names(0), "counter");
    EXPECT_EQ(plugins.Find("COUNTER"), 0);
    EXPECT_EQ(plugins.Find("ghost"), -1);
    EXPECT_NE(plugins.Items(0).ModulePath().find("Counter.so"), std::string::npos);

    TScriptObjectClass object(plugins.Items(0));
    handle = object.Handle();
    EXPECT_GT(handle, intptr_t{0xFFFFFFFF});  // pointer-sized handles pass intact
    object.Init();
    TPluginBlock block;
    block.SetInt(0, 21);
    block.SetText(0, "abc");
    EXPECT_EQ(object.OP("", block), 0);  // no call
    EXPECT_EQ(object.OP("nope", block), 0);
    EXPECT_EQ(object.OP("echo", block), 2);
    EXPECT_EQ(block.Int(0), 42);
    EXPECT_EQ(block.Text(0), "abc!");

    // The command word is cut to 255 bytes.
    EXPECT_EQ(object.OP("pcmd" + std::string(296, 'c'), block), 2);
    EXPECT_EQ(block.Int(0), 255);
  }
  const std::string h = Hex(handle);
  EXPECT_EQ(log_.Lines(), (std::vector<std::string>{
                              "initialize",
                              "create " + h,
                              "init " + h,
                              "op " + h + " nope 21 abc",
                              "op " + h + " echo 21 abc",
                              "op " + h + " pcmd" + std::string(251, 'c') + " 42 abc!",
                              "destroy " + h,
                              "finalize",
                          }));
}

TEST_F(PluginTest, RefusesBrokenLibraries) {
  CopyFixture(VNRUN_FIXTURE_PLUGIN, game_ / "good.so");
  CopyFixture(VNRUN_FIXTURE_PLUGIN_NO_OP, game_ / "noop.so");
  game_.WriteFile("bad.so", "not a shared library");
  testing::internal::CaptureStderr();

  // A library without one export is closed without _DLLFinalize; the ones
  // loaded before it are freed properly.
  TSystemData settings;
  settings.DLLObjectName[0] = "good.dll";
  settings.DLLObjectParam[0] = "good";
  settings.DLLObjectName[1] = "noop.dll";
  settings.DLLObjectParam[1] = "noop";
  try {
    TRukDLLCustomObject plugins(settings);
    ADD_FAILURE() << "loaded a library without ObjectOP";
  } catch (const EDLLObjectError& e) {
    EXPECT_EQ(std::string(e.what()), MissingEntryMessage("ObjectOP"));
    EXPECT_EQ(SJISToUTF8(e.what()), "関数(ObjectOP)の所得に失敗しました");
    EXPECT_NE(e.LoaderText().find("undefined symbol: ObjectOP"), std::string::npos) << e.LoaderText();
  }
  // Both files map the same fixture code: one initialise and one finalise
  // (good.so's); noop.so was never initialised.
  EXPECT_EQ(log_.Lines(), (std::vector<std::string>{"initialize", "finalize"}));

  TSystemData bad;
  bad.DLLObjectName[0] = "bad.dll";
  bad.DLLObjectParam[0] = "bad";
  try {
    TRukDLLCustomObject plugins(bad);
    ADD_FAILURE() << "loaded a file that is no library";
  } catch (const EDLLObjectError& e) {
    EXPECT_EQ(std::string(e.what()), std::string(library_msg::kObjectDLLNotFound) + ResolveLooseFile("bad.so") + ")");
    EXPECT_NE(e.LoaderText().find("bad.so"), std::string::npos) << e.LoaderText();
  }
  testing::internal::GetCapturedStderr();
}

TEST(PluginBlockTest, TextsKeepToTheirSlots) {
  TPluginBlock block;
  // 253 bytes and a two-byte character fit; one byte more and the character
  // goes whole.
  block.SetText(0, std::string(253, 'x') + "\x82\xa0");
  EXPECT_EQ(block.Text(0).size(), 255u);
  block.SetText(1, std::string(254, 'x') + "\x82\xa0");
  EXPECT_EQ(block.Text(1), std::string(254, 'x'));
  block.SetText(2, std::string(300, 'y'));
  EXPECT_EQ(block.Text(2).size(), 255u);
  // A slot filled to the brim without a zero stops at its own end.
  std::memset(block.Data() + kPluginTextOffset + 3 * kPluginTextSize, 'z', kPluginTextSize);
  EXPECT_EQ(block.Text(3), std::string(256, 'z'));
  block.SetInt(7, -2);
  EXPECT_EQ(block.Data()[28], 0xFE);
  EXPECT_EQ(block.Data()[31], 0xFF);
  EXPECT_EQ(block.Int(7), -2);
}

// The plug-in vocabulary alone, over a list and kinds made by hand (set-up
// makes them in a run; the game scenarios cover that).
TEST(PluginObjectTest, ScriptStatementsReachThePlugin) {
  PluginCallLog log;
  // The plug-ins outlive the objects made from them.
  std::unique_ptr<TRukDLLCustomObject> plugins;
  std::unique_ptr<TPluginKindRegistration> kinds;
  {
    TScriptRunner run({{"StartUp.s", Lines({
                                         "@@top",
                                         "\\gvar,counter,c",
                                         "\\gvar,int,n[8]\\gvar,str,t[8]",
                                         "\\scp,c",
                                         "\\plen,\"abc\",\"" + std::string(300, 'q') + "\",,7",
                                         "\\cal,n[0]=ResultInt[0],n[1]=ResultInt[1],n[2]=ResultInt[2]",
                                         "\\fill",
                                         "\\cal,t[1]=ResultStr[1],t[2]=ResultStr[2]",
                                         "\\echo,5,\"a\"",
                                         "\\cal,n[3]=ResultInt[0],t[0]=ResultStr[0]",
                                         "\\pok",
                                         "\\cal,n[4]=ResultInt[0]",
                                         "\\pzro",
                                         "\\cal,n[5]=ResultInt[0],t[3]=ResultStr[0]",
                                         "\\unknown",
                                     })}});
    CopyFixture(VNRUN_FIXTURE_PLUGIN, run.Folder() / "counter.so");
    TSystemData settings;
    settings.DLLObjectName[0] = "counter.dll";
    settings.DLLObjectParam[0] = "counter";
    plugins = std::make_unique<TRukDLLCustomObject>(settings);
    kinds = std::make_unique<TPluginKindRegistration>(*plugins);
    run.Run();
    EXPECT_EQ(run.Int("n[0]"), 3);
    EXPECT_EQ(run.Int("n[1]"), 255);
    EXPECT_EQ(run.Int("n[2]"), 0);  // an empty argument leaves its slot zero
    EXPECT_EQ(run.Str("t[1]"), std::string(256, 'x'));
    EXPECT_EQ(run.Str("t[2]"), "yyy");
    EXPECT_EQ(run.Int("n[3]"), 10);
    EXPECT_EQ(run.Str("t[0]"), "5!");
    EXPECT_EQ(run.Int("n[4]"), 10);  // handled without results: untouched
    EXPECT_EQ(run.Int("n[5]"), 0);   // results with an empty block: cleared
    EXPECT_EQ(run.Str("t[3]"), "");
    // A command the plug-in declines is the dispatcher's "not handled".
    ASSERT_EQ(run.Errors().size(), 1u);
    EXPECT_NE(run.Errors()[0].find("unknown"), std::string::npos);
    // Plug-in objects keep nothing in a save and describe their library.
    TMemoryStream saved;
    run.Game().Objects()->Save(saved, "0_c,0");
    EXPECT_EQ(saved.Size(), 0);
    EXPECT_TRUE(run.Game().Objects()->Load(saved, "counter", "0_c2,0"));
    std::string text;
    ObjectManagerOf(run.Game())->Find("0_c2,0")->Describe(text);
    EXPECT_EQ(text, "ObjectName(counter)");
  }
  kinds.reset();
  EXPECT_EQ(FindObjectKind("counter"), nullptr);
  const std::vector<std::string> calls = log.Lines();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), "initialize");
  EXPECT_EQ(calls.back().substr(0, 8), "destroy ");
}

TEST_F(PluginTest, LineReplacerIsOptional) {
  EXPECT_FALSE(LoadScriptReplaceDLL("DLL\\SCRREP.dll"));
  EXPECT_FALSE(ScriptLineReplacer());

  // Present but without SRReplace: counted as absent, with a note.
  CopyFixture(VNRUN_FIXTURE_PLUGIN, game_ / "DLL/SCRREP.so");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(LoadScriptReplaceDLL("DLL\\SCRREP.dll"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("SCRREP.so"), std::string::npos);
  EXPECT_FALSE(ScriptLineReplacer());

  CopyFixture(VNRUN_FIXTURE_LINE_REPLACER, game_ / "DLL/SCRREP.so");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(LoadScriptReplaceDLL("DLL\\SCRREP.dll"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("line-replacement library"), std::string::npos);
  ASSERT_TRUE(ScriptLineReplacer());
  EXPECT_EQ(ScriptLineReplacer()("a foo and foo"), "a bar and bar");
  // The library fills the whole buffer: the text still ends at 1023 bytes.
  EXPECT_EQ(ScriptLineReplacer()("FILL"), std::string(1023, 'Z'));
  // A line the buffer cannot hold is never handed over.
  const std::string longLine = "foo" + std::string(1021, 'x');
  EXPECT_EQ(ScriptLineReplacer()(longLine), longLine);
  EXPECT_EQ(ScriptLineReplacer()(longLine.substr(0, 1023)).substr(0, 3), "bar");
  FreeScriptReplaceDLL();
  EXPECT_FALSE(ScriptLineReplacer());
}

}  // namespace
}  // namespace vnrun
