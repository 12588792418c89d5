// The message and button commands, run headless on live windows and buttons.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/system_data.h"
#include "objects/commands/message_messages.h"
#include "objects/kinds/button_object.h"
#include "objects/kinds/message_object.h"
#include "objects/object_space.h"
#include "screen/message_fixture.h"
#include "screen/ruk_log_data.h"
#include "script/interpreter_messages.h"
#include "script_runner.h"

namespace vnrun {
namespace {

using test::Lines;
using test::Sj;
using test::TScriptRunner;

// A window "win" and a button "btn" (system button "sbtn"), both selected,
// with fixed glyphs, a recorded voice and a backlog store.
class MessageCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = std::make_unique<TScriptRunner>(std::vector<test::TPackFile>{
        {"StartUp.s", Lines({"@@top", "\\gvar,msg,win\\gvar,btn,btn\\gvar,sbtn,sbtn\\gvar,int,n"})}, {"a01.ogg", "x"}});
    run_->Engine().Backlog = &log_;
    run_->Run();
    for (TMessageLib* w : {&Window().Lib(), static_cast<TMessageLib*>(&Button().Lib())}) {
      w->SetGlyphs(&glyphs_);
      w->SetVoicePort(&voice_);
    }
  }

  TRukScript& Game() { return run_->Game(); }
  TRukObjectDataCustom* Find(const std::string& name) { return ObjectManagerOf(Game())->Find(name); }
  TRukObjectDataMessage& Window() { return dynamic_cast<TRukObjectDataMessage&>(*Find("0_win,0")); }
  TRukObjectDataButton& Button(const char* name = "btn") {
    return dynamic_cast<TRukObjectDataButton&>(*Find(std::string("0_") + name + ",0"));
  }
  // Runs statements on the objects named (the list of \scp).
  void On(const std::string& objects, const std::string& statements) {
    Game().ExecuteLine("\\scp," + objects + statements);
  }
  std::vector<std::string> Errors() { return run_->Errors(); }

  std::unique_ptr<TScriptRunner> run_;
  TRukLogData log_;
  test::TFixedGlyphs glyphs_;
  test::TVoiceRecorder voice_;
};

