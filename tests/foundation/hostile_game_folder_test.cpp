// A game folder is untrusted: links, FIFOs and stale or sparse files planted
// in it must neither redirect the engine's writes, nor block it, nor make a
// name open the wrong entry, nor cost memory the data does not hold.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/cache.h"
#include "foundation/error_log.h"
#include "foundation/file_pack.h"
#include "foundation/folders_beneath.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/pack_format.h"
#include "foundation/settings_files.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "support/game_folder_scope.h"
#include "support/pack_builder.h"
#include "support/watchdog.h"

using namespace vnrun;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string FileBytes(const std::string& path) {
  auto m = ReadWholeFile(path);
  return m ? std::string(reinterpret_cast<const char*>(m->Memory()), static_cast<size_t>(m->Size())) : "<missing>";
}

std::string Text(const std::unique_ptr<TMemoryStream>& m) {
  if (!m) return "<none>";
  return std::string(reinterpret_cast<const char*>(m->Memory()), static_cast<size_t>(m->Size()));
}

bool IsRegularNotLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void MakeFifo(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

class HostileGameFolder : public ::testing::Test, public test::TGameFolderScope {
 protected:
  test::TTempFolder& game_ = folder_;
  test::TTempFolder elsewhere_;
};

}  // namespace

TEST_F(HostileGameFolder, WrittenFilesReplaceALinkAndNeverWriteThroughIt) {
  const std::string victim = elsewhere_.WriteFile("victim.txt", "precious");
  const std::string log = game_ / "ERRORLOG.txt";
  fs::create_symlink(victim, log);
  ErrorLog("first");
  EXPECT_EQ(FileBytes(victim), "precious");
  EXPECT_TRUE(IsRegularNotLink(log));
  EXPECT_EQ(FileBytes(log), "[ERROR]:first\r\n");

  // A link planted between two lines: the append is refused silently.
  fs::remove(log);
  fs::create_symlink(victim, log);
  ErrorLog("second");
  EXPECT_EQ(FileBytes(victim), "precious");
  EXPECT_EQ(ScriptErrorCount(), 2u);

  // The user settings and their back-up.
  const std::string config = game_ / "GameData/System/config.txt";
  fs::create_directories(game_ / "GameData/System");
  fs::create_symlink(victim, config);
  fs::create_symlink(victim, config + ".bak");
  TSystemData record;
  ConfigDefaults(record);
  ASSERT_TRUE(SaveUserConfigFile(record));
  EXPECT_EQ(FileBytes(victim), "precious");
  EXPECT_TRUE(IsRegularNotLink(config));
  EXPECT_TRUE(IsRegularNotLink(config + ".bak"));

  // A stream created over a link refuses it.
  const std::string other = game_ / "other.dat";
  fs::create_symlink(victim, other);
  EXPECT_THROW(TFileStream(other, TFileStream::TMode::Create), EStreamError);
  EXPECT_EQ(FileBytes(victim), "precious");
}

