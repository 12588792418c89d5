#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/sjis_utf8.h"
#include "objects/libraries/bregexp.h"
#include "script/calculator.h"
#include "script/replace_table.h"

namespace vnrun {
namespace {

// Tests are written in UTF-8; the library sees Shift-JIS.
std::string S(const std::string& utf8) { return UTF8ToSJIS(utf8); }
std::vector<std::string> SJ(const std::vector<std::string>& utf8) {
  std::vector<std::string> out;
  for (const auto& u : utf8) out.push_back(S(u));
  return out;
}

// The library alone: bound here by hand (the program binds it at start-up,
// which the game scenarios cover).
class RegExpTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadBregExpDLL("DLL\\BREGEXP.dll"); }
  void TearDown() override { FreeBregExpDLL(); }
  TBRegExp& Re() { return *GBRegExp(); }
};

TEST_F(RegExpTest, MatchTable) {
  struct Case {
    const char* pattern;
    const char* text;
    std::vector<std::string> items;  // empty: no match
  } cases[] = {
      {"m/(\\d+)-(\\d+)/", "ab 12-345 x", {"12-345", "12", "345"}},
      {"/b(c)?d/", "abd", {"bd", ""}},  // an unset group is an empty text
      {"m/AbC/i", "xabcx", {"abc"}},
      {"m{a(b)c}", "zabc", {"abc", "b"}},
      {"m#a/b#", "xa/b", {"a/b"}},
      {"m/a\\/b/", "a/b", {"a/b"}},
      {"abc", "xabcx", {"abc"}},  // bare expression
      {"/x/", "", {}},
      {"m/^b/m", "a\nb", {"b"}},
      {"m/a.b/s", "a\nb", {"a\nb"}},
      {"m/a b/x", "ab", {"ab"}},
      // Shift-JIS: a character is one unit, trail bytes 0x5C and 0x7C are
      // neither escapes nor alternations nor delimiters.
      {"m/ソ(.)/", "ソフト", {"ソフ", "フ"}},
      {"m|ポ(.)|", "ポート", {"ポー", "ー"}},
      {"m/表/", "\\", {}},
      {"m/ポ/", "|x", {}},
      {"m/a.c/", "aあc", {"aあc"}},
      {"m/[あ-ん]+/", "カタあいうカナ", {"あいう"}},
      {"m/[^a]/", "aア", {"ア"}},
      {"m/^.{3}$/", "表ソポ", {"表ソポ"}},
      // Caseless folds ASCII letters only: full-width letters keep case.
      {"m/ａ/i", "Ａ", {}},
      {"m/x/i", "表X", {"X"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const bool matched = Re().Match(S(c.pattern), S(c.text));
    EXPECT_EQ(matched, !c.items.empty());
    if (!matched) continue;
    ASSERT_EQ(Re().Count(), static_cast<int>(c.items.size()));
    for (int i = 0; i < Re().Count(); ++i) EXPECT_EQ(Re().Item(i), S(c.items[static_cast<size_t>(i)]));
    EXPECT_EQ(MatchList(S(c.pattern), S(c.text)), SJ(c.items));
  }
}

TEST_F(RegExpTest, PositionsAreOriginalBytes) {
  const std::string text = S("カタあいうカナ");
  ASSERT_TRUE(Re().Match(S("m/(あ)(い)う/"), text));
  EXPECT_EQ(Re().ItemSpan(0).Begin, 4);
  EXPECT_EQ(Re().ItemSpan(0).End, 10);
  EXPECT_EQ(Re().ItemSpan(2).Begin, 6);
  // Half-width kana are one byte, a lone lead byte at the end is one too.
  ASSERT_TRUE(Re().Match("m/b(.)$/",
                         "\xB1\x82\xA0"
                         "b\x82"));
  EXPECT_EQ(Re().ItemSpan(0).Begin, 3);
  EXPECT_EQ(Re().Item(1), "\x82");
  ASSERT_TRUE(Re().Match("m/(x)|(y)/", "ay"));
  EXPECT_FALSE(Re().ItemSpan(1).IsSet());
  EXPECT_EQ(Re().ItemSpan(2).Begin, 1);
}

TEST_F(RegExpTest, LongShiftJISTexts) {
  // Long enough that positions are found from the boundaries noted while
  // recoding, forwards and backwards.
  std::string text, expected;
  for (int i = 0; i < 60; ++i) {
    text += S("あいう表x") + (i % 7 == 0 ? "\xB1" : "");
    expected += S("あいう") + "[x]" + (i % 7 == 0 ? "\xB1" : "");
  }
  EXPECT_EQ(SubstText(S("s/表(x)/[$1]/g"), text), expected);
  ASSERT_TRUE(Re().Match(S("m/(う)(表)x$/"), text));
  const auto at = static_cast<ptrdiff_t>(text.rfind(S("う表x")));
  EXPECT_EQ(Re().ItemSpan(0).Begin, at);
  EXPECT_EQ(Re().ItemSpan(0).End, static_cast<ptrdiff_t>(text.size()));
  EXPECT_EQ(Re().ItemSpan(2).Begin, at + 2);
  EXPECT_EQ(Re().ItemSpan(1).Begin, at);
  ASSERT_TRUE(Re().Match(S("m/^(.*?)い.*(x)$/s"), text));
  EXPECT_EQ(Re().Item(1), S("あ"));
  EXPECT_EQ(Re().ItemSpan(2).Begin, static_cast<ptrdiff_t>(text.size() - 1));
  EXPECT_EQ(SplitList(S("/表/"), text, 0).size(), 61u);
}

TEST_F(RegExpTest, SubstTable) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* result;  // nullptr: no substitution, text unchanged
  } cases[] = {
      {"s/(\\w+)@(\\w+)/$2 at \\1/", "me@host", "host at me"},
      {"s/a/b/g", "banana", "bbnbnb"},
      {"s/a/b/", "banana", "bbnana"},
      {"s/x/y/", "abc", nullptr},
      {"s/A/x/gi", "aAa", "xxx"},
      {"s/ */-/g", "ab", "-a-b-"},
      {"s/a*/x/g", "aaa", "xx"},
      {"s/(b)?c/[$1]/", "ac", "a[]"},
      {"s/(a)/${1}1$&/", "a", "a1a"},
      {"s{a}{b}", "a", "b"},
      {"s/b/\\$1\\n/", "b", "$1\n"},
      {"s/表/裏/g", "表と表", "裏と裏"},
      {"s/(.)ソ/$1表/", "アソ", "ア表"},
      {"s/ポ/\\表/", "ポ", "表"},
      {"s/い/-/g", "いaい", "-a-"},
      {"m/a/", "a", nullptr},  // not a substitution
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Re().Subst(S(c.pattern), S(c.text)), c.result != nullptr);
    EXPECT_EQ(SubstText(S(c.pattern), S(c.text)), S(c.result ? c.result : c.text));
  }
}

