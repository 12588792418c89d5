/*
 * Checks the backlog store, a ring of 256 entries in which index 0 is the newest and out-of-range
 * reads give an empty string or 0. It also covers the stripping of trailing line-break commands,
 * the plain text left after inline commands are removed, actor-name group lookup, and a stream
 * save and load that refuses short or out-of-range input without touching what the store already
 * holds.
 */
#include "screen/ruk_log_data.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/stream.h"
#include "foundation/system_data.h"

namespace vnrun {
namespace {

// Three hundred adds into 256 slots overwrite the first 44 entries, so index 255 is t45 (300 -
// 255). The write index is 300 % 256 = 44, and IndexOf(0) is the slot just before it, 43, where
// t300 went.
TEST(RukLogData, RingKeepsTheLast256) {
  TRukLogData log;
  for (int i = 1; i <= 300; ++i) log.Add("t" + std::to_string(i), "a", 1, 2, 3, 4, "v");
  EXPECT_EQ(log.Count(), 256);
  EXPECT_EQ(log.GetText(0), "t300");
  EXPECT_EQ(log.GetText(255), "t45");
  EXPECT_EQ(log.IndexOf(256), -1);
  EXPECT_EQ(log.IndexOf(-1), -1);
  EXPECT_EQ(log.GetText(256), "");
  EXPECT_EQ(log.GetVoiceVolume(256), 0);
  EXPECT_EQ(log.WriteIndex(), 300 % 256);
  EXPECT_EQ(log.IndexOf(0), 300 % 256 - 1);
}

// An entry with empty text is not stored at all. The test expects Clear to leave the write index
// at 1.
TEST(RukLogData, AddStoresEveryFieldAndSkipsEmptyText) {
  TRukLogData log;
  log.Add("", "nobody", 1, 2, 3, 4, "x");
  EXPECT_EQ(log.Count(), 0);
  log.Add("hello", "actor", 7, 200, 3, 1500, "voice\\a.ogg");
  EXPECT_EQ(log.GetName(0), "actor");
  EXPECT_EQ(log.GetVoice(0), "voice\\a.ogg");
  EXPECT_EQ(log.GetVoiceAGC(0), 7);
  EXPECT_EQ(log.GetVoiceVolume(0), 200);
  EXPECT_EQ(log.GetVoiceSkipSilence(0), 3);
  EXPECT_EQ(log.GetVoiceSeek(0), 1500);
  log.Clear();
  EXPECT_EQ(log.Count(), 0);
  EXPECT_EQ(log.WriteIndex(), 1);
}

// Only line-break commands at the very end are removed. A trailing command of another kind keeps
// any earlier [n], and stray or unclosed brackets stay as they are. The scan steps over two-byte
// characters, whose second byte can equal '[' or ']'. In "\x83\x5B[n]" the lead byte 0x83 takes
// 0x5B with it, so only [n] is treated as a command.
TEST(RukLogData, TrailingLineBreakCommands) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"abc[n][np]", "abc"},
      {"abc[nn][nnp]", "abc"},
      {"abc[c,255]", "abc[c,255]"},
      {"abc[n][c,1]", "abc[n][c,1]"},
      {"[n]", ""},
      {"abc]", "abc]"},
      {"abc[n", "abc[n"},
      // Trail bytes 0x5D and 0x5B of two-byte characters are not brackets.
      {"Hello[n]\x83\x5D", "Hello[n]\x83\x5D"},        // ゾ
      {"\x83\x5B[n]", "\x83\x5B"},                     // ゼ then a line break
      {"x\x81\x5B\x81\x5Bn]", "x\x81\x5B\x81\x5Bn]"},  // ーーn]
  };
  // The input is streamed with each failure so the failing case is named.
  for (const auto& c : cases) EXPECT_EQ(StripTrailingLineBreaks(c.in), c.out) << c.in;
}

