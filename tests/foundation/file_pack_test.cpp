/*
 * Tests reading packs made by the test pack builder. THashFilePack pairs a TFilePack with an
 * optional .hash index file that lies next to it. Each of versions 10, 20 and 30 is built with and
 * without a hash file, and with compression and scrambling together on or off. The tests check
 * name lookup in any letter case, the hiding of names a smaller index omits, and packs that sit
 * inside a larger file. They also cover damaged trailers, hash files and entries, checksum
 * failures with their callback and switch, the size limit on checksum tests, creating a pack, and
 * a missing pack file. The helpers read and write raw bytes so a built pack can be damaged at
 * known offsets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/file_pack.h"
#include "foundation/pack_format.h"
#include "foundation/pack_writer.h"
#include "foundation/stream.h"
#include "support/pack_builder.h"

using namespace vnrun;
using vnrun::test::BuildPack;
using vnrun::test::TPackBuildOptions;
using vnrun::test::TPackFile;
using vnrun::test::TTempFolder;

namespace {

std::string ReadAll(const std::string& path) {
  // The stream is binary, so the CRLF pairs and high bytes in the payloads are read back
  // unchanged.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
  // The trunc flag lets a shortened, damaged copy fully replace the longer pack on disk.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Text(const std::unique_ptr<TMemoryStream>& m) {
  if (!m) return "<none>";
  return std::string(reinterpret_cast<const char*>(m->Memory()), static_cast<size_t>(m->Size()));
}

// "テスト\データ.txt" in Shift-JIS: the second byte of ソ-like characters can
// be 0x5C, so names are never split at raw backslash bytes.
const std::string kJapaneseName = "\x83\x65\x83\x58\x83\x67\\\x83\x66\x81\x5b\x83\x5e.txt";

// The five entries cover a binary image, a large repetitive script for compression, a Shift-JIS
// name, an empty file and a file under eight bytes. Tests rely on this order, using entry 0 for
// "Img\\BG.png", entry 2 for kJapaneseName and entry 4 for "odd.bin".
std::vector<TPackFile> SampleFiles() {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i % 37) + "\r\n";
  return {
      {"Img\\BG.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, '\x7f')},
      {"Script\\StartUp.s", big},
      {kJapaneseName, "sjis"},
      {"empty.txt", ""},
      {"odd.bin", "12345"},  // shorter than one scrambled word
  };
}

// Position of entry i's 28-byte record in a version 1.0 pack written without
// scrambling of names mattering (names keep their length).
size_t RecordPosition(const std::string& pack, int entry) {
  // The last 8 bytes of a version 1.0 pack give the index offset. Each index item is a u16 name
  // length, then the name, then a 28-byte record. For entry 1 the walk goes: index offset, plus 2
  // plus the length of name 0, plus 28, plus 2 plus the length of name 1. The entry passed must be
  // below the entry count.
  size_t pos = static_cast<size_t>(LoadU64LE(pack.data() + pack.size() - 8));
  for (int i = 0;; ++i) {
    pos += 2 + LoadU16LE(pack.data() + pos);
    if (i == entry) return pos;
    pos += kPackEntryRecordSize;
  }
}

}  // namespace

class FilePackVersions : public ::testing::TestWithParam<int> {};

TEST_P(FilePackVersions, FindsEveryEntryWhateverTheCaseOfItsName) {
  TTempFolder dir;
  const auto files = SampleFiles();
  for (bool withHash : {false, true}) {
    for (bool plain : {false, true}) {
      SCOPED_TRACE(testing::Message() << "hash " << withHash << " plain " << plain);
      TPackBuildOptions o;
      o.version = GetParam();
      o.writeHash = withHash;
      // Compression and scrambling are switched together, so plain means a build with neither one.
      o.compress = o.scramble = !plain;
      const std::string path = BuildPack(dir.Path(), "data0.pack", files, o);

      THashFilePack pack(path, true);
      ASSERT_FALSE(pack.Invalid()) << pack.ErrorText();
      // The pair has an index exactly when the builder wrote a .hash file.
      EXPECT_EQ(pack.HashIndex() != nullptr, withHash);
      ASSERT_NE(pack.Pack(), nullptr);
      EXPECT_EQ(pack.Pack()->Version(), GetParam());
      EXPECT_EQ(pack.Pack()->Count(), static_cast<int>(files.size()));
      // Both the folder part and the extension differ in case from the stored "Img\\BG.png".
      EXPECT_TRUE(pack.Exists("img\\bg.PNG"));
      EXPECT_EQ(Text(pack.Open("img\\bg.PNG")), files[0].bytes);
      for (const auto& f : files) {
        EXPECT_EQ(Text(pack.Open(f.name)), f.bytes) << f.name;
        // The pair's Open and the pack's own OpenByName must give the same bytes for every entry.
        EXPECT_EQ(Text(pack.Pack()->OpenByName(f.name)), f.bytes) << f.name;
      }
      // The stored name comes back byte for byte, including the 0x5C trail byte inside it.
      EXPECT_EQ(pack.Pack()->EntryName(2), kJapaneseName);
      EXPECT_FALSE(pack.Exists("img\\bg.jpg"));
      EXPECT_EQ(pack.Open("img\\bg.jpg"), nullptr);
      // Indexes of -1 and Count lie outside the entries, and both give null instead of throwing.
      EXPECT_EQ(pack.Pack()->OpenEntry(-1), nullptr);
      EXPECT_EQ(pack.Pack()->OpenEntry(static_cast<int>(files.size())), nullptr);
    }
  }
}

TEST_P(FilePackVersions, AHashFileListingFewerNamesHidesTheOthers) {
  TTempFolder dir;
  TPackBuildOptions o;
  o.version = GetParam();
  o.hashNames = {"Script\\StartUp.s"};
  const std::string path = BuildPack(dir.Path(), "data3.pack", SampleFiles(), o);
  // The pair checks the index before the pack, so only the single name the index lists can be
  // found through it.
  THashFilePack pack(path, false);
  ASSERT_FALSE(pack.Invalid()) << pack.ErrorText();
  EXPECT_TRUE(pack.Exists("script\\startup.s"));
  EXPECT_NE(pack.Open("script\\startup.s"), nullptr);
  EXPECT_FALSE(pack.Exists("Img\\BG.png"));
  EXPECT_EQ(pack.Open("Img\\BG.png"), nullptr);
  EXPECT_TRUE(pack.Pack()->Exists("Img\\BG.png"));  // the pack itself still holds it
}

TEST_P(FilePackVersions, APackInsideALargerFileOpensFromItsRange) {
  TTempFolder dir;
  TPackBuildOptions o;
  o.version = GetParam();
  const std::string pack = ReadAll(BuildPack(dir.Path(), "p.pack", SampleFiles(), o));
  const std::string outer = dir / "outer.bin";
  WriteAll(outer, std::string(100, 'x') + pack + std::string(50, 'y'));
  TFilePack p(outer, false);
  EXPECT_TRUE(p.Invalid());  // the whole file ends in junk
  // The range from 100 to 100 plus the pack size covers exactly the pack's bytes, leaving out the
  // 'x' prefix and the 'y' suffix.
  ASSERT_TRUE(p.Open(outer, 100, 100 + pack.size())) << p.ErrorText();
  EXPECT_EQ(Text(p.OpenByName("odd.bin")), "12345");
  EXPECT_FALSE(p.Open(outer, 100, 150 + pack.size() + 1000));  // past the end of the file
}

INSTANTIATE_TEST_SUITE_P(Versions, FilePackVersions, ::testing::Values(10, 20, 30));

// Each case builds a fresh pack without a hash file, damages one spot counted back from the end,
// and expects the pack to be invalid with error text and no visible entries. In version 1.0 the
// entry count sits at 12 bytes from the end and the index offset at 8 bytes from the end. Versions
// 2 and 3 use a trailer of kPackTrailerSize bytes, with a hash size at byte 32 of it.
TEST(FilePack, DamagedTrailersMakeThePackInvalid) {
  TTempFolder dir;
  struct TCase {
    const char* what;
    int version;
    void (*damage)(std::string& pack);
  } cases[] = {
      {"signature", 10, [](std::string& p) { p[p.size() - 28 + 12] = '9'; }},
      {"cut to a few bytes", 10, [](std::string& p) { p = p.substr(p.size() - 20); }},
      {"entry count too large", 10, [](std::string& p) { StoreU32LE(&p[p.size() - 12], 0x7FFFFFFF); }},
      {"index offset past the end", 10, [](std::string& p) { StoreU64LE(&p[p.size() - 8], 1ull << 40); }},
      {"index cut short", 10, [](std::string& p) { StoreU64LE(&p[p.size() - 8], p.size() - 40); }},
      {"check field v2", 20, [](std::string& p) { p[p.size() - kPackTrailerSize + 3] ^= 1; }},
      {"check field v3", 30, [](std::string& p) { p[p.size() - kPackTrailerSize + 30] ^= 1; }},
      {"key table v3", 30, [](std::string& p) { p[p.size() - kPackTrailerSize + 100] ^= 1; }},
      {"hash size past the start", 30,
       [](std::string& p) { StoreU32LE(&p[p.size() - kPackTrailerSize + 32], 0xFFFFFFF0u); }},
      {"hash block damaged", 20,
       [](std::string& p) {
         // The hash block lies directly before the trailer, so its first byte is at the file size
         // minus the trailer size minus hashSize.
         const size_t hashSize = LoadU32LE(&p[p.size() - kPackTrailerSize + 32]);
         p[p.size() - kPackTrailerSize - hashSize] = 'X';  // its version text
       }},
      {"cut inside the trailer", 30, [](std::string& p) { p = p.substr(p.size() - 500); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPackBuildOptions o;
    o.version = c.version;
    o.writeHash = false;
    const std::string path = BuildPack(dir.Path(), "data0.pack", SampleFiles(), o);
    std::string bytes = ReadAll(path);
    c.damage(bytes);
    WriteAll(path, bytes);
    THashFilePack pack(path, true);
    EXPECT_TRUE(pack.Invalid());
    EXPECT_FALSE(pack.ErrorText().empty());
    EXPECT_FALSE(pack.Exists("Img\\BG.png"));
  }
}

TEST(FilePack, ADamagedHashFileMakesThePairInvalid) {
  TTempFolder dir;
  const std::string path = BuildPack(dir.Path(), "data0.pack", SampleFiles());
  // The .hash file sits next to the pack, and keeping only its first 40 bytes makes the pair
  // invalid even though the pack is intact.
  const std::string hash = ReplaceFileExtension(path, ".hash");
  WriteAll(hash, ReadAll(hash).substr(0, 40));
  EXPECT_TRUE(THashFilePack(path, false).Invalid());
}

TEST(FilePack, ADamagedEntryThrowsTheReadFailureWithItsName) {
  TTempFolder dir;
  TPackBuildOptions o;
  o.version = 10;
  o.writeHash = false;
  const std::string path = BuildPack(dir.Path(), "data0.pack", SampleFiles(), o);
  std::string bytes = ReadAll(path);
  // The first 8 bytes of a record are the entry's offset, so an offset of size minus 10 makes
  // entry 0 start 10 bytes before the end of the file.
  StoreU64LE(&bytes[RecordPosition(bytes, 0)], bytes.size() - 10);  // entry 0 now reaches past the end
  WriteAll(path, bytes);

  THashFilePack pack(path, false);
  // Opening still succeeds, because a damaged record is only found when that entry is read.
  ASSERT_FALSE(pack.Invalid()) << pack.ErrorText();
  EXPECT_THROW(pack.Pack()->OpenEntry(0), EFilePackError);
  try {
    pack.Open("Img\\BG.png");
    ADD_FAILURE() << "no exception";
  } catch (const EFilePackError& e) {
    // The message is kPackReadFailedMessage followed by the stored name, not the name that was
    // asked for.
    EXPECT_EQ(std::string(e.what()), std::string(kPackReadFailedMessage) + "Img\\BG.png");
  }
  EXPECT_EQ(Text(pack.Open("odd.bin")), "12345");  // the other entries still read
}

TEST(FilePack, ChecksumFailureIsReportedOnceUnlessTheSwitchIsOff) {
  TTempFolder dir;
  TPackBuildOptions o;
  o.version = 10;
  // With both options off, the file holds the entry bytes as they are, so the record's offset
  // points straight at "12345".
  o.compress = o.scramble = false;
  const std::string path = BuildPack(dir.Path(), "data0.pack", SampleFiles(), o);
  std::string bytes = ReadAll(path);
  const uint64_t offset = LoadU64LE(&bytes[RecordPosition(bytes, 4)]);  // "odd.bin"
  bytes[offset] = '9';
  WriteAll(path, bytes);

  THashFilePack pack(path, true);
  std::vector<std::string> reported;
  pack.SetCrcErrorProc([&](const std::string& name) { reported.push_back(name); });
  // An upper-case request fails the checksum, and the callback receives the stored name "odd.bin"
  // once.
  EXPECT_EQ(pack.Open("ODD.BIN"), nullptr);
  EXPECT_EQ(reported, std::vector<std::string>{"odd.bin"});

  GCrcCheckEnabled = false;
  auto m = pack.Open("odd.bin");
  // The switch is restored before any assertion, so a failure cannot leave the checksum test
  // turned off for later tests.
  GCrcCheckEnabled = true;
  EXPECT_EQ(Text(m), "92345");
  // No second report came while the switch was off.
  EXPECT_EQ(reported.size(), 1u);
}

TEST(FilePack, EntriesOf16MiBOrMoreAreNotChecksumTested) {
  TTempFolder dir;
  const std::string path = dir / "data0.pack";
  {
    // The "big" entry is stored first at offset 0, and "below" follows at kPackChecksumLimit,
    // which lets both be damaged at known offsets.
    TFilePackWriter w(path, 10);
    std::string big(kPackChecksumLimit, 'a');
    TPackEntryOptions plain{false, false};
    w.Add("big", big, plain);
    big.pop_back();
    w.Add("below", big, plain);
    w.Finish();
  }
  std::string bytes = ReadAll(path);
  bytes[5] = 'b';                       // inside "big"
  bytes[kPackChecksumLimit + 5] = 'b';  // inside "below"
  WriteAll(path, bytes);
  TFilePack pack(path, false);
  int failures = 0;
  pack.SetCrcErrorProc([&](const std::string&) { ++failures; });
  auto big = pack.OpenByName("big");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->Memory()[5], 'b');
  // The entry one byte under the limit fails its checksum while the entry at the limit is returned
  // as it is, so sizes at or over the limit are not checked.
  EXPECT_EQ(pack.OpenByName("below"), nullptr);
  EXPECT_EQ(failures, 1);
}

TEST(FilePack, CreatingMakesAnEmptyPackThatOpensAgain) {
  TTempFolder dir;
  // The files "old contents" and "stale" stand in the way, to show that creating does not depend
  // on what was there before.
  const std::string path = dir.WriteFile("new.pack", "old contents");
  dir.WriteFile("new.hash", "stale");
  {
    THashFilePack created(path, false, true);
    EXPECT_FALSE(created.Invalid());
    EXPECT_FALSE(created.Exists("anything"));
  }
  THashFilePack reopened(path, false);
  EXPECT_FALSE(reopened.Invalid()) << reopened.ErrorText();
  EXPECT_EQ(reopened.Pack()->Count(), 0);
  // Reopening is not invalid even though a "stale" .hash file had been present.
  EXPECT_EQ(reopened.HashIndex(), nullptr);  // nothing writes the index of a created pack
}

TEST(FilePack, WithoutAPackFileNothingExists) {
  TTempFolder dir;
  THashFilePack pack(dir / "data9.pack", false);
  // A missing pack file is not an error: the pair stays valid, but it has no pack and finds
  // nothing.
  EXPECT_FALSE(pack.Invalid());
  EXPECT_EQ(pack.Pack(), nullptr);
  EXPECT_FALSE(pack.Exists("a"));
  EXPECT_EQ(pack.Open("a"), nullptr);
}
