/*
 * Tests WriteSystemDataFile and ReadSystemDataFile, which store a value store and two label logs
 * under SaveData in the game folder, keyed by a number. A read followed by a write gives back the
 * same bytes. A wrong key, a cut file, a flipped byte or a section length that overstates its
 * bytes fails the read and leaves the targets unchanged, and a damaged file is copied aside with a
 * .bad suffix. LyingSectionLengthsAreRefused rewraps an edited payload with WriteChecksummedStream
 * so that only the section check can refuse it.
 */
#include "script/system_data_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/checksum.h"
#include "foundation/loose_files.h"
#include "foundation/stream.h"
#include "foundation/written_files.h"
#include "script/label_log.h"
#include "script/return_value.h"
#include "script/value_store.h"
#include "support/pack_builder.h"

namespace vnrun {
namespace {

class SystemDataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGameFolder(game_.Path());
    SetWriteLocationForTests(true);
    // The fixture's store holds one integer array "flag" of four elements, with element 3 set to
    // 42, next to one entry in each log.
    ASSERT_TRUE(store_.Declare("flag", "", false, 7, TValueKind::Integer, 0, {4, 1, 1, 1}));
    ASSERT_TRUE(store_.SetIntByName("flag", 0, false, 42, {3, 0, 0, 0}));
    fileLog_.Add("bg\\sky.png", 3, true);
    readLog_.Add("start.s@@top", 120, true);
  }
  void TearDown() override { SetWriteLocationForTests(std::nullopt); }

  // Flag reads element 3 with force set, so a lock on the variable cannot hide its value.
  static int32_t Flag(const TValue& store) {
    TReturnValue v;
    store.GetValue(store.IndexOf("flag", 0), {3, 0, 0, 0}, true, v);
    return v.Int;
  }
  std::string FileBytes() const {
    std::ifstream in(game_ / "SaveData/SystemData.dat", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteFileBytes(const std::string& bytes) const { game_.WriteFile("SaveData/SystemData.dat", bytes); }

  test::TTempFolder game_;
  TValue store_;
  TLabelLog fileLog_, readLog_;
};

TEST_F(SystemDataFileTest, RoundTrip) {
  // The last argument is the key the read must match.
  ASSERT_TRUE(WriteSystemDataFile("SystemData.dat", store_, fileLog_, readLog_, 0xABCDEF));
  const std::string bytes = FileBytes();
  TValue store;
  TLabelLog fileLog, readLog;
  ASSERT_TRUE(ReadSystemDataFile("SystemData.dat", store, fileLog, readLog, 0xABCDEF));
  EXPECT_EQ(Flag(store), 42);
  EXPECT_EQ(fileLog.Get("bg\\sky.png"), 3);
  EXPECT_EQ(readLog.Get("start.s@@top"), 120);
  // Read and written again, the file is the same to the byte.
  ASSERT_TRUE(WriteSystemDataFile("SystemData.dat", store, fileLog, readLog, 0xABCDEF));
  EXPECT_EQ(FileBytes(), bytes);
  // A name with no file behind it fails the read.
  EXPECT_FALSE(ReadSystemDataFile("Missing.dat", store, fileLog, readLog, 0xABCDEF));
}

TEST_F(SystemDataFileTest, DamageLeavesEverythingAndKeepsACopy) {
  ASSERT_TRUE(WriteSystemDataFile("SystemData.dat", store_, fileLog_, readLog_, 0xABCDEF));
  const std::string good = FileBytes();

  TValue store;
  ASSERT_TRUE(store.Declare("flag", "", false, 7, TValueKind::Integer, 0, {4, 1, 1, 1}));
  ASSERT_TRUE(store.SetIntByName("flag", 0, false, 7, {3, 0, 0, 0}));
  TLabelLog fileLog, readLog;
  fileLog.Add("kept", 1, true);

  // Another game's key.
  EXPECT_FALSE(ReadSystemDataFile("SystemData.dat", store, fileLog, readLog, 0xABCDEE));
  EXPECT_EQ(Flag(store), 7);
  EXPECT_EQ(fileLog.Get("kept"), 1);

  // Cuts and flipped bytes (the container's checksum or the sections).
  for (size_t cut = 0; cut < good.size(); cut += 97) {
    // Every 97th prefix of the good file is written and has to be refused.
    WriteFileBytes(good.substr(0, cut));
    EXPECT_FALSE(ReadSystemDataFile("SystemData.dat", store, fileLog, readLog, 0xABCDEF)) << cut;
  }
  for (size_t at : {size_t{3}, size_t{30}, size_t{400}, good.size() / 8 * 8 - 3}) {
    std::string damaged = good;
    // Flipping bit 4 of one byte is enough to fail the read wherever the byte lies.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    WriteFileBytes(damaged);
    EXPECT_FALSE(ReadSystemDataFile("SystemData.dat", store, fileLog, readLog, 0xABCDEF)) << at;
  }
  EXPECT_EQ(Flag(store), 7);
  EXPECT_EQ(fileLog.Get("kept"), 1);
  // readLog started empty, and none of the failed reads put anything in it.
  EXPECT_EQ(readLog.Count(), 0);

  // The damaged file was kept aside before anything could replace it.
  std::ifstream bad(game_ / "SaveData/SystemData.dat.bad", std::ios::binary);
  // Only the existence of the .bad file is checked, not its bytes.
  ASSERT_TRUE(bad.good());
}

TEST_F(SystemDataFileTest, LyingSectionLengthsAreRefused) {
  // A container around a valid header whose first section claims more bytes
  // than there are.
  ASSERT_TRUE(WriteSystemDataFile("SystemData.dat", store_, fileLog_, readLog_, 1));
  TValue store;
  TLabelLog fileLog, readLog;
  for (int32_t claimed : {-1, 0x7FFFFFFF, 100000}) {
    // Rewrite section 1's length inside the payload and re-wrap it.
    TMemoryStream file;
    const std::string bytes = FileBytes();
    TMemoryStream raw(bytes.data(), bytes.size());
    // The payload is taken out of its checksummed container so it can be edited and rewrapped.
    auto payload = ReadChecksummedStream(&raw);
    ASSERT_NE(payload, nullptr);
    // The edited word is the one the comment above names as section 1's length: -1, the largest
    // int32 and 100000 are each far beyond what the payload holds.
    StoreU32LE(payload->Memory() + 304, static_cast<uint32_t>(claimed));
    payload->SetPosition(0);
    // Rewrapping gives the container a valid checksum, so only the section length check can reject
    // the file.
    WriteChecksummedStream(payload.get(), &file);
    WriteFileBytes(std::string(reinterpret_cast<const char*>(file.Memory()), static_cast<size_t>(file.Size())));
    EXPECT_FALSE(ReadSystemDataFile("SystemData.dat", store, fileLog, readLog, 1)) << claimed;
  }
}

}  // namespace
}  // namespace vnrun