TEST_F(MessageCommandsTest, TextAndInlineCommandsReachTheText) {
  const std::string kan = Sj("漢"), kana = Sj("かん");
  const struct {
    std::string statement;
    std::string added;
  } cases[] = {
      {"\\t,\"Abc\"", "Abc"},
      {"\\t,{a,b}", "a,b"},  // braces keep the comma
      {"\\o,42", "42"},
      {"\\o,\"Xy\"", "Xy"},
      {"\\o,n+3", "3"},
      {"\\n", "[n,0]"},
      {"\\n,40", "[n,40]"},
      {"\\tp,10,20", "[p,10,20]"},
      {"\\oc,255", "[c,$ff]"},
      {"\\oc,-1", "[c,$ffffffff]"},
      {"\\orc,4096", "[rc,$1000]"},
      // The arguments keep their case: they are shown.
      {"\\opc,\"Mid\"", "[pc,Mid]"},
      {"\\opr,\"Right\"", "[pr,Right]"},
      {"\\orb,\"" + kan + "\",\"" + kana + "\"", "[rb," + kan + "," + kana + "]"},
      {"\\w,500", "[w,500]"},
      {"\\bg,1", ""},
  };
  for (const auto& c : cases) {
    const std::string before = Window().Lib().Text();
    On("win", c.statement);
    EXPECT_EQ(Window().Lib().Text(), before + c.added) << c.statement;
  }
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

TEST_F(MessageCommandsTest, TypingClickAndClear) {
  run_->Engine().Settings.MessageSpeed = 10;
  On("win", "\\ts,0,0,320,64\\oc,16711680\\t,\"abcd\"\\?mc");
  EXPECT_EQ(run_->Int("ResultInt[0]"), 1);  // typing
  Window().Lib().Update(0xFFFFFF, 20);
  ASSERT_EQ(glyphs_.Text().size(), 2u);
  EXPECT_EQ(glyphs_.Text()[0].Colour, 0xFF0000u);  // the colour command's hexadecimal form reads back
  On("win", "\\mc\\?mc");                          // finishes the typing
  EXPECT_EQ(glyphs_.Text().size(), 4u);
  EXPECT_EQ(run_->Int("ResultInt[0]"), 0);
  On("win", "\\?tp");
  EXPECT_EQ(run_->Int("ResultInt[0]"), 4 * 32);
  // The text goes; the window's settings are written back as commands.
  On("win", "\\cc");
  EXPECT_EQ(Window().Lib().Text().find("abcd"), std::string::npos);
  EXPECT_EQ(Window().Lib().Text().rfind("[p,0,0]", 0), 0u);
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

// The window types into the engine's auto-play timer, which the run loop
// counts down before it clicks an auto-played wait.
TEST_F(MessageCommandsTest, AutoPlayTypingFeedsTheEnginesTimer) {
  run_->Engine().Settings.AutoPlayWaitTime = 100;
  On("win", "\\ts,0,0,320,64\\t,\"ab\"\\mc");
  EXPECT_EQ(run_->Engine().AutoPlayTimer, 0);  // auto play off
  On("win", "\\ap,1\\t,\"cde\"\\mc");
  EXPECT_EQ(run_->Engine().AutoPlayTimer, 3 * 100);
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

TEST_F(MessageCommandsTest, BacklogTakesTheTextWithSpeakerAndVoice) {
  const std::string speaker = Sj("太郎");
  On("win", "\\ac,\"" + speaker + "\"\\wv,200\\gt");
  EXPECT_EQ(run_->Int("ResultInt[0]"), 0);
  On("win", "\\wf,\"a01.ogg\"\\orb,\"" + Sj("漢") + "\",\"kan\"\\t,\"!\"\\gt");
  EXPECT_EQ(run_->Int("ResultInt[0]"), 1);
  On("win", "\\lg\\gt");
  EXPECT_EQ(run_->Int("ResultInt[0]"), 0);
  ASSERT_EQ(log_.Count(), 1);
  EXPECT_EQ(log_.GetName(0), speaker);
  EXPECT_EQ(log_.GetText(0), "[rb," + Sj("漢") + ",kan]!");
  EXPECT_EQ(log_.GetPlainText(0), Sj("漢") + "!");
  EXPECT_EQ(log_.GetVoice(0), "a01.ogg");
  EXPECT_EQ(log_.GetVoiceVolume(0), 200);
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

TEST_F(MessageCommandsTest, VoiceFlagAndElapsedTime) {
  run_->Engine().Settings.OldLoadTimeInvalidity = false;
  On("win", "\\sk,300\\sv,2\\agc,5\\wf,\"a01.ogg\",0");
  EXPECT_EQ(Window().Lib().TextState().VoiceName, "a01.ogg");
  for (const std::string& call : voice_.Calls) EXPECT_NE(call.rfind("load", 0), 0u) << call;
  EXPECT_EQ(Game().RunState.DiscardCounter, 0);

  run_->Engine().Settings.OldLoadTimeInvalidity = true;
  run_->Engine().Settings.ActorVolume[31] = 255;
  On("win", "\\wf,\"a01.ogg\"");
  const std::vector<std::string> played(voice_.Calls.end() - 6, voice_.Calls.end());
  EXPECT_EQ(played, (std::vector<std::string>{"load 0 a01.ogg 31", "volume 0 255", "seek 0 300", "skip 0 2", "agc 0 5",
                                              "play 0"}));
  EXPECT_EQ(Game().RunState.DiscardCounter, 1);

  // The voice file is looked up through the script's path lists.
  run_->Folder().WriteFile("voice/v02.ogg", "x");
  Game().Path().AddDirectory("voice");
  On("win", "\\wf,\"v02.ogg\"");
  EXPECT_EQ(Window().Lib().TextState().VoiceName, "voice\\v02.ogg");
  EXPECT_EQ(voice_.Calls.back(), "play 0");

  // The file is evaluated before the flag, which here assigns its variable.
  On("win", "\\gvar,str,v\\cal,v=\"a01.ogg\"\\wf,v,v=\"b.ogg\"");
  EXPECT_EQ(Window().Lib().TextState().VoiceName, "a01.ogg");
}

TEST_F(MessageCommandsTest, SettersAndTheirQueries) {
  const struct {
    std::string set, query;
    int32_t value;  // RI[0]
  } ints[] = {
      {"\\ap,1", "\\?ap", 1},   {"\\ap,0", "\\?ap", 0},   {"\\as,1", "\\?as", 1},
      {"\\ns,16", "\\?ns", 16}, {"\\kwd,1", "\\?kwd", 1}, {"\\kwd,0", "\\?kwd", 0},
  };
  for (const auto& c : ints) {
    On("win", c.set + c.query);
    EXPECT_EQ(run_->Int("ResultInt[0]"), c.value) << c.set;
  }
  const std::string brackets = Sj("『【");
  const struct {
    std::string set, query, value;  // RS[0]
  } texts[] = {
      {"\\nsw,\"" + brackets + "\"", "\\?nsw", brackets},
      {"\\kwb,\"" + Sj("、。") + "\"", "\\?kwb", Sj("、。")},
      {"\\kwe,\"<\"", "\\?kwe", "<"},
  };
  for (const auto& c : texts) {
    On("win", c.set + c.query);
    EXPECT_EQ(run_->Str("ResultStr[0]"), c.value) << c.set;
  }

  On("win", "\\ts,8,4,208,104");
  const TMessageTextState& s = Window().Lib().TextState();
  EXPECT_EQ(std::vector<int>({s.AreaX1, s.AreaY1, s.AreaX2, s.AreaY2}), std::vector<int>({8, 4, 208, 104}));
  On("win", "\\cal,n=6\\ts,n,n=4,208,104");  // in argument order: the assignment's value is 1
  EXPECT_EQ(std::vector<int>({s.AreaX1, s.AreaY1, s.AreaX2, s.AreaY2}), std::vector<int>({6, 1, 208, 104}));
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
  // The image layer is tried first, so on a window "ls" loads a sound entry
  // and never reaches the message layer's vertical writing.
  On("win", "\\ls,1");
  EXPECT_FALSE(s.Vertical);
}

TEST_F(MessageCommandsTest, BracketSetIsCutAtAWholeCharacter) {
  // One byte and 64 two-byte characters: 129 bytes, cut to 127 without
  // splitting the last character.
  std::string set = "a";
  for (int i = 0; i < 64; ++i) set += Sj("「");
  On("win", "\\nsw,\"" + set + "\"\\?nsw");
  EXPECT_EQ(run_->Str("ResultStr[0]"), set.substr(0, 127));
  set = "ab" + set.substr(1);  // now byte 127 would split a character
  On("win", "\\nsw,\"" + set + "\"\\?nsw");
  EXPECT_EQ(run_->Str("ResultStr[0]"), set.substr(0, 126));
}

// Found by the vocabulary fuzz target: line breaks of any height keep the
// pen's sums in range; the pen stays within four area extents of the origin.
TEST_F(MessageCommandsTest, LineBreaksOfExtremeHeightsKeepThePenInRange) {
  const char* breaks[] = {
      "\\n,2147483647\\n,2147483647",
      "\\t,\"[np,2147483647][np,2147483647]\"",
      "\\t,\"[np,-2147483648][np,-2147483648]\"",
  };
  // Vertical writing moves the pen along x; no statement reaches it on a
  // window (the image layer's "ls" comes first), a loaded game can.
  for (bool vertical : {false, true}) {
    for (const char* statements : breaks) {
      On("win", "\\ts,0,0,320,64");
      Window().Lib().SetVertical(vertical);
      On("win", std::string(statements) + "\\mc\\?tp");
      for (int i : {0, 1}) {
        const int32_t pen = run_->Int("ResultInt[" + std::to_string(i) + "]");
        EXPECT_LE(pen, 4 * 2048) << statements << " vertical " << vertical;
        EXPECT_GE(pen, -4 * 2048) << statements << " vertical " << vertical;
      }
    }
  }
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

// Found by the vocabulary fuzz target: the bracket indent is held to the
// range a loaded game keeps it in, so the pen sums it takes part in never
// wrap.
TEST_F(MessageCommandsTest, BracketIndentIsHeldInRange) {
  const std::string open = Sj("「");
  const struct {
    int64_t set;
    int32_t held;
  } cases[] = {{-2147483648LL, -4096}, {2147483647, 4096}, {-4096, -4096}, {4096, 4096}, {12, 12}};
  for (const auto& c : cases) {
    On("win", "\\ts,0,0,320,64\\ns," + std::to_string(c.set) + "\\t,\"" + open + "a" + open + "b\"\\n\\t,\"" + open +
                  "c\"\\mc\\?ns");
    EXPECT_EQ(run_->Int("ResultInt[0]"), c.held) << c.set;
  }
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

TEST_F(MessageCommandsTest, ButtonLockCheckAndScriptedClick) {
  for (const char* name : {"btn", "sbtn"}) {
    SCOPED_TRACE(name);
    TButtonLib& b = Button(name).Lib();
    b.SetGlyphs(&glyphs_);
    std::vector<std::pair<int, int>> hits;
    b.OnHitTest = [&](int x, int y) {
      hits.emplace_back(x, y);
      return true;
    };
    b.Show();
    b.SetPosition(100, 50, 0, 100, 100, 0, 0);
    b.SetClickPoint(7, 3);

    On(name, "\\bc\\?bc");
    EXPECT_EQ(run_->Int("ResultInt[0]"), 4);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], std::make_pair(107, 53));

    On(name, "\\ck,1\\?ck");
    EXPECT_EQ(run_->Int("ResultInt[0]"), 1);
    On(name, "\\lk,1\\?lk");
    EXPECT_EQ(run_->Int("ResultInt[0]"), 1);
    b.Update(0xFFFFFF, 10);  // the delay counts down
    On(name, "\\bc\\?bc");   // a locked button takes no click
    EXPECT_EQ(run_->Int("ResultInt[0]"), 3);
    On(name, "\\lk,0\\ck,0\\?ck");
    EXPECT_EQ(run_->Int("ResultInt[0]"), 0);
    EXPECT_FALSE(b.Locked());

    // The message commands reach the button's own window.
    On(name, "\\t,\"OK\"");
    EXPECT_EQ(b.Text(), "OK");
  }
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

std::string Undefined(const char* object, const char* kind, const char* statement) {
  char line[256];
  std::snprintf(line, sizeof line, interp_msg::kFmtUndefinedCommand, object, kind, statement);
  return line;
}

TEST_F(MessageCommandsTest, FailuresGiveTheirMessages) {
  const struct {
    std::string objects, statement, want;
  } cases[] = {
      {"win", "\\o,btn", std::string(message_msg::kBadValue) + "btn"},
      // Button commands belong to the buttons alone.
      {"win", "\\lk,1", Undefined("0_win,0", "msg", "\\lk,1")},
      {"btn", "\\zzzzz,1", Undefined("0_btn,0", "btn", "\\zzzzz,1")},
      {"sbtn", "\\nope", Undefined("0_sbtn,0", "sbtn", "\\nope")},
  };
  for (const auto& c : cases) {
    const std::string text = Window().Lib().Text();
    On(c.objects, c.statement);
    ASSERT_FALSE(Errors().empty()) << c.statement;
    EXPECT_EQ(Errors().back(), c.want);
    EXPECT_EQ(Window().Lib().Text(), text);
  }
}

}  // namespace
}  // namespace vnrun