// Folder links in a game folder are followed by writes only while they stay
// inside it, with openat2 and on kernels without it alike.
TEST_F(HostileGameFolder, WritesNeverFollowAFolderLinkOutOfTheGameFolder) {
  for (const bool byHand : {false, true}) {
    SCOPED_TRACE(byHand ? "by hand" : "kernel");
    ForceBeneathFallbackForTests(byHand);
    test::TTempFolder outside;
    const std::string victim = outside.WriteFile("victim.txt", "precious");
    fs::remove_all(game_ / "SaveData");
    fs::remove_all(game_ / "GameData");
    fs::create_directory_symlink(outside.Path(), game_ / "SaveData");
    fs::create_directories(game_ / "GameData");
    fs::create_directory_symlink(outside.Path(), game_ / "GameData/System");

    ::testing::internal::CaptureStderr();
    TWriteRefusal why = TWriteRefusal::None;
    EXPECT_EQ(WritePathFor("SaveData\\victim.txt", &why), "");
    EXPECT_EQ(why, TWriteRefusal::Outside);
    // A path worked out before the link was planted is refused as well.
    EXPECT_FALSE(AtomicWriteFile(game_ / "SaveData/victim.txt", std::string_view("game bytes")));
    EXPECT_FALSE(DeleteWrittenFile("SaveData\\victim.txt"));
    EXPECT_EQ(ReadWrittenFile(ReadPathFor("SaveData\\victim.txt")), nullptr);
    TSystemData record;
    ConfigDefaults(record);
    EXPECT_FALSE(SaveUserConfigFile(record));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(game_ / "SaveData/victim.txt"), std::string::npos) << said;
    EXPECT_NE(said.find(game_ / "GameData/System/config.txt"), std::string::npos) << said;

    EXPECT_EQ(FileBytes(victim), "precious");
    EXPECT_EQ(fs::directory_iterator(outside.Path())->path().filename(), "victim.txt");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.Path()), fs::directory_iterator()), 1);
    EXPECT_EQ(ScriptErrorCount(), 0u);

    // A relative link that stays inside is followed.
    fs::remove(game_ / "SaveData");
    fs::create_directories(game_ / "saves");
    fs::create_directory_symlink("saves", game_ / "SaveData");
    const std::string path = WritePathFor("SaveData\\data01.svd");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(AtomicWriteFile(path, std::string_view("save")));
    EXPECT_EQ(FileBytes(game_ / "saves/data01.svd"), "save");
    ASSERT_NE(ReadWrittenFile(ReadPathFor("SaveData\\data01.svd")), nullptr);
    EXPECT_TRUE(DeleteWrittenFile("SaveData\\data01.svd"));
    EXPECT_FALSE(fs::exists(game_ / "saves/data01.svd"));
  }
  ForceBeneathFallbackForTests(false);
}

TEST_F(HostileGameFolder, FifosNamedLikeDataFilesAreSkippedWithoutBlocking) {
  test::BuildPack(game_ / "GameData", "data1.pack", {{"a.txt", "one"}});
  MakeFifo(game_ / "GameData/data0.pack");
  test::TPackBuildOptions noHash;
  noHash.writeHash = false;
  test::BuildPack(game_ / "GameData", "data2.pack", {{"b.txt", "two"}}, noHash);
  MakeFifo(game_ / "GameData/data2.hash");
  MakeFifo(game_ / "GameData/System/config.txt");
  MakeFifo(game_ / "ERRORLOG.txt");
  MakeFifo(game_ / "loose.txt");

  test::MustFinishWithin(20s, "opening data beside FIFOs", [&] {
    EXPECT_EQ(ReadWholeFile(game_ / "loose.txt"), nullptr);
    ASSERT_TRUE(OpenPackSet("GameData\\"));
    EXPECT_FALSE(PackSlotUsed(0));
    EXPECT_EQ(Text(OpenGameFile("a.txt")), "one");
    EXPECT_EQ(Text(OpenGameFile("b.txt")), "two");
    EXPECT_EQ(OpenGameFile("loose.txt"), nullptr);

    TSystemData record;
    ConfigDefaults(record);
    LoadUserConfigFile(record);
    EXPECT_TRUE(SaveUserConfigFile(record));

    ErrorLog("x");
  });
  EXPECT_TRUE(IsRegularNotLink(game_ / "ERRORLOG.txt"));

  // A FIFO planted after the first line: the append fails, the line is kept.
  fs::remove(game_ / "ERRORLOG.txt");
  MakeFifo(game_ / "ERRORLOG.txt");
  test::MustFinishWithin(20s, "appending to a FIFO log", [] { ErrorLog("y"); });
  EXPECT_EQ(ScriptErrorCount(), 2u);
}

TEST_F(HostileGameFolder, AHashIndexOfAnotherPackIsDroppedForItsPack) {
  // The ".hash" of a pack holding y.s and x.s in that order, beside a pack
  // holding x.s and y.s: every record of it names the other entry.
  test::TTempFolder other;
  test::BuildPack(other.Path(), "data0.pack", {{"y.s", "wrong"}, {"x.s", "wrong"}});
  test::BuildPack(game_ / "GameData", "data0.pack", {{"x.s", "X"}, {"y.s", "Y"}, {"z.s", "Z"}});
  fs::copy_file(other / "data0.hash", game_ / "GameData/data0.hash", fs::copy_options::overwrite_existing);

  ASSERT_TRUE(OpenPackSet("GameData\\"));
  EXPECT_EQ(PackSlot(0)->HashIndex(), nullptr);
  EXPECT_EQ(Text(OpenGameFile("x.s")), "X");
  EXPECT_EQ(Text(OpenGameFile("Y.S")), "Y");
  EXPECT_EQ(Text(OpenGameFile("z.s")), "Z");  // the pack serves its own directory
}

