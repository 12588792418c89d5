#include "foundation/stream_string.h"

#include <gtest/gtest.h>

#include "foundation/stream.h"

namespace vnrun {
namespace {

TEST(StreamStringTest, RoundTripsWithLengthPrefix) {
  TMemoryStream s;
  WriteShortString(s, "");
  WriteShortString(s, "ab\x83\x41");
  EXPECT_EQ(s.Data(), (std::vector<uint8_t>{0, 0, 4, 0, 'a', 'b', 0x83, 0x41}));
  s.SetPosition(0);
  EXPECT_EQ(ReadShortString(s), "");
  EXPECT_EQ(ReadShortString(s), "ab\x83\x41");
}

TEST(StreamStringTest, NullStreamIsIgnored) {
  WriteShortString(nullptr, "x");
  EXPECT_EQ(ReadShortString(nullptr), "");
}

TEST(StreamStringTest, TruncatedStringThrows) {
  TMemoryStream s;
  s.WriteU16(5);
  s.WriteBytes("abc");
  s.SetPosition(0);
  EXPECT_THROW(ReadShortString(s), EStreamError);
  TMemoryStream one;
  one.WriteU8(1);
  one.SetPosition(0);
  EXPECT_THROW(ReadShortString(one), EStreamError);
}

TEST(StreamStringTest, OverlongTextIsCutAtCharacterBoundary) {
  // 65534 ASCII bytes then a two-byte character straddling the limit: the
  // whole character is dropped, and what follows stays readable.
  std::string text(65534, 'x');
  text +=
      "\x83\x41"
      "tail";
  TMemoryStream s;
  WriteShortString(s, text);
  s.WriteU32(0x12345678);
  s.SetPosition(0);
  EXPECT_EQ(ReadShortString(s), std::string(65534, 'x'));
  EXPECT_EQ(s.ReadU32(), 0x12345678u);

  // All ASCII: exactly 65535 bytes are kept.
  TMemoryStream t;
  WriteShortString(t, std::string(70000, 'y'));
  t.SetPosition(0);
  EXPECT_EQ(ReadShortString(t).size(), 65535u);
  EXPECT_EQ(t.Remaining(), 0);
}

}  // namespace
}  // namespace vnrun
