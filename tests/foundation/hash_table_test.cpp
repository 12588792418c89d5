/*
 * Exercises THashTable, which maps names to byte records and finds them whatever their case. The
 * tests add and find names, hit the entry limit, save blocks of both versions and load them back,
 * and reject damaged blocks. RecordOf and AddU32 store each record as a 4-byte little-endian
 * number. BlockAround and OneEntryBody build blocks by hand, so a header can disagree with its
 * body. The saved version comes from the global GHashVersion, which the round-trip test resets to
 * 13 after each save.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/bpe.h"
#include "foundation/hash_table.h"
#include "foundation/pack_format.h"
#include "foundation/scramble.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"

using namespace vnrun;

namespace {

// Find copies the record into rec only when the name is present; 0xFFFFFFFF stands for "not
// found", so no test stores that value.
uint32_t RecordOf(const THashTable& t, std::string_view name) {
  uint8_t rec[4] = {};
  if (!t.Find(name, rec, sizeof rec)) return 0xFFFFFFFFu;
  return LoadU32LE(rec);
}

bool AddU32(THashTable& t, std::string_view name, uint32_t v) {
  uint8_t rec[4];
  StoreU32LE(rec, v);
  return t.Add(name, rec, sizeof rec);
}

// A hash block around an expanded body of our own making, for damage the
// writer never produces.
std::string BlockAround(const std::string& body, uint32_t buckets, uint32_t entries, uint32_t dataSize,
                        std::string_view version = "HashVer1.3") {
  // The body is BPE-compressed and then scrambled in place with kHashIndexSeed from offset 0. The
  // 32-byte header keeps the version text at offset 0 and little-endian counts at 16 (buckets), 20
  // (entries), 24 (data size) and 28 (packed size).
  auto packed = BPECompress(std::make_unique<TMemoryStream>(body.data(), body.size()));
  ScrambleBuffer(packed->Memory(), static_cast<size_t>(packed->Size()), 0, kHashIndexSeed);
  // Zero-filled, so a version text such as the 10-byte "HashVer1.3" is followed by zeros up to
  // offset 16.
  uint8_t header[32] = {};
  std::memcpy(header, version.data(), version.size());
  StoreU32LE(header + 16, buckets);
  StoreU32LE(header + 20, entries);
  StoreU32LE(header + 24, dataSize);
  StoreU32LE(header + 28, static_cast<uint32_t>(packed->Size()));
  return std::string(reinterpret_cast<char*>(header), 32) +
         std::string(reinterpret_cast<const char*>(packed->Memory()), static_cast<size_t>(packed->Size()));
}

// The entry "a" in its bucket ('a' = 97); the other buckets empty.
std::string OneEntryBody(uint32_t buckets, uint64_t offset, uint32_t dataSize) {
  // Each bucket is a u16 entry count. Each entry in a bucket is a short string name, a u64 record
  // offset into the data area and a u32 SecondHash of the name. With 16 or 32 buckets, "a" lands
  // in bucket 1.
  TMemoryStream s;
  for (uint32_t i = 0; i < buckets; ++i) {
    if (i != 97 % buckets) {
      s.WriteU16(0);
      continue;
    }
    s.WriteU16(1);
    WriteShortString(s, "a");
    s.WriteU64(offset);
    s.WriteU32(THashTable::SecondHash("a"));
  }
  // Extends the stream by dataSize bytes after the last bucket to form the record area that the
  // entry's offset points into.
  s.SetSize(static_cast<size_t>(s.Size()) + dataSize);
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

}  // namespace

TEST(HashTable, FindsNamesWhateverTheirCaseAndOverwritesExistingRecords) {
  THashTable t(THashTable::kIndexBuckets);
  EXPECT_TRUE(AddU32(t, "Img\\BG.png", 1));
  EXPECT_TRUE(AddU32(t, "script\\start.s", 2));
  EXPECT_EQ(RecordOf(t, "img\\bg.PNG"), 1u);
  EXPECT_EQ(RecordOf(t, "SCRIPT\\START.S"), 2u);
  EXPECT_FALSE(t.Find("img\\bg.jpg", nullptr, 0));

  EXPECT_TRUE(AddU32(t, "IMG\\bg.png", 7));
  // Adding "IMG\bg.png" replaced the record of "Img\BG.png" instead of adding a third entry.
  // DataSize stays 8, two 4-byte records, so the replacement reuses the old record's space.
  EXPECT_EQ(t.Count(), 2);
  EXPECT_EQ(RecordOf(t, "img\\bg.png"), 7u);
  EXPECT_EQ(t.DataSize(), 8u);

  EXPECT_FALSE(AddU32(t, "", 3));
  EXPECT_FALSE(t.Find("", nullptr, 0));
  // A record shorter than asked for is not read past the store.
  uint8_t big[16];
  EXPECT_FALSE(t.Find("script\\start.s", big, sizeof big));
}

// kPackBuckets with 5000 added names makes the record store grow while "first" is still held in
// the lookup cache. Stepping by 97 checks 52 names, from 0 to 4947, spelled in upper case.
TEST(HashTable, RecordsStayRightWhileTheStoreGrowsAndTheCacheTurnsOver) {
  THashTable t(THashTable::kPackBuckets);
  ASSERT_TRUE(AddU32(t, "first", 100));
  EXPECT_EQ(RecordOf(t, "first"), 100u);  // now remembered by the cache
  for (uint32_t i = 0; i < 5000; ++i) ASSERT_TRUE(AddU32(t, "name" + std::to_string(i), i));
  EXPECT_EQ(RecordOf(t, "first"), 100u);
  for (uint32_t i = 0; i < 5000; i += 97) EXPECT_EQ(RecordOf(t, "NAME" + std::to_string(i)), i);
}

TEST(HashTable, RefusesNamesBeyondTheEntryLimit) {
  THashTable t(THashTable::kIndexBuckets);
  // Records of length zero are allowed, so only the name count limits the table.
  for (int i = 0; i < THashTable::kMaxEntries; ++i) ASSERT_TRUE(t.Add(std::to_string(i), nullptr, 0));
  EXPECT_FALSE(t.Add("one more", nullptr, 0));
  EXPECT_TRUE(t.Add("0", nullptr, 0));  // an existing name is still accepted
  EXPECT_EQ(t.Count(), THashTable::kMaxEntries);
}

TEST(HashTable, SavedBlocksOfBothVersionsLoadBack) {
  for (int version : {12, 13}) {
    SCOPED_TRACE(version);
    THashTable t(THashTable::kIndexBuckets);
    for (uint32_t i = 0; i < 300; ++i) AddU32(t, "Dir\\File" + std::to_string(i) + ".PNG", i * 3);
    AddU32(t, "\x83\x65\x83\x58\x83\x67.txt", 42);  // a Shift-JIS name
    TMemoryStream s;
    // Selects the version written by SaveToStream and is restored to 13 right after the save.
    GHashVersion = version;
    ASSERT_TRUE(t.SaveToStream(&s));
    GHashVersion = 13;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 10), version == 12 ? "HashVer1.2" : "HashVer1.3");

    s.SetPosition(0);
    THashTable u(THashTable::kIndexBuckets);
    ASSERT_TRUE(u.LoadFromStream(s));
    EXPECT_EQ(u.LoadedVersion(), version);
    // 300 "Dir\File" names plus the Shift-JIS one; the record of File299 is 299 * 3 = 897.
    EXPECT_EQ(u.Count(), 301);
    EXPECT_EQ(RecordOf(u, "dir\\file299.png"), 897u);
    EXPECT_EQ(RecordOf(u, "DIR\\FILE0.PNG"), 0u);
    EXPECT_EQ(RecordOf(u, "\x83\x65\x83\x58\x83\x67.TXT"), 42u);
  }
  EXPECT_FALSE(THashTable(16).SaveToStream(nullptr));
}

TEST(HashTable, VersionTextIsComparedWithoutCase) {
  // Sixteen buckets with the single entry "a" at offset 0 and 4 bytes of data, under upper-case
  // version text.
  const std::string block = BlockAround(OneEntryBody(16, 0, 4), 16, 1, 4, "HASHVER1.3");
  TMemoryStream s(block.data(), block.size());
  THashTable t(16);
  EXPECT_TRUE(t.LoadFromStream(s));
  EXPECT_TRUE(t.Find("A", nullptr, 0));
}

TEST(HashTable, UnusableBlocksThrowAndLeaveTheTableEmpty) {
  THashTable good(16);
  AddU32(good, "x", 5);
  TMemoryStream saved;
  good.SaveToStream(&saved);
  const std::string valid(reinterpret_cast<const char*>(saved.Memory()), static_cast<size_t>(saved.Size()));

  std::string wrongHeader = valid;
  wrongHeader[7] = '9';  // "HashVer9.3"
  // Each case breaks one rule of the block. A 32-bucket block goes into a 16-bucket table. Header
  // entry counts of 2 and 0 disagree with the single stored entry. Offset 5 points past 4 bytes of
  // data. A data size of 5 claims more than the body holds. Six body bytes keep the counts of
  // buckets 0 and 1 and end before the entry is complete. The last case keeps the valid first 28
  // header bytes, then claims an 8-byte packed block that is not byte-pair data.
  struct TCase {
    const char* what;
    std::string bytes;
    const char* message;  // nullptr: any message
  } cases[] = {
      // "ファイルヘッダが異なります"
      {"version text", wrongHeader,
       "\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x77\x83\x62\x83\x5f\x82\xaa\x88\xd9\x82\xc8\x82\xe8\x82\xdc\x82\xb7"},
      // "ハッシュテーブルの大きさが異なります"
      {"bucket count", BlockAround(OneEntryBody(32, 0, 4), 32, 1, 4),
       "\x83\x6e\x83\x62\x83\x56\x83\x85\x83\x65\x81\x5b\x83\x75\x83\x8b\x82\xcc\x91\xe5\x82\xab\x82\xb3\x82\xaa"
       "\x88\xd9\x82\xc8\x82\xe8\x82\xdc\x82\xb7"},
      {"short header", valid.substr(0, 20), nullptr},
      {"packed block cut short", valid.substr(0, valid.size() - 1), nullptr},
      {"entry count above the buckets' counts", BlockAround(OneEntryBody(16, 0, 4), 16, 2, 4), nullptr},
      {"entry count below the buckets' counts", BlockAround(OneEntryBody(16, 0, 4), 16, 0, 4), nullptr},
      {"record offset past the data", BlockAround(OneEntryBody(16, 5, 4), 16, 1, 4), nullptr},
      {"data size past the block", BlockAround(OneEntryBody(16, 0, 4), 16, 1, 5), nullptr},
      {"body cut inside a name", BlockAround(OneEntryBody(16, 0, 0).substr(0, 6), 16, 1, 0), nullptr},
      {"packed block is no byte-pair stream", valid.substr(0, 28) + std::string("\x08\0\0\0", 4) + "garbage!", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    THashTable t(16);
    // The table holds a name before the load, so the checks below show that a failed load also
    // discards old entries.
    AddU32(t, "before", 1);
    TMemoryStream s(c.bytes.data(), c.bytes.size());
    try {
      t.LoadFromStream(s);
      ADD_FAILURE() << "no exception";
    } catch (const EHashTableError& e) {
      // The message is compared only for the two cases that name one.
      if (c.message) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
    EXPECT_EQ(t.Count(), 0);
    EXPECT_FALSE(t.Find("before", nullptr, 0));
  }
}