TEST_F(HostileGameFolder, AValidPartialHashIndexStillHidesWhatItLacks) {
  test::TPackBuildOptions o;
  o.hashNames = {"y.s"};
  test::BuildPack(game_ / "GameData", "data0.pack", {{"x.s", "X"}, {"y.s", "Y"}}, o);
  ASSERT_TRUE(OpenPackSet("GameData\\"));
  EXPECT_NE(PackSlot(0)->HashIndex(), nullptr);
  EXPECT_EQ(Text(OpenGameFile("y.s")), "Y");
  EXPECT_EQ(Text(OpenGameFile("x.s")), "<none>");
}

TEST_F(HostileGameFolder, TwoReadOnlyGamesOfTheSameNameKeepSeparateUserFolders) {
  test::TTempFolder parents;
  test::TTempFolder xdg;
  fs::create_directories(parents / "a/game/GameData");
  fs::create_directories(parents / "b/game/GameData");
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const std::string saved = oldXdg ? oldXdg : "";
  ::setenv("XDG_DATA_HOME", xdg.Path().c_str(), 1);

  SetWriteLocationForTests(false);
  SetGameFolder(parents / "a/game");
  const std::string first = UserDataFolder();
  ErrorLog("from a");
  SetGameFolder(parents / "b/game");
  const std::string second = UserDataFolder();
  ClearErrorLog();
  ErrorLog("from b");

  if (oldXdg)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  EXPECT_NE(first, second);
  EXPECT_EQ(fs::path(first).parent_path(), fs::path(xdg / "vnrun"));
  EXPECT_EQ(fs::path(first).filename().string().rfind("game-", 0), 0u) << first;
  EXPECT_EQ(FileBytes(first + "/ERRORLOG.txt"), "[ERROR]:from a\r\n");
  EXPECT_EQ(FileBytes(second + "/ERRORLOG.txt"), "[ERROR]:from b\r\n");
  // The same folder reached through another spelling keeps its name.
  EXPECT_EQ(UserFolderName(parents / "a/./game/"), UserFolderName(parents / "a/game"));
}

TEST_F(HostileGameFolder, AChecksumMismatchReachesTheHandler) {
  test::TPackBuildOptions o;
  o.version = 10;
  o.compress = o.scramble = false;
  const std::string pack = test::BuildPack(game_ / "GameData", "data0.pack", {{"Start.s", "@@top\r\n"}}, o);
  {
    std::fstream f(pack, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0);
    f.put('#');  // the first stored byte
  }
  std::vector<std::string> reported;
  SetCrcErrorHandler([&](const std::string& name) { reported.push_back(name); });
  ASSERT_TRUE(OpenPackSet("GameData\\"));
  EXPECT_EQ(OpenGameFile("start.s"), nullptr);
  EXPECT_EQ(reported, std::vector<std::string>{"Start.s"});
}

// Peak resident memory since the last reset, in bytes; -1 when the kernel
// cannot reset it.
static long long ResetAndReadPeak(bool reset) {
  if (reset) {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    if (!clear) return -1;
  }
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
  return -1;
}

TEST_F(HostileGameFolder, ASparsePackCostsNoMemoryForItsClaimedIndexSpan) {
  // A gigabyte of holes whose tail claims one entry at offset 0: the index
  // span is the whole file, the entry takes 30 bytes.
  const std::string path = game_ / "GameData/data0.pack";
  fs::create_directories(game_ / "GameData");
  constexpr uint64_t kSize = uint64_t{1} << 30;
  {
    std::ofstream f(path, std::ios::binary);
    f.seekp(static_cast<std::streamoff>(kSize - kPackTailSize));
    uint8_t tail[kPackTailSize] = {};
    std::memcpy(tail, kPackSignature10.data(), kPackSignature10.size());
    StoreU32LE(tail + 16, 1);
    StoreU64LE(tail + 20, 0);
    f.write(reinterpret_cast<const char*>(tail), sizeof tail);
  }
  if (ResetAndReadPeak(true) < 0) GTEST_SKIP() << "peak memory cannot be reset here";
  const long long before = ResetAndReadPeak(false);
  TFilePack pack(path, false);
  const long long peak = ResetAndReadPeak(false);
  ASSERT_FALSE(pack.Invalid()) << pack.ErrorText();
  EXPECT_EQ(pack.Count(), 1);
  EXPECT_LT(peak - before, 64ll << 20);
}

