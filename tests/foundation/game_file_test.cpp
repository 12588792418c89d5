/*
 * Tests the layer that maps script file names to bytes. It covers NormalizePath, pack sets opened
 * into numbered slots, loose files in the game folder, hooks for special names, the file cache,
 * and the paths used for written files. GameFileTest builds packs in GameData of a temporary game
 * folder that TGameFolderScope makes current. It sets GCrcCheckEnabled to true around each test,
 * because some tests turn it off. The tests show the order of lookup: a loose script hides a
 * packed one, a packed copy is opened before a loose file of the same name, and the highest pack
 * slot wins. Names must match in any letter case, Shift-JIS names must map to UTF-8 names on disk,
 * and no name may leave the game folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "foundation/cache.h"
#include "foundation/error_log.h"
#include "foundation/file_pack.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/sjis.h"
#include "foundation/written_files.h"
#include "support/game_folder_scope.h"
#include "support/pack_builder.h"

using namespace vnrun;

namespace {

std::string Text(const std::unique_ptr<TMemoryStream>& m) {
  if (!m) return "<none>";
  return std::string(reinterpret_cast<const char*>(m->Memory()), static_cast<size_t>(m->Size()));
}

// A game folder with GameData\, made the current game; every global of the
// game-file layer is reset around each test.
class GameFileTest : public ::testing::Test, public test::TGameFolderScope {
 protected:
  void SetUp() override { GCrcCheckEnabled = true; }
  // Two tests below switch the checksum test off and leave it off, so TearDown turns it back on.
  void TearDown() override { GCrcCheckEnabled = true; }
  std::string Pack(int slot, const std::vector<test::TPackFile>& files, const test::TPackBuildOptions& o = {}) {
    // For example, slot 7 builds "GameData/data7.pack".
    return test::BuildPack(game_ / "GameData", "data" + std::to_string(slot) + ".pack", files, o);
  }
  test::TTempFolder& game_ = folder_;
};

TEST(NormalizePath, SeparatorsAndDotDotParts) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"img/bg.png", "img\\bg.png"},
      {"\\img\\bg.png", "img\\bg.png"},
      {"/img//bg.png", "img\\bg.png"},
      {"img\\\\\\bg.png", "img\\bg.png"},
      {"/img//sub\\..\\bg.png", "img\\bg.png"},
      {"img\\sub\\..\\..\\img\\bg.png", "img\\bg.png"},
      {"..\\img\\bg.png", "..\\img\\bg.png"},  // a leading ".." has nothing to cancel
      {"a\\..\\..\\b", "..\\b"},
      {"Img\\a..b.PNG", "Img\\a..b.PNG"},
      {"", ""},
      // 表 is 0x95 0x5C: its trail byte is no separator.
      {"\x95\x5c\\..\\x", "x"},
      {"\x95\x5c/a", "\x95\x5c\\a"},
  };
  // Separators become backslashes, leading and repeated separators are dropped, and "x\\.." pairs
  // cancel. For example, in "a\\..\\..\\b" the "a" cancels the first "..", but the second has
  // nothing to cancel and is kept, giving "..\\b". A ".." inside a name such as "a..b" is left
  // alone.
  for (const auto& c : cases) EXPECT_EQ(NormalizePath(c.in), c.out) << c.in;
}

TEST_F(GameFileTest, PackedNamesAreFoundInAnyLetterCase) {
  Pack(0, {{"Img\\BG.png", "bg"}});
  ASSERT_TRUE(OpenPackSet("GameData\\"));
  EXPECT_TRUE(PackSlotUsed(0));
  // A name found in a pack resolves to the spelling that was asked for, not to the stored
  // "Img\\BG.png".
  EXPECT_EQ(ResolveGameFile("img\\bg.PNG"), "img\\bg.PNG");
  EXPECT_EQ(Text(OpenGameFile("img/bg.PNG")), "bg");
  EXPECT_EQ(Text(OpenGameFile("img\\none.png")), "<none>");
  // PackFolder is the full folder path with a trailing separator.
  EXPECT_EQ(PackFolder(), game_ / "GameData/");
}

TEST_F(GameFileTest, TheHighestPackSlotWins) {
  Pack(3, {{"a.txt", "three"}, {"only3.txt", "3"}});
  Pack(7, {{"a.txt", "seven"}});
  ASSERT_TRUE(OpenPackSet("gamedata"));  // the folder's case does not matter either
  EXPECT_FALSE(PackSlotUsed(0));
  // Both slots hold a.txt and slot 7 supplies it, while a name only slot 3 holds is still found
  // there.
  EXPECT_EQ(Text(OpenGameFile("A.TXT")), "seven");
  EXPECT_EQ(Text(OpenGameFile("only3.txt")), "3");
}

TEST_F(GameFileTest, APackAndItsIndexAreFoundWhateverTheCaseOfTheirFileNames) {
  test::TPackBuildOptions o;
  o.hashNames = {"shown.txt"};
  test::BuildPack(game_ / "GameData", "DATA0.PACK", {{"shown.txt", "s"}, {"hidden.txt", "h"}}, o);
  // Only the extension of the index file changes case, and it is still found.
  std::filesystem::rename(game_ / "GameData/DATA0.hash", game_ / "GameData/DATA0.HASH");
  ASSERT_TRUE(OpenPackSet("GameData\\"));
  EXPECT_EQ(Text(OpenGameFile("shown.txt")), "s");
  EXPECT_EQ(ResolveGameFile("hidden.txt"), "");  // the index lists only "shown.txt"
}

TEST_F(GameFileTest, LooseFilesAreFoundInAnyLetterCase) {
  game_.WriteFile("Img/Bg.PNG", "loose");
  EXPECT_EQ(ResolveGameFile("img\\bg.png"), "img\\bg.png");
  EXPECT_EQ(Text(OpenGameFile("img\\bg.png")), "loose");
  EXPECT_EQ(Text(OpenGameFile("IMG/BG.png")), "loose");
  EXPECT_EQ(ResolveGameFile("img"), "");  // a folder is no file
}

TEST_F(GameFileTest, ShiftJisNamesFindTheirUtf8FilesOnDisk) {
  game_.WriteFile("表示/背景.PNG", "sjis");
  // 表示\背景.png in Shift-JIS; 表 ends in 0x5C, which must not split the name.
  const std::string name = "\x95\x5c\x8e\xa6\\\x94\x77\x8c\x69.png";
  // The Shift-JIS folder and file names are matched to their UTF-8 names on disk, and ".png"
  // matches ".PNG".
  EXPECT_EQ(Text(OpenGameFile(name)), "sjis");
  EXPECT_EQ(ResolveGameFile("\x95\x5c\x8e\xa6\\nothing.png"), "");
}

TEST_F(GameFileTest, ALooseScriptHidesThePackedOneWhateverItsCase) {
  Pack(0, {{"foo.s", "packed"}, {"bar.s", "packed bar"}});
  game_.WriteFile("Foo.S", "loose");
  ASSERT_TRUE(OpenPackSet("GameData\\"));
  // A loose Foo.S hides packed foo.s completely, so the name neither resolves nor opens, while
  // bar.s still comes from the pack.
  EXPECT_EQ(ResolveGameFile("foo.s"), "");
  EXPECT_EQ(OpenGameFile("foo.s"), nullptr);
  EXPECT_EQ(Text(OpenGameFile("bar.s")), "packed bar");
}

TEST_F(GameFileTest, ALooseFileIsFoundFirstButThePackedCopyIsOpened) {
  Pack(0, {{"img\\bg.png", "packed"}});
  game_.WriteFile("img/bg.png", "loose");
  ASSERT_TRUE(OpenPackSet("GameData\\"));
  EXPECT_EQ(ResolveGameFile("img\\bg.png"), "img\\bg.png");
  // Resolving finds the loose file, yet opening reads the packed bytes.
  EXPECT_EQ(Text(OpenGameFile("img\\bg.png")), "packed");
}

TEST_F(GameFileTest, NamesNeverLeaveTheGameFolder) {
  test::TTempFolder outer;
  outer.WriteFile("secret.txt", "secret");
  outer.WriteFile("game/inside.txt", "inside");
  SetGameFolder(outer / "game");
  // Each of these names climbs above the game folder once normalized, so it resolves to "" and
  // opens nothing.
  for (const char* name : {"..\\secret.txt", "../secret.txt", "a\\..\\..\\secret.txt", "\\..\\secret.txt"}) {
    EXPECT_EQ(ResolveGameFile(name), "") << name;
    EXPECT_EQ(OpenGameFile(name), nullptr) << name;
  }
  // A leading "." part is refused.
  EXPECT_EQ(ResolveLooseFile(".\\inside.txt"), "");
  // "sub\\..\\inside.txt" normalizes to "inside.txt" before the lookup, so it opens even though
  // sub does not exist.
  EXPECT_EQ(Text(OpenGameFile("sub\\..\\inside.txt")), "inside");
}

TEST_F(GameFileTest, TheCacheKeepsStreamsUpTo2MiBAndHandsOutCopies) {
  const std::string big(kMaxCachedGameStream, 'b');
  // fits.bin is exactly kMaxCachedGameStream bytes and over.bin is one byte larger; they are
  // stored uncompressed.
  Pack(0, {{"fits.bin", big}, {"over.bin", big + "x"}}, {.compress = false});
  ASSERT_TRUE(OpenPackSet("GameData\\"));
  // The limit computed for a size of 0 still admits a stream of kMaxCachedGameStream bytes, as
  // fits.bin shows.
  GFileCache()->SetLimit(CacheLimitsFromSize(0).file);

  auto first = OpenGameFile("fits.bin");
  ASSERT_NE(first, nullptr);
  first->Memory()[0] = 'X';
  // The cache is asked with a different letter case from the one used to open the file.
  EXPECT_TRUE(GFileCache()->Contains("FITS.bin"));
  EXPECT_EQ(Text(OpenGameFile("fits.bin")), big);  // the change did not reach the cache

  ASSERT_NE(OpenGameFile("over.bin"), nullptr);
  // One byte over the limit is enough to keep a stream out of the cache.
  EXPECT_FALSE(GFileCache()->Contains("over.bin"));

  FlushFileCache();
  EXPECT_EQ(GFileCache()->Count(), 0u);
}

TEST_F(GameFileTest, AChecksumFailureIsReportedAndOpensNothing) {
  std::string packFile = Pack(0, {{"a.txt", "0123456789abcdef"}}, {.compress = false, .scramble = false});
  {
    TFilePack probe(packFile, false);
    ASSERT_FALSE(probe.Invalid());
    // The entry is stored plain, so its record's offset is the file position of its first data
    // byte, and XOR with 0xFF changes that byte. The probe closes at the end of the block, before
    // the set is opened.
    uint64_t at = probe.EntryRecord(probe.IndexOf("a.txt")).offset;
    auto bytes = ReadWholeFile(packFile);
    bytes->Memory()[at] ^= 0xFF;
    bytes->SaveToFile(packFile);
  }
  std::vector<std::string> reported;
  SetCrcErrorHandler([&](const std::string& name) { reported.push_back(name); });
  ASSERT_TRUE(OpenPackSet("GameData\\"));
  EXPECT_EQ(OpenGameFile("a.txt"), nullptr);
  ASSERT_EQ(reported.size(), 1u);
  // The name is normalized before the comparison, because the reported spelling may differ from
  // the one that was asked for.
  EXPECT_EQ(NormalizeName(reported[0]), "a.txt");

  GCrcCheckEnabled = false;
  // The first byte is the flipped one, so only the remaining 15 bytes are compared.
  EXPECT_EQ(Text(OpenGameFile("a.txt")).substr(1), "123456789abcdef");
}

TEST_F(GameFileTest, ADamagedEntryIsLoggedAndOpensNothing) {
  std::string packFile = Pack(0, {{"a.txt", std::string(4000, 'a')}}, {.compress = true, .scramble = false});
  {
    TFilePack probe(packFile, false);
    const auto& rec = probe.EntryRecord(probe.IndexOf("a.txt"));
    ASSERT_NE(rec.compressed, 0u);
    auto bytes = ReadWholeFile(packFile);
    StoreU32LE(bytes->Memory() + rec.offset + 8, 0x7FFFFFFF);  // an expanded size the expander refuses
    bytes->SaveToFile(packFile);
  }
  // The checksum test is off, so the failure comes from expanding the entry and not from its
  // checksum.
  GCrcCheckEnabled = false;
  ASSERT_TRUE(OpenPackSet("GameData\\"));
  EXPECT_EQ(OpenGameFile("a.txt"), nullptr);
  ASSERT_EQ(ScriptErrorCount(), 1u);
  // "[ERROR]:" then "パッケージからの読み込みに失敗しました:" and the name.
  EXPECT_EQ(ScriptErrorList()[0],
            "[ERROR]:\x83\x70\x83\x62\x83\x50\x81\x5b\x83\x57\x82\xa9\x82\xe7\x82\xcc\x93\xc7\x82\xdd\x8d\x9e"
            "\x82\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd:a.txt");
}

TEST_F(GameFileTest, AnInvalidPackStopsTheOpeningOfTheSet) {
  Pack(0, {{"a.txt", "a"}});
  // data1.pack is 100 'z' bytes and cannot be read as a pack. The set stops at that slot, so slot
  // 2 is never opened even though its pack is valid, and one error is logged.
  game_.WriteFile("GameData/data1.pack", std::string(100, 'z'));
  Pack(2, {{"b.txt", "b"}});
  EXPECT_FALSE(OpenPackSet("GameData\\"));
  EXPECT_TRUE(PackSlotUsed(0));
  EXPECT_FALSE(PackSlotUsed(1));
  EXPECT_FALSE(PackSlotUsed(2));
  EXPECT_EQ(ScriptErrorCount(), 1u);

  ResetGameFileState();
  test::TTempFolder empty;
  // Both a folder with no packs and a missing folder make OpenPackSet return false.
  EXPECT_FALSE(OpenPackSet(empty.Path()));
  EXPECT_FALSE(OpenPackSet("NoSuchFolder\\"));
}

TEST_F(GameFileTest, HooksServeNamesNeitherPacksNorFilesHold) {
  Pack(0, {{"packed.png", "p"}});
  game_.WriteFile("loose.png", "l");
  ASSERT_TRUE(OpenPackSet("GameData\\"));
  // The name hook claims every "$$$" name and also loose.png, so such names resolve as they are.
  // The loader gives bytes only for "$$$shot".
  SetSpecialImageNameHandler([](const std::string& n) { return n.rfind("$$$", 0) == 0 || n == "loose.png"; });
  SetSpecialImageLoader([](const std::string& n) {
    return n == "$$$shot" ? std::make_unique<TMemoryStream>(std::vector<uint8_t>{'h'}) : nullptr;
  });
  EXPECT_EQ(ResolveGameFile("$$$other"), "$$$other");
  EXPECT_EQ(Text(OpenGameFile("$$$shot")), "h");
  EXPECT_EQ(Text(OpenGameFile("packed.png")), "p");
  // The open hook comes before loose files and answers for them too.
  EXPECT_EQ(OpenGameFile("loose.png"), nullptr);
}

TEST_F(GameFileTest, WrittenFilesGoToTheUserFolderWhenTheGameCannotBeWritten) {
  game_.WriteFile("SaveData/Slot1.svd", "shipped");
  game_.WriteFile("SaveData/slot2.svd", "game copy");
  test::TTempFolder user;
  SetWriteLocationForTests(false, user.Path());

  // The name is kept as it is asked for under the user folder, because the user folder has no file
  // with a different spelling.
  std::string path = WritePathFor("savedata\\slot1.svd");
  EXPECT_EQ(path, user / "savedata/slot1.svd");
  ASSERT_TRUE(AtomicWriteFile(path, std::string_view("mine")));
  EXPECT_EQ(ReadPathFor("SaveData\\Slot1.svd"), path);                          // the user's copy first
  // The game's copy is found under its own lower-case spelling, not under the spelling that was
  // asked for.
  EXPECT_EQ(ReadPathFor("SaveData\\Slot2.svd"), game_ / "SaveData/slot2.svd");  // else the game's
  EXPECT_EQ(Text(OpenGameFile("savedata\\slot1.svd")), "mine");
  // A name that climbs out gets no write path at all.
  EXPECT_EQ(WritePathFor("..\\outside.txt"), "");

  SetWriteLocationForTests(true);
  EXPECT_EQ(WritePathFor("SAVEDATA\\SLOT1.SVD"), game_ / "SaveData/Slot1.svd");  // existing spellings kept
  EXPECT_TRUE(DeleteWrittenFile("savedata\\slot1.svd"));
  EXPECT_EQ(ReadPathFor("SaveData\\Slot1.svd"), "");
}

TEST_F(GameFileTest, AtomicWritesReplaceWholeFilesAndLeaveNoTemporaries) {
  std::string path = WritePathFor("GameData\\System\\config.txt");
  ASSERT_TRUE(AtomicWriteFile(path, std::string_view("old")));
  ASSERT_TRUE(AtomicWriteFile(path, std::string_view("new")));
  EXPECT_EQ(Text(ReadWholeFile(path)), "new");
  int files = 0;
  // is_regular_file gives 0 or 1 for each directory entry, so a count of one after two writes
  // means no temporary was left behind.
  for (const auto& e : std::filesystem::directory_iterator(game_ / "GameData/System")) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  // The folder of the target is not created, so writing into a missing folder fails.
  EXPECT_FALSE(AtomicWriteFile(game_ / "no/such/folder/x", std::string_view("x")));
}

TEST_F(GameFileTest, AWriteRemovesTemporariesThatKilledWritesLeftBehind) {
  const std::string path = WritePathFor("SaveData\\data01.svd");
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  auto make = [&](const std::string& file, bool old) {
    const std::filesystem::path p = folder / file;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    // ASSERT_NE works here only because the lambda returns void.
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Setting the write time back one hour makes the file count as long untouched.
    if (old) std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) - std::chrono::hours(1));
  };
  make(".data01.svd.tmpAb12Cd", false);  // this file's own: stale whatever its age
  make(".data02.svd.tmpXy34Zw", true);   // another file's, long untouched
  make(".data03.svd.tmpQq56Rr", false);  // another file's, maybe still being written
  make("notes.tmpAb12Cd", true);         // not of our naming
  make(".data04.svd.tmpAb1", true);
  make(".data05.svd.tmp-b12Cd", true);
  make("data06.svd", true);
  // The cases show what the write removes: its own file's ".name.tmpXXXXXX" temporaries at any
  // age, and other files' temporaries only when they are old. Names with a different prefix, a
  // shorter suffix or a '-' in the suffix are kept, and so is an ordinary file like data06.svd.
  ASSERT_TRUE(AtomicWriteFile(path, std::string_view("saved")));
  std::set<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(folder)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"data01.svd", ".data03.svd.tmpQq56Rr", "notes.tmpAb12Cd", ".data04.svd.tmpAb1",
                                         ".data05.svd.tmp-b12Cd", "data06.svd"}));
}

}  // namespace
