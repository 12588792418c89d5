#include "foundation/sjis.h"

#include <gtest/gtest.h>

namespace vnrun {
namespace {

// "ア" is 0x83 0x41 (follower is ASCII 'A'); "表" is 0x95 0x5C (follower is '\').
const std::string kA = "\x83\x41";
const std::string kHyo = "\x95\x5C";

TEST(SjisTest, LengthCountsTwoByteCharactersOnce) {
  EXPECT_EQ(MBCSLength(""), 0);
  EXPECT_EQ(MBCSLength("ab" + kA + "c"), 4);
  // A lead byte at the very end is a character of its own.
  EXPECT_EQ(MBCSLength("a\x83"), 2);
}

TEST(SjisTest, CopyTakesWholeCharacters) {
  const std::string t = "a" + kA + "b" + kHyo;  // 4 characters
  EXPECT_EQ(MBCSCopy(t, 2, 2), kA + "b");
  EXPECT_EQ(MBCSCopy(t, 1, 1), "a");
  EXPECT_EQ(MBCSCopy(t, 4, 10), kHyo);
  EXPECT_EQ(MBCSCopy(t, 5, 1), "");
  EXPECT_EQ(MBCSCopy(t, 0, 2), "a");  // characters 0 and 1: only 1 exists
  EXPECT_EQ(MBCSCopy(t, 2, 0), "");
  EXPECT_EQ(MBCSCopy(t, 1, 0x7FFFFFFF), t);
}

TEST(SjisTest, PosMatchesOnlyAtCharacterBoundaries) {
  // The '\' inside 0x95 0x5C must not be found; the real one is character 3.
  EXPECT_EQ(MBCSPos(kHyo + "a\\", "\\"), 3);
  EXPECT_EQ(MBCSPos(kHyo, "\\"), 0);
  // 'A' inside 0x83 0x41 is not a match either.
  EXPECT_EQ(MBCSPos(kA + "xA", "A"), 3);
  EXPECT_EQ(MBCSPos("ab" + kA, kA), 3);
  EXPECT_EQ(MBCSPos("abc", ""), 0);
  EXPECT_EQ(MBCSPos("abc", "abcd"), 0);
}

TEST(SjisTest, LowerCasingKeepsTwoByteCharacters) {
  const std::string fullWidthA = "\x82\x60";  // "Ａ"
  const std::string name = "Data\\" + kA + fullWidthA + "\\BG01.PNG";
  const std::string want = "data\\" + kA + fullWidthA + "\\bg01.png";
  EXPECT_EQ(LowerCaseMBCS(name), want);
  for (bool mbcs : {true, false}) {
    NormalizeNameMBCS = mbcs;
    EXPECT_EQ(NormalizeName(name), want) << "switch " << mbcs;
  }
  NormalizeNameMBCS = true;
}

TEST(SjisTest, SameTextAgreesWithLowerCasing) {
  // 0x83 0x41 and 0x83 0x61 differ only in an ASCII-looking follower; a lone
  // lead byte at the end stands as a character of its own.
  const std::string kA2 = "\x83\x61";
  const std::string texts[] = {"",           "*Default",   "*DEFAULT",  "*default",  "*Defaul",  kA,
                               kA2,          "x" + kA,     "X" + kA,    "x" + kA2,   "ab\x83",   "AB\x83",
                               "ab\x83\x41", "Ab\x83\x61", "\x82\x60z", "\x82\x60Z", "\x82\x80z"};
  for (const std::string& a : texts)
    for (const std::string& b : texts)
      EXPECT_EQ(SameTextMBCS(a, b), LowerCaseMBCS(a) == LowerCaseMBCS(b)) << a << " / " << b;
}

TEST(SjisTest, CompareNamesIgnoresAsciiCase) {
  EXPECT_EQ(CompareNames("ABC.png", "abc.PNG"), 0);
  EXPECT_LT(CompareNames("a", "B"), 0);
  EXPECT_GT(CompareNames("b", "A"), 0);
  // Letters compare as upper case: "_" (0x5F) sorts after every letter.
  EXPECT_LT(CompareNames("a", "_"), 0);
  EXPECT_GT(CompareNames("a_b", "ab"), 0);
  EXPECT_LT(CompareNames("z", "["), 0);
  EXPECT_LT(CompareNames("ab", "abc"), 0);
}

TEST(SjisTest, CompareNamesFoldsNoSecondByteOfATwoByteCharacter) {
  // ア is 83 41 and ヂ 83 61: their second bytes look like "A" and "a".
  EXPECT_LT(CompareNames("\x83\x41", "\x83\x61"), 0);
  EXPECT_GT(CompareNames("x\x83\x61", "X\x83\x41"), 0);
  // Letters after a two-byte character still fold; a kana byte (0xB1) is a
  // single character, so the letter after it folds too.
  EXPECT_EQ(CompareNames("\x83\x41"
                         "Bc",
                         "\x83\x41"
                         "bC"),
            0);
  EXPECT_EQ(CompareNames("\xb1"
                         "a",
                         "\xb1"
                         "A"),
            0);
}

TEST(SjisTest, StrToBoolDef) {
  EXPECT_TRUE(StrToBoolDef("tRuE", false));
  EXPECT_FALSE(StrToBoolDef("FALSE", true));
  EXPECT_TRUE(StrToBoolDef("1", true));
  EXPECT_FALSE(StrToBoolDef("", false));
}

TEST(SjisTest, HashAndKey) {
  EXPECT_EQ(StringHash(""), 0u);
  EXPECT_EQ(StringHash("a"), 97u);
  EXPECT_EQ(StringHash("ab"), 97u + 2u * 98u);
  // The 256th byte weighs 0 and the 257th weighs 1.
  std::string s(255, '\0');
  s += "\x05\x07";
  EXPECT_EQ(StringHash(s), 7u);
  EXPECT_EQ(StringKey4("ab"), 0x6261u);
  EXPECT_EQ(StringKey4("\xE1"
                       "bcde"),
            0x64636261u);
  EXPECT_EQ(StringKey4(""), 0u);
}

}  // namespace
}  // namespace vnrun

TEST(SjisTest, CutMBCSBytesNeverSplitsACharacter) {
  const std::string text = "ab\x82\xa0\x82\xa2";  // "ab" and two two-byte characters
  struct {
    size_t limit;
    std::string_view want;
  } cases[] = {{0, ""}, {2, "ab"}, {3, "ab"}, {4, "ab\x82\xa0"}, {5, "ab\x82\xa0"}, {6, text}, {63, text}};
  for (const auto& c : cases) EXPECT_EQ(vnrun::CutMBCSBytes(text, c.limit), c.want) << c.limit;
  // A lone lead byte at the end counts as one byte.
  EXPECT_EQ(vnrun::CutMBCSBytes("a\x82", 1), "a");
}