TEST_F(HostileGameFolder, MoreEntriesThanAnIndexCanNameAreRefused) {
  const std::string path = game_ / "data0.pack";
  const uint32_t count = 65536;
  std::string bytes(count * (2 + kPackEntryRecordSize), '\0');
  uint8_t tail[kPackTailSize] = {};
  std::memcpy(tail, kPackSignature10.data(), kPackSignature10.size());
  StoreU32LE(tail + 16, count);
  bytes.append(reinterpret_cast<const char*>(tail), sizeof tail);
  std::ofstream(path, std::ios::binary) << bytes;
  TFilePack pack(path, false);
  EXPECT_TRUE(pack.Invalid());
}

// A loader that says from an entry's first bytes how much it reads: a large
// entry is read no further, whether in a pack (scrambled or not) or loose.
TEST_F(HostileGameFolder, AnEntryIsReadOnlyAsFarAsItsLoaderNeeds) {
  std::string noise(kPackChecksumLimit + 4096, '\0');
  uint32_t x = 12345;
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  test::TPackBuildOptions plain;
  plain.compress = false;
  test::BuildPack(game_ / "GameData", "data0.pack", {{"large.bin", noise}, {"small.bin", noise.substr(0, 5000)}},
                  plain);
  game_.WriteFile("loose.bin", noise);
  ASSERT_TRUE(OpenPackSet("GameData\\"));
  size_t shown = 0;
  const auto firstBytes = [&](int64_t count) {
    return [&shown, count](const uint8_t*, size_t headSize, int64_t) {
      shown = headSize;
      return count;
    };
  };
  for (const char* name : {"large.bin", "loose.bin"}) {
    SCOPED_TRACE(name);
    for (int64_t count : {int64_t{0}, int64_t{13}, int64_t{1000}, int64_t{kEntryHeadBytes} + 77}) {
      const auto m = OpenGameFile(name, firstBytes(count));
      EXPECT_EQ(shown, kEntryHeadBytes);
      EXPECT_EQ(Text(m), noise.substr(0, static_cast<size_t>(count)));
    }
    EXPECT_EQ(Text(OpenGameFile(name, firstBytes(-1))), noise);
  }
  // An entry small enough for its checksum is checked whole, and a part of
  // an entry is never kept as the entry.
  EXPECT_EQ(Text(OpenGameFile("small.bin", firstBytes(10))), noise.substr(0, 5000));
  GFileCache()->SetLimit(64 << 20);
  OpenGameFile("large.bin", firstBytes(10));
  EXPECT_EQ(Text(OpenGameFile("large.bin")), noise);
}

TEST_F(HostileGameFolder, ASparseEntryCostsOnlyWhatItsLoaderReads) {
  constexpr uint64_t kSize = uint64_t{2} << 30;
  test::BuildSparsePack(game_ / "GameData", "data0.pack", {{"big.bin", "head", kSize}});
  ASSERT_TRUE(OpenPackSet("GameData\\"));
  if (ResetAndReadPeak(true) < 0) GTEST_SKIP() << "peak memory cannot be reset here";
  const long long before = ResetAndReadPeak(false);
  const auto m = OpenGameFile("big.bin", [](const uint8_t* head, size_t, int64_t size) -> int64_t {
    EXPECT_EQ(size, static_cast<int64_t>(kSize));
    return std::memcmp(head, "head", 4) == 0 ? 4 : -1;
  });
  const long long peak = ResetAndReadPeak(false);
  EXPECT_EQ(Text(m), "head");
  EXPECT_LT(peak - before, 16ll << 20);
}
