#include <gtest/gtest.h>

#include <string>

#include "foundation/sjis_utf8.h"
#include "objects/libraries/bregexp.h"
#include "script_runner.h"

namespace vnrun {
namespace {

using test::Lines;
using test::TScriptRunner;

// The commands alone, over the library bound by hand (start-up binds it in a
// run; the game scenarios cover that).
TEST(LibraryCommandsTest, ExpressionCommands) {
  LoadBregExpDLL("DLL\\BREGEXP.dll");
  std::string many = "m/";
  for (int i = 0; i < 17; ++i) many += "(.)";
  many += "/";
  TScriptRunner run({{"StartUp.s", Lines({
                                       "@@top",
                                       "\\gvar,int,n[5]\\gvar,str,t[8]\\gvar,str,r",
                                       "\\bmat,{m/(\\d+)-(\\d+)/},\"tel 12-345\"",
                                       "\\cal,n[0]=ResultInt[0],t[0]=ResultStr[1],t[1]=ResultStr[2]",
                                       "\\bspl,{/,/},\"a,b\"",  // the match list, as bmat
                                       "\\cal,n[1]=ResultInt[0],t[2]=ResultStr[0]",
                                       UTF8ToSJIS("\\bsub,{s/表/裏/g},\"表ソ表\""),
                                       "\\cal,t[3]=ResultStr[0]",
                                       "\\btra,{tr/a-z/A-Z/},\"abc\"",
                                       "\\cal,t[4]=ResultStr[0]",
                                       "\\bmat,{m/(/},\"(\"",  // a pattern error is no match, no script error
                                       "\\cal,n[2]=ResultInt[0]",
                                       "\\bmat,{" + many + "},\"abcdefghijklmnopq\"",
                                       "\\cal,n[3]=ResultInt[0],t[5]=ResultStr[15]",
                                       // The pattern is read before the text assigns it (the
                                       // assignment's own value, 1, is the text).
                                       "\\cal,r=\"m/1/\"\\bmat,r,r=\"a\"\\cal,n[4]=ResultInt[0]",
                                       "\\cal,r=\"s/1/z/\"\\bsub,r,r=\"a\"\\cal,t[6]=ResultStr[0]",
                                       "\\cal,r=\"tr/1/q/\"\\btra,r,r=\"a\"\\cal,t[7]=ResultStr[0]",
                                   })}});
  testing::internal::CaptureStderr();
  run.Run();
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(run.Errors().empty());
  EXPECT_EQ(run.Int("n[0]"), 3);
  EXPECT_EQ(run.Str("t[0]"), "12");
  EXPECT_EQ(run.Str("t[1]"), "345");
  EXPECT_EQ(run.Int("n[1]"), 1);
  EXPECT_EQ(run.Str("t[2]"), ",");
  EXPECT_EQ(SJISToUTF8(run.Str("t[3]")), "裏ソ裏");
  EXPECT_EQ(run.Str("t[4]"), "ABC");
  EXPECT_EQ(run.Int("n[2]"), 0);
  EXPECT_EQ(run.Int("n[3]"), 18);  // the full count; only 16 items land
  EXPECT_EQ(run.Str("t[5]"), "o");
  EXPECT_EQ(run.Int("n[4]"), 1);
  EXPECT_EQ(run.Str("t[6]"), "z");
  EXPECT_EQ(run.Str("t[7]"), "q");
  FreeBregExpDLL();
}

}  // namespace
}  // namespace vnrun
