#include "script/calculator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "script/builtin_variables.h"
#include "script/script_messages.h"
#include "script_test_util.h"

namespace vnrun {
namespace {

using test::ErrorTexts;
namespace msg = script_msg;

class CalculatorTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetErrorLogState(); }
  void TearDown() override { ResetErrorLogState(); }

  TReturnValue Eval(const std::string& text, int level = 0) { return calc_.Calculate(text, level); }
  int32_t Int(const std::string& text, int level = 0) {
    TReturnValue v = Eval(text, level);
    EXPECT_EQ(v.Kind, TValueKind::Integer) << text;
    return v.Int;
  }
  void DeclareInt(const std::string& name, int32_t value, TScope scope = TScope::Game, int level = 0) {
    ASSERT_TRUE(calc_.Declare(name, "", false, 7, scope, TValueKind::Integer, level)) << name;
    if (name.find('[') == std::string::npos) {
      ASSERT_TRUE(calc_.SetVariableInt(name, level, value));
    }
  }
  void DeclareStr(const std::string& name, const std::string& value) {
    ASSERT_TRUE(calc_.Declare(name, "", false, 7, TScope::Game, TValueKind::String, 0));
    ASSERT_TRUE(calc_.SetVariable(name, 0, TReturnValue::String(value)));
  }

  TRukCalculation calc_;
};

