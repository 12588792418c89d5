// The small text containers, the script-side conversions and colour words.
#include <gtest/gtest.h>

#include "foundation/color_words.h"
#include "foundation/string_cache.h"
#include "foundation/string_writer.h"
#include "foundation/text_convert.h"

namespace vnrun {
namespace {

TEST(StringWriterTest, CapacityMovesInStepsOf128) {
  TStringWriter w;
  EXPECT_EQ(w.Capacity(), 128u);
  w.AddString(std::string(127, 'a'));
  EXPECT_EQ(w.Capacity(), 128u);
  w.Add("b");
  EXPECT_EQ(w.Length(), 128u);
  EXPECT_EQ(w.Capacity(), 256u);
  w.Add(nullptr);
  EXPECT_EQ(w.GetText(), std::string(127, 'a') + "b");
  w.Clear();
  EXPECT_EQ(w.Capacity(), 128u);
  EXPECT_EQ(w.GetText(), "");
  w.SetCapacity(1000);
  EXPECT_EQ(w.Capacity(), 1024u);
  w.AddString("xyz");
  w.SetCapacity(-5);  // shrinks
  EXPECT_EQ(w.Capacity(), 128u);
  EXPECT_EQ(w.GetText(), "xyz");
}

TEST(StringCacheTest, RingOverwritesOldestKey) {
  TStringCache c(32);
  for (int i = 0; i < 33; ++i) c.Put("key" + std::to_string(i), i);
  EXPECT_EQ(c.IndexOf("key0"), -1);
  EXPECT_EQ(c.Get("key1", -1), 1);
  EXPECT_EQ(c.Get("key32", -1), 32);
  EXPECT_EQ(c.IndexOf("key32"), 0);  // took the first slot
  // Putting a present key updates its slot in place.
  c.Put("key5", 55);
  EXPECT_EQ(c.Get("key5", -1), 55);
  EXPECT_EQ(c.IndexOf("key5"), 5);
  EXPECT_EQ(c.Get("KEY5", -1), -1);  // case-sensitive
  c.Remove("key5");
  EXPECT_EQ(c.Get("key5", -1), -1);
  // An emptied slot is not the empty key.
  EXPECT_EQ(c.Get("", -7), -7);
  c.Put("", 3);
  EXPECT_EQ(c.Get("", -7), 3);
  c.Clear();
  EXPECT_EQ(c.Get("key1", -1), -1);
  EXPECT_EQ(c.Get("", -7), -7);
}

TEST(TextConvertTest, HexIsLowNibbleFirst) {
  EXPECT_EQ(HexEncode("\x1F"), "F1");
  EXPECT_EQ(HexDecode("F1"), "\x1F");
  EXPECT_EQ(HexDecode("f1a"), "\x1F");  // odd last character ignored
  EXPECT_EQ(HexDecode("zz"), std::string(1, '\0'));
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }();
  EXPECT_EQ(HexConvert(HexConvert(all, false), true), all);
}

TEST(TextConvertTest, CRC16) {
  EXPECT_EQ(CRC16Hex(""), "0000");
  // One set bit: r0 := 1, then seven shifts move it down to r7 (bit 8).
  EXPECT_EQ(CRC16Hex("\x01"), "0100");
  // Eight more shifts take it to r15 without feedback.
  EXPECT_EQ(CRC16Hex(std::string("\x01\x00", 2)), "0001");
  // From r15 it feeds back into r0, r5 and r12 (0x8408) and runs on.
  EXPECT_EQ(CRC16Hex(std::string("\x01\x00\x00", 3)), "1189");
  EXPECT_EQ(CRC16Hex("123456789"), "507F");
}

TEST(TextConvertTest, FullAndHalfWidth) {
  struct Case {
    std::string half, full;
  };
  const Case cases[] = {
      {"aZ 1", "\x82\x81\x82\x79\x81\x40\x82\x50"},          // ａＺ　１
      {"\\~'", "\x81\x8F\x81\x60\x81\x66"},                  // ￥～’
      {"\xB1\xB6\xDE\xCA\xDF", "\x83\x41\x83\x4B\x83\x70"},  // ｱｶﾞﾊﾟ -> アガパ
      {"\xAE", "\x83\x87"},                                  // ｮ -> ョ
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToFullWidth(c.half), c.full) << c.half;
    EXPECT_EQ(ToHalfWidth(c.full), c.half) << c.half;
  }
  // Two-byte characters stay; characters in no table become a blank.
  EXPECT_EQ(ToFullWidth("\x88\x9F\t"), "\x88\x9F\x81\x40");  // 亜 kept, tab -> "　"
  EXPECT_EQ(ToFullWidth("\xDE"), "\x81\x40");                // a lone voicing mark
  EXPECT_EQ(ToHalfWidth("\x88\x9Fx\x83"), " x ");            // 亜 -> " ", lone lead -> " "
  EXPECT_EQ(ToHalfWidth("\x83\x94"), " ");                   // ヴ is in no table
}

TEST(ColorWordsTest, ChannelArithmetic) {
  EXPECT_EQ(ARGBToColorRef(0xFF112233u), 0x02332211u);
  EXPECT_EQ(BlendARGB(0x00000000u, 0xFFFFFFFFu, 0), 0x00000000u);
  EXPECT_EQ(BlendARGB(0x00000000u, 0xFFFFFFFFu, 255), 0xFFFFFFFFu);
  EXPECT_EQ(BlendARGB(0x00FF0000u, 0xFF0000FFu, 128), 0x807F0080u);
  EXPECT_EQ(MultiplyARGB(0xFF80FF00u, 0x80FF8040u), 0x80808000u);
  EXPECT_EQ(AddARGBSaturated(0xF0102030u, 0x20F01020u), 0xFFFF3050u);
}

}  // namespace
}  // namespace vnrun
