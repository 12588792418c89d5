/*
 * Tests for the memory stream and the string list. Numbers are stored low byte first, and reads
 * past the end throw EStreamError. TStringList splits at CR, LF or CRLF, matches names without
 * regard to case and writes its lines back with CRLF.
 */
#include <gtest/gtest.h>

#include "foundation/stream.h"
#include "foundation/string_list.h"

using namespace vnrun;

TEST(Stream, LittleEndianFieldsRoundTrip) {
  TMemoryStream m;
  m.WriteU8(0x12);
  m.WriteU16(0x3456);
  m.WriteI32(-2);
  m.WriteU64(0x0102030405060708ull);
  m.WriteF32(1.5f);
  ASSERT_EQ(m.Size(), 1 + 2 + 4 + 8 + 4);
  // 0x3456 starts at offset 1, so its low byte 0x56 comes first. The I32 starts at offset 3, and
  // -2 begins with byte 0xFE.
  EXPECT_EQ(m.Memory()[1], 0x56);  // low byte first
  EXPECT_EQ(m.Memory()[3], 0xFE);
  m.SetPosition(0);
  EXPECT_EQ(m.ReadU8(), 0x12);
  EXPECT_EQ(m.ReadU16(), 0x3456);
  EXPECT_EQ(m.ReadI32(), -2);
  EXPECT_EQ(m.ReadU64(), 0x0102030405060708ull);
  EXPECT_EQ(m.ReadF32(), 1.5f);
  EXPECT_THROW(m.ReadU8(), EStreamError);
}

TEST(Stream, ShortReadThrowsAndReadBytesChecksLength) {
  TMemoryStream m("abc", 3);
  EXPECT_THROW(m.ReadBytes(4), EStreamError);
  EXPECT_EQ(m.ReadBytes(3), "abc");
}

TEST(StringList, TextSplitsAtEveryLineBreakAndValuesIgnoreCase) {
  TStringList l;
  l.SetText("a=1\r\nB=2\nc\rd=x=y\r\n");
  ASSERT_EQ(l.Count(), 4u);
  EXPECT_EQ(l.Value("b"), "2");
  EXPECT_EQ(l.Value("D"), "x=y");
  EXPECT_EQ(l.Value("c"), "");
  l.SetValue("A", "9");
  EXPECT_EQ(l[0], "A=9");
  l.SetValue("new", "v");
  EXPECT_EQ(l.Text(), "A=9\r\nB=2\r\nc\r\nd=x=y\r\nnew=v\r\n");
}