TEST_F(CalculatorTest, IntegerOperatorsAndPrecedence) {
  const struct {
    const char* text;
    int32_t want;
  } cases[] = {
      {"1+2*3", 7},
      {"(1+2)*3", 9},
      {"10-4-3", 3},
      {"7/0", 0},
      {"7%0", 0},
      {"-7/2", -3},
      {"-7%2", -1},
      {"100/7%4", 2},
      {"1+2<<1", 6},
      {"1<<2+1", 8},
      {"1<<33", 2},
      {"1<<-1", INT32_MIN},
      {"-1>>28", 15},
      {"6&3", 2},
      {"6|3", 7},
      {"6^3", 5},
      {"2|4&6", 6},
      {"1+1==2", 1},
      {"3<2", 0},
      {"2<=2", 1},
      {"5>=6", 0},
      {"4!=4", 0},
      {"1==1&&2==2", 1},
      {"1&&2", 0},
      {"1||2", 1},
      {"2||3", 0},
      {"$10", 16},
      {"$FFFFFFFF", -1},
      {"4294967297", 1},
      {"-$10+1", -15},
      {" 1 + 2 ", 3},
      {"", 0},
      {"2147483647+1", INT32_MIN},
      {"-2147483648-1", INT32_MAX},
      {"65536*65536", 0},
      {"-2147483648/-1", INT32_MIN},
      {"-2147483648%-1", 0},
      {"1+(2+(3+(4+(5+(6+(7+(8+(9+(10+1)))))))))", 56},
  };
  for (const auto& c : cases) EXPECT_EQ(Int(c.text), c.want) << c.text;
  EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(CalculatorTest, TextResultsJoinAndCompareIgnoringCase) {
  TReturnValue v = Eval("\"ab\"+\"cd\"");
  EXPECT_EQ(v.Kind, TValueKind::String);
  EXPECT_EQ(v.Str, "abcd");

  // The left operand decides the kind; an integer reads as its decimal text.
  v = Eval("3+\"4\"");
  EXPECT_EQ(v.Kind, TValueKind::Integer);
  EXPECT_EQ(v.Int, 7);
  EXPECT_EQ(v.Str, "7");
  v = Eval("\"4\"+3");
  EXPECT_EQ(v.Kind, TValueKind::String);
  EXPECT_EQ(v.Str, "43");
  v = Eval("\"a\"&$10");
  EXPECT_EQ(v.Str, "a16");

  EXPECT_EQ(Int("\"AbC\"==\"abc\""), 1);
  // ア (83 41) and ヂ (83 61): a second byte is no letter.
  EXPECT_EQ(Int("\"\x83\x41\"==\"\x83\x61\""), 0);
  EXPECT_EQ(Int("\"b\">\"A\""), 1);
  EXPECT_EQ(Int("\"10\"<\"9\""), 1);  // texts compare as texts
  EXPECT_EQ(Int("10<\"9\""), 0);      // integers as integers
  EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(CalculatorTest, VariablesReadWriteAndAssign) {
  DeclareInt("x", 0);
  DeclareStr("s", "abc");
  EXPECT_EQ(Int("x=5"), 1);
  EXPECT_TRUE(calc_.AssignmentDone());
  EXPECT_EQ(Int("x*2"), 10);
  EXPECT_EQ(Int("-x"), -5);
  EXPECT_EQ(Int("^x"), ~5);
  EXPECT_EQ(Eval("-s").Str, "abc");  // signs act on integers only
  EXPECT_EQ(Int("x+1"), 6);
  EXPECT_FALSE(calc_.AssignmentDone());

  // Writing a text into an integer stores its integer reading.
  Int("x=\"12\"");
  EXPECT_EQ(Int("x"), 12);
  Int("x=s");
  EXPECT_EQ(Int("x"), 0);
  // And an integer into a text stores its decimal reading.
  Int("s=$20");
  EXPECT_EQ(Eval("s").Str, "32");
  Int("s=s&\"!\"");
  EXPECT_EQ(Eval("s").Str, "32!");
  EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(CalculatorTest, ChainedAssignmentIsMalformed) {
  DeclareInt("a", 0);
  DeclareInt("b", 3);
  EXPECT_TRUE(Eval("a=b=1").IsError());
  EXPECT_EQ(Int("a"), 3);  // the first assignment already took place
  EXPECT_EQ(ErrorTexts(), std::vector<std::string>{msg::kBadExpression});
}

TEST_F(CalculatorTest, PostfixIncrementHappensBeforeReading) {
  DeclareInt("x", 1);
  DeclareInt("y", 0);
  EXPECT_EQ(Int("y=x++"), 1);
  EXPECT_EQ(Int("x"), 2);
  EXPECT_EQ(Int("y"), 2);
  // Evaluating the same text again repeats the increment.
  Int("y=x++");
  EXPECT_EQ(Int("y"), 3);
  EXPECT_EQ(Int("x--+10"), 12);
  EXPECT_EQ(Int("(x++)*2"), 6);
  EXPECT_EQ(Int("x"), 3);
  EXPECT_TRUE(ErrorTexts().empty());

  EXPECT_TRUE(Eval("q++").IsError());
  EXPECT_EQ(ErrorTexts().front(), std::string(msg::kUndefinedVariable) + "q");
}

// A text evaluated again and again keeps following the variables it names
// while they are declared, deleted, shadowed and locked between runs.
TEST_F(CalculatorTest, ARepeatedTextFollowsItsVariables) {
  DeclareInt("x", 0);
  DeclareInt("y", 5);
  EXPECT_EQ(Int("x=y+1"), 1);
  EXPECT_EQ(Int("x"), 6);
  ASSERT_TRUE(calc_.SetVariableInt("y", 0, 10));
  EXPECT_EQ(Int("x=y+1"), 1);
  EXPECT_EQ(Int("x"), 11);

  // A local of the same name at the running level takes the assignment.
  ASSERT_TRUE(calc_.Store(TScope::Local).Declare("x", "", false, 7, TValueKind::Integer, 1, {1, 1, 1, 1}));
  ASSERT_TRUE(calc_.SetVariableInt("y", 0, 20));
  EXPECT_EQ(Int("x=y+1", 1), 1);
  EXPECT_EQ(Int("x=y+1", 0), 1);
  ASSERT_TRUE(calc_.SetVariableInt("y", 0, 30));
  EXPECT_EQ(Int("x=y+1", 0), 1);
  EXPECT_EQ(Int("x", 1), 21);
  EXPECT_EQ(Int("x", 0), 31);
  EXPECT_TRUE(ErrorTexts().empty());

  // Deleted, then declared again as a text.
  ASSERT_TRUE(calc_.Delete("y", 0));
  EXPECT_TRUE(Eval("x=y+1").IsError());
  EXPECT_EQ(ErrorTexts().front(), std::string(msg::kUndefinedVariable) + "y");
  ResetErrorLogState();
  DeclareStr("y", "7");
  EXPECT_EQ(Int("x=y+1"), 1);
  EXPECT_EQ(Int("x"), 8);  // the integer part of the joined text
  EXPECT_EQ(Eval("y+1").Str, "71");

  // A variable that may be read but not written.
  ASSERT_TRUE(calc_.Declare("z", "", false, varlock::kRead, TScope::Game, TValueKind::Integer, 0));
  EXPECT_EQ(Int("z+1"), 1);
  EXPECT_TRUE(Eval("z=x").IsError());
  EXPECT_EQ(ErrorTexts().front(), std::string(msg::kWriteLocked) + "z");
  ResetErrorLogState();
  EXPECT_EQ(Int("z++"), 0);  // the refused increment is reported; the reading goes on
  EXPECT_EQ(ErrorTexts(), std::vector<std::string>{std::string(msg::kWriteLocked) + "z"});

  // A read of an operand waits for the assignment made before it is taken.
  DeclareInt("a", 1);
  DeclareInt("b", 0);
  EXPECT_EQ(Int("b=a+(a=5)*0"), 1);
  EXPECT_EQ(Int("b"), 5);
}

TEST_F(CalculatorTest, SubscriptsAddressRowMajorAndCheckRange) {
  ASSERT_TRUE(calc_.Declare("a[3,4]", "", false, 7, TScope::Game, TValueKind::Integer, 0));
  EXPECT_EQ(Int("a[1,2]=9"), 1);
  TReturnValue v;
  TValue& game = calc_.Store(TScope::Game);
  ASSERT_TRUE(game.GetValue(game.IndexOf("a", 0), {6, 0, 0, 0}, false, v));
  EXPECT_EQ(v.Int, 9);
  EXPECT_EQ(Int("a[1+0,1*2]"), 9);
  EXPECT_EQ(Int("a[6]"), 9);  // one subscript indexes the elements in order
  EXPECT_TRUE(ErrorTexts().empty());

  // 2^30 * 4 would wrap to 0 in 32 bits; the position must stay out of range.
  EXPECT_EQ(Int("a[1073741824,1]"), 0);
  EXPECT_TRUE(Eval("a[12]=1").IsError());
  EXPECT_EQ(Int("a[-1]"), 0);
  // An increment outside the array reads 0 and still tries to write it back.
  EXPECT_EQ(Int("a[12]++"), 0);
  std::vector<std::string> want = {
      std::string(msg::kReadOutOfRange) + "a",
      std::string(msg::kWriteOutOfRange) + "a",
      msg::kBadExpression,
      std::string(msg::kReadOutOfRange) + "a",
      std::string(msg::kReadOutOfRange) + "a",
      std::string(msg::kWriteOutOfRange) + "a",
      std::string(msg::kReadOutOfRange) + "a",
  };
  EXPECT_EQ(ErrorTexts(), want);
}

TEST_F(CalculatorTest, OversizedArrayIsRefused) {
  EXPECT_FALSE(calc_.Declare("big[4097,4097]", "", false, 7, TScope::Game, TValueKind::Integer, 0));
  EXPECT_FALSE(calc_.Declare("big[65536,65536,65536,65536]", "", false, 7, TScope::Game, TValueKind::String, 0));
  EXPECT_EQ(calc_.FindScope("big", 0), TScope::None);
  EXPECT_EQ(ErrorTexts().size(), 2u);
  EXPECT_EQ(ErrorTexts()[0], std::string(msg::kArrayTooLarge) + "big");
}

TEST_F(CalculatorTest, ScopesAndLevels) {
  // The same name in all three stores (declared directly: the calculator
  // refuses a name that is already visible).
  const TSubscripts one{1, 1, 1, 1};
  for (TScope scope : {TScope::System, TScope::Game, TScope::Local}) {
    int level = scope == TScope::Local ? 2 : 0;
    ASSERT_TRUE(calc_.Store(scope).Declare("v", "", false, 7, TValueKind::Integer, level, one));
    ASSERT_TRUE(calc_.Store(scope).SetIntByName("v", level, true, static_cast<int32_t>(scope)));
  }
  EXPECT_EQ(Int("v", 2), 3);  // local at that exact level first
  EXPECT_EQ(Int("v", 3), 2);  // level 2 is not visible from level 3
  EXPECT_EQ(calc_.FindScope("v", 2), TScope::Local);
  EXPECT_EQ(calc_.FindScope("V", 1), TScope::Game);  // names ignore case
  // A visible name cannot be declared again; another local level can.
  EXPECT_FALSE(calc_.Declare("v", "", false, 7, TScope::Local, TValueKind::Integer, 2));
  EXPECT_FALSE(calc_.Declare("v", "", false, 7, TScope::Local, TValueKind::Integer, 5));
  EXPECT_TRUE(calc_.Declare("w", "", false, 7, TScope::Local, TValueKind::Integer, 2));
  EXPECT_TRUE(calc_.Declare("w", "", false, 7, TScope::Local, TValueKind::Integer, 3));

  // A parsed text notices variables that come and go.
  EXPECT_EQ(Int("v", 2), 3);
  calc_.Store(TScope::Local).DeleteAbove(1);
  EXPECT_EQ(Int("v", 2), 2);
  ASSERT_TRUE(calc_.Delete("v", 2));
  EXPECT_EQ(Int("v", 2), 1);
  EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(CalculatorTest, ErrorTexts) {
  const struct {
    const char* text;
    std::vector<std::string> want;
  } cases[] = {
      {"nope", {std::string(msg::kUndefinedVariable) + "nope", std::string(msg::kUndefinedVariable) + "nope"}},
      {"nope+1", {std::string(msg::kUndefinedVariable) + "nope", msg::kBadExpression}},
      {"(nope)", {std::string(msg::kUndefinedVariable) + "nope", msg::kCalculationError}},
      // A text whose only operator is its last character is one operand.
      {"1+", {std::string(msg::kUndefinedVariable) + "1+", std::string(msg::kUndefinedVariable) + "1+"}},
      {"1*/2", {msg::kBadExpression}},
      {"*2", {msg::kBadExpression}},
      {"\"a\"&&1", {msg::kBadExpression}},
      {"(1+2", {msg::kUnclosedParenthesis}},
      {"\"a+b", {msg::kUnclosedParenthesis}},
  };
  for (const auto& c : cases) {
    ResetErrorLogState();
    calc_.Calculate(c.text, 0);
    EXPECT_EQ(ErrorTexts(), c.want) << c.text;
    EXPECT_TRUE(ScriptErrorFlag());
  }
  // With reports off the result is the same, silently.
  ResetErrorLogState();
  calc_.SetShowErrors(false);
  EXPECT_TRUE(Eval("nope+1").IsError());
  EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(CalculatorTest, DeepNestingIsRefusedNotOverflowed) {
  DeclareInt("a[4]", 0);
  std::string ok = std::string(200, '(') + "1" + std::string(200, ')');
  EXPECT_EQ(Int(ok), 1);
  for (const std::string& deep :
       {std::string(100000, '(') + "1" + std::string(100000, ')'), std::string(300, '(') + "1", [] {
          std::string s = "0";
          for (int i = 0; i < 300; ++i) s = "a[" + s + "]";
          return s;
        }()}) {
    ResetErrorLogState();
    EXPECT_TRUE(Eval(deep).IsError());
    std::vector<std::string> errors = ErrorTexts();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(std::find(errors.begin(), errors.end(), msg::kBadExpression), errors.end());
  }
}

TEST_F(CalculatorTest, LongFlatExpression) {
  std::string text = "0";
  for (int i = 0; i < 100000; ++i) text += (i % 2) ? "+3" : "*2-1";
  // 0*2-1 +3*2-1 ... +3*2-1 +3: 49999 times 6-1 between the ends.
  EXPECT_EQ(Int(text), -1 + 49999 * (6 - 1) + 3);
}

TEST_F(CalculatorTest, LocksOfReservedVariables) {
  RegisterReservedVariables(calc_.Store(TScope::Game), 2, 3);
  EXPECT_EQ(Int("ResultInt[3]=7"), 1);
  EXPECT_EQ(Int("ResultInt[3]"), 7);
  EXPECT_EQ(Eval("#quot").Str, "\"");
  EXPECT_EQ(Int("_lkMenu|_stSE"), 514);
  EXPECT_EQ(Eval("snd[1]").Str, "0_snd,1");
  EXPECT_EQ(Eval("llog").Kind, TValueKind::Object);
  EXPECT_TRUE(ErrorTexts().empty());

  EXPECT_TRUE(Eval("NULL=\"x\"").IsError());
  EXPECT_FALSE(calc_.Delete("ResultInt", 0));
  EXPECT_EQ(ErrorTexts().front(), std::string(msg::kWriteLocked) + "NULL");
}

TEST_F(CalculatorTest, NamedOperations) {
  DeclareInt("n", 2);
  // Sizes are expressions; below 1 they become 1.
  ASSERT_TRUE(calc_.Declare("m[n+1,0]", "", false, 7, TScope::Local, TValueKind::String, 1));
  EXPECT_EQ(calc_.Store(TScope::Local).Array(0)->Count(), 3);
  EXPECT_TRUE(calc_.SetVariable("m[2]", 1, TReturnValue::String("z")));
  TReturnValue v;
  calc_.GetValue("m[n]", 1, v);
  EXPECT_EQ(v.Str, "z");
  calc_.GetValue("\"lit\"", 1, v);
  EXPECT_EQ(v.Str, "lit");
  calc_.GetValue("-$7", 1, v);
  EXPECT_EQ(v.Int, -7);
  EXPECT_EQ(v.Str, "-7");

  EXPECT_TRUE(calc_.Increment("n", 0, -5));
  EXPECT_EQ(Int("n"), -3);
  EXPECT_TRUE(calc_.ResetVariable("m", 1));
  calc_.GetValue("m[2]", 1, v);
  EXPECT_EQ(v.Str, "");
  EXPECT_TRUE(ErrorTexts().empty());

  EXPECT_FALSE(calc_.SetVariableInt("gone", 0, 1));
  EXPECT_FALSE(calc_.Increment("gone", 0, 1));
  EXPECT_FALSE(calc_.ResetVariable("gone", 0));
  std::vector<std::string> want = {std::string(msg::kUndefinedVariable) + "gone",
                                   std::string(msg::kUndefinedVariable) + "gone",
                                   std::string(msg::kNotDeclared) + "gone"};
  EXPECT_EQ(ErrorTexts(), want);
}

TEST_F(CalculatorTest, ChildUsesTheRootsSystemStore) {
  TRukCalculation child;
  child.SetOverrides(&calc_.OwnSystemStore(), nullptr, nullptr);
  ASSERT_TRUE(child.Declare("shared", "", false, 7, TScope::System, TValueKind::Integer, 0));
  EXPECT_EQ(child.Calculate("shared=4", 0).Int, 1);
  EXPECT_EQ(Int("shared"), 4);
  ASSERT_TRUE(child.Declare("own", "", false, 7, TScope::Game, TValueKind::Integer, 0));
  EXPECT_EQ(calc_.FindScope("own", 0), TScope::None);
}

// A text bound to a store's variable follows the calculator to the store it
// is given in its place, though no variable was declared or deleted since.
TEST_F(CalculatorTest, ABoundTextFollowsAStoreGivenInPlace) {
  TRukCalculation root;
  ASSERT_TRUE(root.Declare("s", "", false, 7, TScope::System, TValueKind::Integer, 0));
  ASSERT_TRUE(calc_.Declare("s", "", false, 7, TScope::System, TValueKind::Integer, 0));
  EXPECT_EQ(Int("s=s+1"), 1);
  EXPECT_EQ(Int("s=s+1"), 1);
  calc_.SetOverrides(&root.OwnSystemStore(), nullptr, nullptr);
  EXPECT_EQ(Int("s=s+1"), 1);
  EXPECT_EQ(root.Calculate("s", 0).Int, 1);
  calc_.SetOverrides(nullptr, nullptr, nullptr);
  EXPECT_EQ(Int("s=s+1"), 1);
  EXPECT_EQ(Int("s"), 3);
  EXPECT_EQ(root.Calculate("s", 0).Int, 1);
}

TEST(SplitTopLevelTest, CutsOnlyOutsideNesting) {
  const struct {
    const char* text;
    int min;
    std::vector<std::string> want;
  } cases[] = {
      {" a , b ,c ", 0, {"a", "b", "c"}},
      {"a,,b,", 0, {"a", "", "b"}},
      {"", 2, {"", ""}},
      {"f(1,2),g[3,4],{x,\"y\"},\"p,q\"", 0, {"f(1,2)", "g[3,4]", "{x,\"y\"}", "\"p,q\""}},
      {"\"(\",x", 0, {"\"(\"", "x"}},        // brackets inside quotes do not count
      {"\"{\",a", 0, {"\"{\",a"}},           // braces count inside quotes too
      {"\x83\x2c,b", 0, {"\x83\x2c", "b"}},  // a trail byte equal to ',' never cuts
  };
  for (const auto& c : cases) {
    TStringList got = SplitTopLevel(c.text, ',', c.min);
    EXPECT_EQ(got.Lines(), c.want) << c.text;
  }
}

}  // namespace
}  // namespace vnrun
