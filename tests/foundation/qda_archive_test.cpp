/*
 * Builds QDA archives in memory and checks that QDALoadFromStream and QDALoadFromFile find entries
 * by id in any case, expand byte-pair packed entries, and raise EQDAError for each kind of damage.
 * An archive is a 256-byte header holding the compression flag, a signature and the entry count,
 * then one 268-byte record per entry, then the stored bytes of each entry in order. Load wraps an
 * archive in a TMemoryStream and copies the loaded stream's bytes back into a string for
 * comparison.
 */
#include <gtest/gtest.h>

#include "foundation/loose_files.h"
#include "foundation/qda_archive.h"
#include "support/pack_builder.h"

using namespace vnrun;

namespace {

// The id goes into the record's name field and stored is written verbatim after the table.
// expandedSize is only what the record claims, so a case can make it disagree with the data.
struct TQdaEntry {
  std::string id;
  std::string stored;
  uint32_t expandedSize;
};

// Header, entry table, then the entries' bytes in order.
std::string BuildQda(uint8_t compression, const std::vector<TQdaEntry>& entries) {
  // Byte 0 is the compression flag, bytes 4..7 the signature and bytes 8..11 the little-endian
  // entry count; the rest stays zero.
  std::string out(256, '\0');
  out[0] = static_cast<char>(compression);
  out.replace(4, 4, "QDA0");
  StoreU32LE(out.data() + 8, static_cast<uint32_t>(entries.size()));
  // Data starts after the header and every record: with two entries the first entry's bytes begin
  // at 256 + 2 * 268 = 792.
  size_t offset = 256 + entries.size() * 268;
  for (const auto& e : entries) {
    std::string rec(268, '\0');
    StoreU32LE(rec.data(), static_cast<uint32_t>(offset));
    StoreU32LE(rec.data() + 4, static_cast<uint32_t>(e.stored.size()));
    StoreU32LE(rec.data() + 8, e.expandedSize);
    // Record layout: data offset, stored size, expanded size, then the id from byte 12,
    // zero-padded.
    rec.replace(12, e.id.size(), e.id);
    out += rec;
    // Offsets advance in the same order as the second loop appends the data, so each record points
    // at its own bytes.
    offset += e.stored.size();
  }
  for (const auto& e : entries) out += e.stored;
  return out;
}

std::string Load(const std::string& archive, std::string_view id) {
  TMemoryStream m(archive.data(), archive.size());
  auto s = QDALoadFromStream(m, id);
  return std::string(reinterpret_cast<const char*>(s->Memory()), static_cast<size_t>(s->Size()));
}

// Four little-endian bytes, used both for block lengths and for patching fields in damaged cases.
std::string U32(uint32_t v) {
  std::string s(4, '\0');
  StoreU32LE(s.data(), v);
  return s;
}

// Block 1: code 200 stands for "ab" (codes 0..199 and 201..255 literal);
// packed 200 200 'c' gives "ababc". Block 2: all literal, "xyz".
const std::string kTwoBlocks = std::string("\xFF\x80\xC6\x61\x62\xB6", 6) + U32(3) +
                               "\xC8\xC8"
                               "c" +
                               std::string("\xFF\x80\xFE", 3) + U32(3) + "xyz";

TEST(QdaArchive, FindsEntriesByIdInAnyCase) {
  std::string qda = BuildQda(0, {{"Surface01", "first", 5}, {"surface02", "second!", 7}});
  EXPECT_EQ(Load(qda, "SURFACE02"), "second!");
  EXPECT_EQ(Load(qda, "surface01"), "first");
}

// The requested path uses a backslash and different case from the file written, so the loader
// resolves it against the folder set by SetGameFolder.
TEST(QdaArchive, FilesAreFoundUnderTheGameFolderInAnyCase) {
  test::TTempFolder game;
  game.WriteFile("System/Surface.QDA", BuildQda(0, {{"a", "x", 1}}));
  SetGameFolder(game.Path());
  auto s = QDALoadFromFile("system\\surface.qda", "A");
  EXPECT_EQ(s->Size(), 1);
}

// With compression flag 1, the two blocks give 5 + 3 = 8 bytes, matching the stated size.
TEST(QdaArchive, ExpandsBytePairBlocks) {
  std::string qda = BuildQda(1, {{"a", kTwoBlocks, 8}});
  EXPECT_EQ(Load(qda, "A"), "ababcxyz");
}

TEST(QdaArchive, AMissingIdNamesItInTheMessage) {
  std::string qda = BuildQda(0, {{"a", "x", 1}});
  try {
    Load(qda, "nope");
    FAIL();
  } catch (const EQDAError& e) {
    // "アーカイブ内には指定されたID 'nope' を持つデータが見つかりません"
    EXPECT_EQ(
        std::string(e.what()),
        "\x83\x41\x81\x5b\x83\x4a\x83\x43\x83\x75\x93\xe0\x82\xc9\x82\xcd\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xbd"
        "ID 'nope' \x82\xf0\x8e\x9d\x82\xc2\x83\x66\x81\x5b\x83\x5e\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc"
        "\x82\xb9\x82\xf1");
  }
}

// Each case changes one field or byte range of a valid packed archive, and each one must raise
// EQDAError instead of returning data.
TEST(QdaArchive, DamagedArchivesRaiseErrors) {
  const std::string good = BuildQda(1, {{"a", kTwoBlocks, 8}});
  auto patched = [&](size_t at, std::string bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // Offsets of the single entry record and of its packed data in good.
  const size_t entry = 256, data = 256 + 268;
  struct {
    const char* what;
    std::string archive;
  } cases[] = {
      {"short header", good.substr(0, 200)},
      {"signature", patched(4, "QDA1")},
      {"count past the end", patched(8, U32(1000))},
      {"offset past the end", patched(entry, U32(100000))},
      {"size past the end", patched(entry + 4, U32(1000))},
      {"entry at offset 0", patched(entry, U32(0))},
      {"stated size too small", patched(entry + 8, U32(7))},
      {"stated size too large", patched(entry + 8, U32(9))},
      {"stated size huge", patched(entry + 8, U32(0xFFFFFFFF))},
      {"pair table past code 255", patched(data, "\xFF\x80\xFF")},
      {"packed length past the end", patched(data + 6, U32(50))},
      // Code 200 stands for (201, 'b') and code 201 for (200, 'y').
      {"codes that expand into each other",
       BuildQda(1, {{"a", std::string("\xFF\x80\xC6\xC9\x62\x00\xC8\x79\xB5", 9) + U32(1) + "\xC8", 8}})},
      {"truncated entry", good.substr(0, good.size() - 2)},
  };
  for (const auto& c : cases) {
    TMemoryStream m(c.archive.data(), c.archive.size());
    EXPECT_THROW(QDALoadFromStream(m, "a"), EQDAError) << c.what;
  }
  // A file that does not exist raises the same error type as a damaged one.
  EXPECT_THROW(QDALoadFromFile("/no/such/file.qda", "a"), EQDAError);
}

}  // namespace