// [rb,base,ruby] keeps its base, with the command name matched in any case, and gives nothing when
// the ruby is missing. [lim,n,text] keeps n characters, counting a two-byte character as one, so 2
// gives four bytes. A count that is not a number gives nothing, and an unclosed command drops the
// rest of the text.
TEST(RukLogData, PlainText) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a[c,255]b[n]c", "abc"},
      {"[rb,base,ruby]!", "base!"},
      {"[RB,Base,ruby]", "Base"},
      {"[rb,base]", ""},
      {"[lim,2,\x82\xA0\x82\xA2\x82\xA4]", "\x82\xA0\x82\xA2"},
      {"[lim,x,abc]", ""},
      {"[pc,X][pr,Y][pc,1,2]", "XY"},
      {"tail[unclosed", "tail"},
      {"\x83\x5B[n]", "\x83\x5B"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogPlainText(c.in), c.out) << c.in;
  TRukLogData log;
  // GetPlainText applies the same rule to a stored entry: "a[rb,b,c]" becomes "ab".
  log.Add("a[rb,b,c]", "", 0, 255, 0, 0, "");
  EXPECT_EQ(log.GetPlainText(0), "ab");
}

TEST(RukLogData, NameGroup) {
  TSystemData settings;
  // No list matches, so the default group 31 is returned.
  EXPECT_EQ(TRukLogData::NameGroup(settings, "anyone"), 31);
  settings.ActorList[3].Add("Hero");
  settings.ActorList[5].Add("hero");
  settings.ActorList[7].Add("*");
  // Lists are searched from group 0 upward and the first match wins. Letter case is ignored, so
  // "HERO" finds group 3 before group 5. A "*" entry matches any name, which is why "other" falls
  // to group 7.
  EXPECT_EQ(TRukLogData::NameGroup(settings, "HERO"), 3);
  EXPECT_EQ(TRukLogData::NameGroup(settings, "other"), 7);
  // "ア" and "ヂ" differ only in a trail byte that looks like a letter.
  settings.ActorList[7].Clear();
  // Case folding must not touch trail bytes: 0x41 and 0x61 differ here only as the second byte of
  // a two-byte character, so no group matches.
  settings.ActorList[2].Add("\x83\x41");
  EXPECT_EQ(TRukLogData::NameGroup(settings, "\x83\x61"), 31);
  settings.ActorList[0].Add("*");
  // A "*" in group 0 wins even over the exact match in group 3.
  EXPECT_EQ(TRukLogData::NameGroup(settings, "Hero"), 0);
}

TEST(RukLogData, StreamRoundTripAndDamage) {
  TRukLogData log;
  // 260 adds fill the ring, and the field values vary per entry so that a mix-up between entries
  // would show in the byte compare.
  for (int i = 0; i < 260; ++i) log.Add("text" + std::to_string(i), "n", i, 255 - (i % 200), 2, i * 10, "v");
  TMemoryStream saved;
  log.SaveToStream(saved);

  TRukLogData copy;
  saved.SetPosition(0);
  ASSERT_TRUE(copy.LoadFromStream(saved));
  TMemoryStream again;
  copy.SaveToStream(again);
  ASSERT_EQ(again.Size(), saved.Size());
  // Loading and saving again must reproduce the stream byte for byte.
  EXPECT_EQ(0, memcmp(again.Memory(), saved.Memory(), static_cast<size_t>(saved.Size())));
  EXPECT_EQ(copy.GetText(0), "text259");

  TRukLogData target;
  target.Add("keep", "", 0, 255, 0, 0, "");
  // A short stream at every cut leaves the store as it was.
  for (int64_t cut : {int64_t{0}, int64_t{5}, int64_t{8}, saved.Size() / 2, saved.Size() - 1}) {
    TMemoryStream shortStream(saved.Memory(), static_cast<size_t>(cut));
    EXPECT_FALSE(target.LoadFromStream(shortStream)) << cut;
    EXPECT_EQ(target.Count(), 1);
    EXPECT_EQ(target.GetText(0), "keep");
  }
  // Out-of-range count or write index.
  for (auto [count, index] : {std::pair{257, 0}, std::pair{-1, 0}, std::pair{3, 256}, std::pair{3, -1}}) {
    TMemoryStream bad(saved.Memory(), static_cast<size_t>(saved.Size()));
    bad.SetPosition(0);
    bad.WriteI32(count);
    bad.WriteI32(index);
    bad.SetPosition(0);
    EXPECT_FALSE(target.LoadFromStream(bad));
    EXPECT_EQ(target.GetText(0), "keep");
  }
}

}  // namespace
}  // namespace vnrun
