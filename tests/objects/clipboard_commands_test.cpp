// The clipboard object's commands on the engine's clipboard (here this
// process's own): texts and list objects both ways, in Shift-JIS on the
// engine's side and Unicode on the desktop's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/sjis_utf8.h"
#include "objects/kinds/list_object.h"
#include "objects/object_manager.h"
#include "objects/object_space.h"
#include "platform/clipboard.h"
#include "script_runner.h"
#include "support/pack_builder.h"

namespace vnrun {
namespace {

using test::Lines;
using test::TScriptRunner;

// "表示ソフト": the second byte of 表 and of ソ is 0x5C, a backslash.
const std::string kJapanese = "\x95\x5C\x8E\xA6\x83\x5C\x83\x74\x83\x67";

class ClipboardCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = std::make_unique<TScriptRunner>(std::vector<test::TPackFile>{
        {"StartUp.s", Lines({"@@top", "\\gvar,clip,c\\gvar,list,lines\\gvar,btn,notalist\\gvar,str,s"})}});
    run_->Engine().Clipboard = &clipboard_;
    run_->Run();
  }
  void Clip(const std::string& statements) { run_->Game().ExecuteLine("\\scp,c" + statements); }
  TStringList& List() {
    return static_cast<TRukObjectDataStringList*>(ObjectManagerOf(run_->Game())->Find("0_lines,0"))->Lines();
  }

  std::unique_ptr<TScriptRunner> run_;
  TMemoryClipboard clipboard_;
};

TEST_F(ClipboardCommandsTest, TextsRoundTripThroughUnicode) {
  Clip("\\gt");
  EXPECT_EQ(run_->Int("ResultInt[0]"), 0);
  run_->Game().SetGameStr("s", 0, kJapanese);  // a statement line would cut at its 0x5C
  Clip("\\ct,s\\gt");
  EXPECT_EQ(run_->Int("ResultInt[0]"), 1);
  EXPECT_EQ(clipboard_.UTF8(), "表示ソフト") << "CP932: the trail byte is no yen sign";
  clipboard_.SetUTF8("コピー\\済み🎉");
  Clip("\\pt");
  EXPECT_EQ(run_->Str("ResultStr[0]"), UTF8ToSJIS("コピー\\済み")) << "a character CP932 lacks is dropped";
  // A clipboard text of any length is taken whole.
  clipboard_.SetUTF8(std::string(200000, 'x'));
  Clip("\\pt");
  EXPECT_EQ(run_->Str("ResultStr[0]").size(), 200000u);
  // No picture clipboard: \cb reads its file and says so; \ci does nothing.
  testing::internal::CaptureStderr();
  Clip("\\cb,\"missing.bmp\"\\ci,1,2");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("clipboard holds no pictures"), std::string::npos);
  EXPECT_TRUE(run_->Errors().empty());
}

TEST_F(ClipboardCommandsTest, ListLinesBothWays) {
  List().SetText("one\r\n" + kJapanese + "\r\nthree");
  Clip("\\cl,\"0_lines,0\"");
  EXPECT_EQ(clipboard_.UTF8(), "one\r\n表示ソフト\r\nthree") << "joined with CR LF, none after the last";
  clipboard_.SetUTF8("a\r\nb\nc\rd\r\n");
  Clip("\\pl,\"0_lines,0\"");
  EXPECT_EQ(List().Lines(), (std::vector<std::string>{"a", "b", "c", "d"}));
  // Without text on the clipboard the list stays.
  clipboard_.SetUTF8("");
  Clip("\\pl,\"0_lines,0\"");
  EXPECT_EQ(List().Count(), 4u);
  EXPECT_TRUE(run_->Errors().empty());
}

// A name that is no list object (another kind, or nothing) does nothing but
// say so on standard error; the error log stays empty.
TEST_F(ClipboardCommandsTest, NoListObjectIsNotedAndChangesNothing) {
  clipboard_.SetUTF8("kept");
  for (const char* name : {"0_notalist,0", "0_nothing,0", ""}) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStderr();
    Clip(std::string("\\pl,\"") + name + "\"\\cl,\"" + name + "\"");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("is not a list object"), std::string::npos) << err;
    EXPECT_EQ(clipboard_.UTF8(), "kept");
  }
  EXPECT_TRUE(run_->Errors().empty());
}

TEST(ClipboardCommands, WithoutClipboardNothingIsKept) {
  TScriptRunner run(std::vector<test::TPackFile>{
      {"StartUp.s", Lines({"@@top", "\\gvar,clip,c\\gvar,list,l\\scp,c\\ct,\"x\"\\cl,\"0_l,0\"\\pl,\"0_l,0\"\\gt"})}});
  run.Run();
  EXPECT_TRUE(run.Errors().empty());
  EXPECT_EQ(run.Int("ResultInt[0]"), 0);
}

}  // namespace
}  // namespace vnrun