TEST_F(RegExpTest, TransTable) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* result;
  } cases[] = {
      {"tr/a-z/A-Z/", "abc1", "ABC1"},
      {"y/abc/x/", "abcd", "xxxd"},
      {"tr/a-c//d", "abcd", "d"},
      {"tr/a-zA-Z//cd", "a1b2", "ab"},
      {"tr/a-z//s", "aabbcc", "abc"},
      {"tr/a-z/_/c", "a1b", "a_b"},
      {"tr/あいう/アイウ/", "あいえう", "アイえウ"},
      {"tr/ソ表/xy/", "表ソ\\", "yx\\"},
      {"tr/\\\\|/ポソ/", "\\|a", "ポソa"},
      {"tr/z-a//", "abc", "abc"},  // reversed range: refused
      {"tr/q//", "abc", "abc"},    // nothing found
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(TransText(S(c.pattern), S(c.text)), S(c.result));
  }
}

TEST_F(RegExpTest, SplitTable) {
  struct Case {
    const char* pattern;
    const char* text;
    int limit;
    std::vector<std::string> items;
  } cases[] = {
      {"/,/", "a,b,,c,,", 0, {"a", "b", "", "c"}},
      {"/,/", "a,b,,c,,", -1, {"a", "b", "", "c"}},
      {"/,/", "a,b,c", 2, {"a", "b,c"}},
      {"/,/", "a,b,", 5, {"a", "b", ""}},
      {"/(-)/", "a-b", 0, {"a", "-", "b"}},
      {"//", "abc", 0, {"a", "b", "c"}},
      {"/ */", "hi there", 0, {"h", "i", "t", "h", "e", "r", "e"}},
      {"/,/", "", 0, {}},
      {"m/x/", "abc", 0, {"abc"}},
      {"/、/", "あ、い、う", 0, {"あ", "い", "う"}},
      {"//", "表ソ", 0, {"表", "ソ"}},
      {"/\\\\/", "表\\ソ", 0, {"表", "ソ"}},  // 表's trail byte is no backslash
      {"/\\|/", "ポ|a", 0, {"ポ", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(SplitList(S(c.pattern), S(c.text), c.limit), SJ(c.items));
  }
}

TEST_F(RegExpTest, HolderResultsAndErrors) {
  // Before any success there are no strings, whatever the raise flag says.
  EXPECT_THROW(Re().Item(0), EBRegExpError);
  EXPECT_EQ(Re().Count(), 0);
  Re().RaiseErrors = true;
  EXPECT_THROW(Re().Count(), EBRegExpError);
  Re().RaiseErrors = false;

  ASSERT_TRUE(Re().Match("m/(a)(b)/", "xab"));
  EXPECT_EQ(Re().Count(), 3);
  EXPECT_THROW(Re().Item(3), EBRegExpError);
  EXPECT_THROW(Re().Item(-1), EBRegExpError);

  // The same pattern text keeps its compiled form; a longer one is new.
  const TPerlRegExp* first = Re().Compiled();
  ASSERT_TRUE(Re().Match("m/(a)(b)/", "ab"));
  EXPECT_EQ(Re().Compiled(), first);
  ASSERT_TRUE(Re().Match("m/(a)(b)c/", "abc"));
  EXPECT_NE(Re().Compiled(), first);

  // A failed operation leaves no results behind.
  EXPECT_FALSE(Re().Match("m/q/", "abc"));
  EXPECT_EQ(Re().Count(), 0);

  // A pattern error is no match (the reason goes to standard error), or an
  // exception when asked for.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Re().Match("m/(/", "("));
  EXPECT_FALSE(Re().Match("m/(/", "("));
  const std::string note = testing::internal::GetCapturedStderr();
  EXPECT_NE(note.find("m/(/"), std::string::npos);
  EXPECT_EQ(note.find("m/(/"), note.rfind("m/(/"));  // once per pattern
  Re().RaiseErrors = true;
  EXPECT_THROW(Re().Match("m/[/", "x"), EBRegExpError);
  Re().RaiseErrors = false;

  ASSERT_TRUE(Re().Subst("s/a/b/", "a"));
  EXPECT_EQ(Re().ResultText(), "b");
  ASSERT_TRUE(Re().Split("/,/", "a,b", 0));
  EXPECT_EQ(Re().Count(), 2);
  EXPECT_EQ(Re().Item(1), "b");
}

TEST_F(RegExpTest, RunawayBacktrackingEndsAsNoMatch) {
  const std::string text = std::string(40, 'a') + "!";
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Re().Match("m/^(a|aa)+$/", text));
  std::string kana;
  for (int i = 0; i < 40; ++i) kana += S("あ");
  EXPECT_FALSE(Re().Match(S("m/^(あ|ああ)+$/"), kana + "!"));
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  testing::internal::GetCapturedStderr();
  EXPECT_LT(seconds, 60.0);  // a guard against a hang, not a speed goal
}

TEST_F(RegExpTest, ResultsStopAtTheLongestScriptText) {
  // s/a/<1 KiB>/g over n letters makes n KiB; 16 Ki letters make exactly
  // the longest text a script holds.
  const std::string grow = "s/a/" + std::string(1024, 'b') + "/g";
  const size_t fits = kMaxStringValueBytes / 1024;
  struct Case {
    std::string pattern;
    std::string text;
    bool done;
  } cases[] = {
      {grow, std::string(fits, 'a'), true},
      {grow, std::string(fits + 1, 'a'), false},
      // The unmatched tail is what passes the limit.
      {"s/^a/bb/", std::string(kMaxStringValueBytes, 'a'), false},
      {"s/^a//", std::string(kMaxStringValueBytes + 1, 'a'), true},
      // A transliteration into two-byte characters can double a text.
      {S("tr/a/あ/"), std::string(fits * 512, 'a'), true},
      {S("tr/a/あ/"), std::string(fits * 512 + 1, 'a'), false},
  };
  const size_t logged = ScriptErrorCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern.substr(0, 12) + " over " + std::to_string(c.text.size()));
    testing::internal::CaptureStderr();
    const std::string out = c.pattern[0] == 's' ? SubstText(c.pattern, c.text) : TransText(c.pattern, c.text);
    const std::string note = testing::internal::GetCapturedStderr();
    if (c.done) {
      EXPECT_EQ(out.size(), kMaxStringValueBytes);
      EXPECT_EQ(note, "");
    } else {
      // As a failed substitution: the text unchanged, one line said.
      EXPECT_EQ(out, c.text);
      EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), 1) << note;
      EXPECT_NE(note.find("would pass"), std::string::npos);
    }
  }
  EXPECT_EQ(ScriptErrorCount(), logged);

  // Applied to its own result again and again, a growing substitution stops
  // at the limit with the last text that fitted.
  std::string text = "a";
  testing::internal::CaptureStderr();
  for (int i = 0; i < 10; ++i) text = SubstText("s/a/aaaaaaaa/g", text);
  const std::string note = testing::internal::GetCapturedStderr();
  EXPECT_EQ(text.size(), kMaxStringValueBytes);  // 8 to the 8th
  EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), 1) << note;
}

TEST_F(RegExpTest, ReaderReplaceKinds) {
  TReplaceTable table;
  table.Add(S("m/^「/"), S("\\name,"), 1);
  table.Add("s/(\\d+)G/$1 gold/g", "", 2);
  table.Add(S("tr/ソ/表/"), "", 4);
  EXPECT_EQ(table.Apply(S("「ソ」")), S("\\name,「表」"));
  EXPECT_EQ(table.Apply("pay 5G now"), "pay 5 gold now");
  // A pattern anchored at the line's end sees the line break the pass adds.
  TReplaceTable tail;
  tail.Add("s/x\\r\\n/y\\r\\n/", "", 2);
  EXPECT_EQ(tail.Apply("axbx"), "axby");

  TReplaceTable split;
  split.Add(S("/、/"), "*", 3);
  EXPECT_EQ(split.Apply(S("あ、い")), S("*あ*い"));
}

}  // namespace
}  // namespace vnrun
