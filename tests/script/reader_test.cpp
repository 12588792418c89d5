#include "script/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/stream.h"
#include "script/calculator.h"
#include "script/line_rewrite_hooks.h"
#include "script/script_messages.h"
#include "script_test_util.h"
#include "support/pack_builder.h"

namespace vnrun {
namespace {

using test::ErrorTexts;
namespace msg = script_msg;

std::string LoadMsg(const std::string& text) { return std::string(msg::kScriptLoadPrefix) + text; }

// Scripts are read from a pack, as the game reads them.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetErrorLogState();
    ResetGameFileState();
  }
  void TearDown() override {
    ResetGameFileState();
    ResetErrorLogState();
    SetScriptRegExp(nullptr);
    SetScriptLineReplacer(nullptr);
  }

  void Pack(const std::vector<test::TPackFile>& files) {
    ASSERT_FALSE(test::BuildPack(folder_.Path() + "/GameData", "data0.pack", files).empty());
    ASSERT_TRUE(OpenPackSet(folder_.Path() + "/GameData/"));
  }

  // Every statement up to the end of the file.
  std::vector<std::string> Drain(TRukReader& r, int limit = 100) {
    std::vector<std::string> out;
    while (!r.AtEnd() && limit-- > 0) out.push_back(r.NextStatement());
    return out;
  }

  test::TTempFolder folder_;
};

const char kStart[] =
    "@@top\r\n"
    "\\a,1\\b,2 // comment\r\n"
    "\\c,\"x//\ty\"\t\r\n"
    "/* block\r\n"
    "still */\\d\r\n"
    "\\e,{x\\y}\\f\r\n"
    "@@!quiet\r\n"
    "plain\r\n"
    "@@Second\r\n"
    "\\g\r\n"
    "hello\r\n";

