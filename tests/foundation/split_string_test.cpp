/*
 * Table-driven tests for SplitString. Each case gives a delimiter, the text, the blank-skipping
 * and comment-stopping flags, a minimum field count and the expected fields. Quotes, brackets and
 * braces protect delimiters, but CRLF always ends a field. A two-byte character's follower never
 * counts as a delimiter. The minimum count pads the result but never cuts it.
 */
#include "foundation/split_string.h"

#include <gtest/gtest.h>

#include <vector>

namespace vnrun {
namespace {

// One row per case. name also becomes the test's name, so it must be unique and made only of
// letters, digits and underscores.
struct SplitCase {
  const char* name;
  std::string delimiter;
  std::string text;
  bool skipBlanks;
  bool stopAtComment;
  int minCount;
  std::vector<std::string> want;
};

class SplitStringTest : public ::testing::TestWithParam<SplitCase> {};

// Compares the whole field list, so the number of fields and any trailing empty field matter.
TEST_P(SplitStringTest, Splits) {
  const SplitCase& c = GetParam();
  TStringList got = SplitString(c.delimiter, c.text, c.skipBlanks, c.stopAtComment, c.minCount);
  EXPECT_EQ(got.Lines(), c.want);
}

// Rows to note: with skipBlanks, blanks inside quotes go too. With stopAtComment, "//" ends the
// text even inside quotes. An unclosed quote or bracket swallows the rest, yet a delimiter at the
// very end still adds an empty field.
const SplitCase kCases[] = {
    {"TrailingDelimiterAddsEmptyField", ",", "a,b,", false, false, 0, {"a", "b", ""}},
    {"EmptyText", ",", "", false, false, 0, {}},
    {"EmptyFieldsInside", ",", ",,a", false, false, 0, {"", "", "a"}},
    {"BracketsAndQuotesProtect", ",", "f(1,[2,3]),\"x,y\"", false, false, 0, {"f(1,[2,3])", "\"x,y\""}},
    {"BracesProtect", ",", "{a,b},c", false, false, 0, {"{a,b}", "c"}},
    {"CrLfEndsFieldForAnyDelimiter", ";", "x\r\ny", false, false, 0, {"x", "y"}},
    {"CrLfEndsFieldInsideQuotes", ",", "\"a\r\nb\"", false, false, 0, {"\"a", "b\""}},
    {"LoneLfIsKept", ",", "x\ny", false, false, 0, {"x\ny"}},
    {"SkipBlanksDropsSpacesAndTabs", ",", " a b ,\t\"c d\" ", true, false, 0, {"ab", "\"cd\""}},
    {"TrailingDelimiterThenBlanks", ",", "a, ", true, false, 0, {"a", ""}},
    {"StopAtComment", ",", "a,b // c,d", true, true, 0, {"a", "b"}},
    {"CommentInsideQuotesStillStops", ",", "\"http://x\",y", false, true, 0, {"\"http:"}},
    {"CommentIgnoredWithoutFlag", ",", "a//b,c", false, false, 0, {"a//b", "c"}},
    {"FollowerEqualToDelimiterDoesNotSplit", "\\", "\x95\x5C\\b", false, false, 0, {"\x95\x5C", "b"}},
    {"TwoByteDelimiter",
     "\x81\x41",
     "a\x81\x41"
     "b\x82\x41"
     "c",
     false,
     false,
     0,
     {"a",
      "b\x82\x41"
      "c"}},
    {"MinCountPads", ",", "a", false, false, 3, {"a", "", ""}},
    {"MinCountDoesNotCut", ",", "a,b,c", false, false, 2, {"a", "b", "c"}},
    {"LeadByteAtEnd", ",", "a,\x83", false, false, 0, {"a", "\x83"}},
    {"UnclosedQuoteEndingInDelimiter", ",", "a,\"b,", false, false, 0, {"a", "\"b,", ""}},
    {"UnclosedBracketEndingInDelimiter", ",", "(a,", false, false, 0, {"(a,", ""}},
};

// The lambda hands each case's name to the framework as the test name suffix.
INSTANTIATE_TEST_SUITE_P(Cases, SplitStringTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vnrun