TEST_F(ReaderTest, CommentsLabelsAndStatements) {
  Pack({{"start.s", kStart}});
  TRukReader r;
  std::vector<std::pair<std::string, int>> visits;
  r.SetLineVisit([&](const std::string& key, int offset) { visits.emplace_back(key, offset); });
  r.SetTextLinePrefix("\\msg,");
  ASSERT_TRUE(r.Load("START.S", false));
  EXPECT_EQ(r.GetFileName(), "START.S");
  ASSERT_TRUE(r.Jump("@@TOP", 0, 0));

  std::vector<std::string> want = {
      "@@top",    "\\a,1",      "\\b,2",       "\\c,\"x//y\"", "",
      "\\d",      "\\e,{x\\y}", "\\f",         "@@!quiet",     "plain",  // untraced: no prefix
      "@@Second", "\\g",        "\\msg,hello",
  };
  EXPECT_EQ(Drain(r), want);
  EXPECT_EQ(r.NextStatement(), "");

  EXPECT_EQ(r.LineCount(), 11u);
  EXPECT_EQ(r.Line(3), "");  // a line inside a block comment stays, empty
  EXPECT_EQ(r.GetLabelLineInFile("@@second"), 8);
  EXPECT_EQ(r.GetLabelFile("@@second"), "start.s");
  EXPECT_EQ(r.GetLabelLineInFile("@@none"), -1);
  EXPECT_TRUE(r.Label(static_cast<size_t>(r.FindLabel("@@!quiet"))).Untraced);

  // Lines under "@@!quiet" are not reported.
  std::vector<std::pair<std::string, int>> wantVisits;
  // A label line is entered under the label before it.
  for (int i = 0; i <= 6; ++i) wantVisits.emplace_back("start.s@@top", i);
  wantVisits.emplace_back("start.s@@second", 1);
  wantVisits.emplace_back("start.s@@second", 2);
  EXPECT_EQ(visits, wantVisits);

  // Position text of "\g": line 8 of the file, one line into the label.
  ASSERT_TRUE(r.Jump("@@second", 1, 0));
  EXPECT_EQ(r.NextStatement(), "\\g");
  EXPECT_EQ(r.GetPositionText(), "start.s @@second(10\x8d\x73,2\x8c\x85)");
  EXPECT_EQ(r.GetLineInLabel(), 1);
  EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(ReaderTest, JumpToMissingLabelKeepsPosition) {
  Pack({{"start.s", kStart}});
  TRukReader r;
  ASSERT_TRUE(r.JumpFile("start.s", "@@second"));
  EXPECT_EQ(r.NextStatement(), "@@Second");
  EXPECT_FALSE(r.Jump("@@nowhere", 0, 0));
  EXPECT_FALSE(r.JumpFile("self", "@@nowhere"));
  EXPECT_EQ(r.GetLabelName(), "@@second");
  EXPECT_EQ(r.NextStatement(), "\\g");
  EXPECT_FALSE(r.Load("missing.s", true));
  EXPECT_TRUE(ErrorTexts().empty()) << "an unresolved name is a silent failure";
}

TEST_F(ReaderTest, LoadWithoutJumpFinishesTheLineEntered) {
  Pack({{"start.s", kStart}, {"tiny.s", "@@t\r\n"}});
  TRukReader r;
  ASSERT_TRUE(r.JumpFile("start.s", "@@top"));
  r.NextStatement();
  EXPECT_EQ(r.NextStatement(), "\\a,1");
  ASSERT_TRUE(r.Load("tiny.s", true));
  EXPECT_EQ(r.NextStatement(), "\\b,2");
  EXPECT_EQ(r.NextStatement(), "");
}

TEST_F(ReaderTest, IncludesRelativeAndOnce) {
  Pack({
      {"scr\\main.s", "@@main\r\n@@@inc.s\r\n\\after\r\n  @@@!inc.s  \r\n@@@scr\\inc.s\r\n\\end\r\n"},
      {"scr\\inc.s", "@@inc\r\n\\inside /* open\r\nclosed */\r\n"},
  });
  TRukReader r;
  ASSERT_TRUE(r.JumpFile("scr\\main.s", "@@main"));
  EXPECT_EQ(Drain(r),
            (std::vector<std::string>{"@@main", "@@inc", "\\inside", "", "\\after", "@@inc", "\\inside", "", "\\end"}));
  // The first of two labels of one name is found.
  EXPECT_EQ(r.FindLabel("@@inc"), 1);
  EXPECT_EQ(r.GetLabelFile("@@inc"), "scr\\inc.s");
  EXPECT_EQ(r.GetLabelLineInFile("@@inc"), 0);
  EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(ReaderTest, FailedLoadsKeepThePreviousFile) {
  Pack({
      {"start.s", kStart},
      {"self.s", "@@s\r\n@@@self.s\r\n"},
      {"a.s", "@@a\r\n@@@b.s\r\n"},
      {"b.s", "@@b\r\n@@@a.s\r\n"},
      {"hole.s", "@@h\r\n@@@gone.s\r\n"},
  });
  const struct {
    const char* name;
    std::vector<std::string> want;
  } cases[] = {
      {"self.s", {LoadMsg(std::string(msg::kSelfInclude) + "self.s"), LoadMsg(msg::kFileReadFailed)}},
      {"a.s", {LoadMsg(msg::kIncludeLoop)}},
      {"hole.s", {LoadMsg(std::string(msg::kFileNotFound) + "gone.s"), LoadMsg(msg::kFileReadFailed)}},
  };
  TRukReader r;
  ASSERT_TRUE(r.JumpFile("start.s", "@@second"));
  for (const auto& c : cases) {
    ResetErrorLogState();
    EXPECT_FALSE(r.Load(c.name, true)) << c.name;
    EXPECT_EQ(ErrorTexts(), c.want) << c.name;
    EXPECT_EQ(r.GetFileName(), "start.s");
    EXPECT_EQ(r.FindLabel("@@h"), -1);
    EXPECT_EQ(r.GetLabelName(), "@@second");
  }
  EXPECT_EQ(r.NextStatement(), "@@Second");
}

// Stands in for the regular-expression library: patterns are plain texts.
struct TFakeRegExp : TScriptRegExp {
  std::vector<std::string> seen;
  bool Match(std::string_view p, std::string_view t) override {
    seen.emplace_back(t);
    return t.find(p) != std::string_view::npos;
  }
  std::string Subst(std::string_view p, std::string_view t) override {
    std::string s(t);
    size_t at = s.find(p);
    if (at != std::string::npos) s.replace(at, p.size(), "S");
    return s;
  }
  std::vector<std::string> Split(std::string_view p, std::string_view t, int limit) override {
    std::vector<std::string> out;
    size_t from = 0;
    while (static_cast<int>(out.size()) + 1 < limit) {
      size_t at = t.find(p, from);
      if (at == std::string_view::npos) break;
      out.emplace_back(t.substr(from, at - from));
      from = at + p.size();
    }
    out.emplace_back(t.substr(from));
    return out;
  }
  std::string Trans(std::string_view, std::string_view t) override {
    std::string s(t);
    for (char& c : s) c = (c == 'q') ? 'Q' : c;
    return s;
  }
};

TEST_F(ReaderTest, LinesAreRewrittenAsTheyAreEntered) {
  Pack({{"r.s", "@@r\r\nHello hello\r\n\r\n\\keep,q;x\r\n"}});
  auto re = std::make_shared<TFakeRegExp>();
  SetScriptRegExp(re);
  SetScriptLineReplacer([](std::string_view line) { return std::string(line) + "!"; });
  TRukReader r;
  r.AddReplace("HELLO", "bye", 0);
  r.AddReplace("he", "XX", 0);       // shorter patterns apply after longer ones
  r.AddReplace("hello", "ciao", 0);  // replaces the entry of the same pattern
  ASSERT_EQ(r.ReplaceTable().Entries().size(), 2u);
  r.SetEmptyLineText("\\blank");
  ASSERT_TRUE(r.JumpFile("r.s", "@@r"));
  r.NextStatement();                           // the label line
  EXPECT_EQ(r.NextStatement(), "ciao ciao!");  // the line replacer runs first
  r.SetReplaceEnabled(false);
  EXPECT_EQ(r.NextStatement(), "\\blank");
  EXPECT_EQ(r.NextStatement(), "\\keep,q;x");
  r.SetReplaceEnabled(true);

  // The pattern kinds see the line with a line break that is removed again.
  r.ClearReplace();
  r.AddReplace("keep", "[m]", 1);
  r.AddReplace("q", "", 4);
  r.AddReplace(";", "\\", 3);
  ASSERT_TRUE(r.Jump("@@r", 3, 0));
  EXPECT_EQ(re->seen.back(), "\\keep,q;x!\r\n");
  EXPECT_EQ(r.GetLineText(), "\\[m]\\keep,Q\\x!");
  EXPECT_EQ(r.NextStatement(), "\\[m]");
  EXPECT_EQ(r.NextStatement(), "\\keep,Q");
  EXPECT_EQ(r.NextStatement(), "\\x!");
}

// A short pattern replaced by a long text on a long line would grow the line
// past what a script text holds: that entry leaves the line as it was and
// says so once, however many lines it meets; the other entries still apply.
TEST_F(ReaderTest, AnEntryThatWouldGrowALineTooLongLeavesItAsItWas) {
  const std::string wide(64, 'a');
  Pack({{"r.s", "@@r\r\n" + wide + "\r\nx;y;z\r\n"}});
  SetScriptRegExp(std::make_shared<TFakeRegExp>());
  TRukReader r;
  const std::string huge(kMaxStringValueBytes / 32, 'b');
  r.AddReplace("a", huge, 0);  // 64 times a 32nd of the limit
  testing::internal::CaptureStderr();
  ASSERT_TRUE(r.JumpFile("r.s", "@@r"));
  r.NextStatement();
  EXPECT_EQ(r.NextStatement(), wide);
  ASSERT_TRUE(r.Jump("@@r", 1, 0));
  EXPECT_EQ(r.GetLineText(), wide);
  r.AddReplace("aaaa", "c", 0);  // longer: applies first, and the line fits
  ASSERT_TRUE(r.Jump("@@r", 1, 0));
  EXPECT_EQ(r.GetLineText(), std::string(16, 'c'));
  // Three pieces after a 32nd each fit; after a third each they would not.
  r.AddReplace(";", huge, 3);
  ASSERT_TRUE(r.Jump("@@r", 2, 0));
  EXPECT_EQ(r.GetLineText(), huge + "x" + huge + "y" + huge + "z");
  r.AddReplace(";", std::string(kMaxStringValueBytes / 3, 'b'), 3);
  ASSERT_TRUE(r.Jump("@@r", 2, 0));
  EXPECT_EQ(r.GetLineText(), "x;y;z");
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 2) << told;
  EXPECT_NE(told.find("replace entry a (kind 0)"), std::string::npos) << told;
  EXPECT_NE(told.find("replace entry ; (kind 3)"), std::string::npos) << told;
  EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(ReaderTest, SavedRecordRestoresThePosition) {
  Pack({{"start.s", kStart}});
  TRukReader r;
  ASSERT_TRUE(r.JumpFile("start.s", "@@top"));
  r.AddReplace("zz", "y", 0);
  r.SetTextLinePrefix("\\p,");
  for (int i = 0; i < 3; ++i) r.NextStatement();  // up to "\b,2"
  TMemoryStream s;
  ASSERT_TRUE(r.SaveToStream(s));
  const std::vector<uint8_t> bytes = s.Data();
  ASSERT_GE(bytes.size(), 521u + 2);
  EXPECT_EQ(bytes[0], 7);  // "start.s"
  EXPECT_EQ(std::string(bytes.begin() + 129, bytes.begin() + 134), "@@top");
  EXPECT_EQ(LoadU32LE(&bytes[256]), 1u);  // line offset in the label
  EXPECT_EQ(LoadU32LE(&bytes[260]), 9u);  // column after "\a,1\b,2 "
  EXPECT_EQ(bytes[264], 1);

  TRukReader back;
  s.SetPosition(0);
  ASSERT_TRUE(back.LoadFromStream(s));
  EXPECT_EQ(back.TextLinePrefix(), "\\p,");
  ASSERT_EQ(back.ReplaceTable().Entries().size(), 1u);
  EXPECT_EQ(back.NextStatement(), "\\c,\"x//y\"");
  TMemoryStream again;
  ASSERT_TRUE(back.SaveToStream(again));

  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    TMemoryStream part(bytes.data(), cut);
    TRukReader t;
    EXPECT_FALSE(t.LoadFromStream(part)) << "cut at " << cut;
  }
  std::vector<uint8_t> bad = bytes;
  bad[128] = 200;  // a label name longer than its field
  TMemoryStream badStream(std::move(bad));
  TRukReader t;
  EXPECT_FALSE(t.LoadFromStream(badStream));
}

TEST(StatementCutTest, BackslashesOutsideBracesAndQuotes) {
  const struct {
    const char* line;
    size_t column;
    size_t end;
  } cases[] = {
      {"\\a,1\\b,2", 0, 4},      {"\\a,1\\b,2", 4, 8},    {"\\a,{x\\y}\\b", 0, 8},
      {"\\a,\"x\\y\"\\b", 0, 8}, {"\\a,\x83\\\\b", 0, 5},  // a trail byte 0x5C is no separator
      {"text\\a", 0, 6},
  };
  for (const auto& c : cases) EXPECT_EQ(CutStatement(c.line, c.column), c.end) << c.line << " @" << c.column;
}

}  // namespace
}  // namespace vnrun
