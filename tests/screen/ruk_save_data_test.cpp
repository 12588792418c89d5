/*
 * Exercises the save container: a fixed-size header of texts and a date, an optional 15-bit bitmap
 * thumbnail and the game data, written under a seed with or without encipherment and compression.
 * The fixture points the game folder at a temporary folder and turns on the write location, which
 * TearDown clears again. MakeSave builds one full save that every test writes. The tests cover
 * round trips, the header's byte layout, refusals that leave loaded content intact, checksummed
 * payloads whose counts do not match the bytes, and texts cut at character boundaries.
 */
#include "screen/ruk_save_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "foundation/checksum.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/stream.h"
#include "foundation/written_files.h"
#include "graphics/argb8888.h"
#include "support/pack_builder.h"

namespace vnrun {
namespace {

class SaveDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGameFolder(game_.Path());
    SetWriteLocationForTests(true);
  }
  void TearDown() override { SetWriteLocationForTests(std::nullopt); }

  // Reads a whole file as raw bytes so that two writes can be compared exactly.
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A save of a few kilobytes of game data with a 3x2 thumbnail.
  TRukSaveData MakeSave(uint32_t seed) {
    TRukSaveData save(seed);
    save.SetHeaderAt(45000.5, "Chapter 1", "\x83\x65\x83\x58\x83\x67", "", "t4",
                     "newest backlog text that is longer than thirty characters");
    TARGB8888 picture;
    picture.SetSize(3, 2);
    picture.ScanLine(0)[0] = 0xFFFF0000;
    picture.ScanLine(1)[2] = 0xFF0000FF;
    save.SetThumbnail(picture);
    TMemoryStream data;
    // 2000 values of i % 37 give 8000 bytes of data.
    for (int i = 0; i < 2000; ++i) data.WriteI32(i % 37);
    save.SetData(data);
    return save;
  }
  test::TTempFolder game_;
};

TEST_F(SaveDataTest, RoundTripEveryFlagCombination) {
  for (bool enciphered : {false, true}) {
    for (bool compressed : {false, true}) {
      TRukSaveData save = MakeSave(0x1234);
      ASSERT_TRUE(save.SaveToFile("SaveData\\data01.svd", enciphered, compressed));
      TRukSaveData loaded(0x1234);
      // Both read flags are true here; the header-only case below shows that false, false loads
      // neither the thumbnail nor the data.
      ASSERT_TRUE(loaded.LoadFromFile("SaveData\\data01.svd", true, true));
      EXPECT_EQ(loaded.Enciphered(), enciphered);
      EXPECT_EQ(loaded.Compressed(), compressed);
      EXPECT_EQ(loaded.HeaderText(1), "Chapter 1");
      EXPECT_EQ(loaded.HeaderText(2), "\x83\x65\x83\x58\x83\x67");
      // Text 5 is kept to 30 bytes: "newest backlog text that is lo".
      EXPECT_EQ(loaded.HeaderText(5), "newest backlog text that is lo");
      EXPECT_DOUBLE_EQ(loaded.Date(), 45000.5);
      ASSERT_NE(loaded.Data(), nullptr);
      ASSERT_EQ(loaded.Data()->Size(), 8000);
      // Offset 4 * 36 = 144 reads the 37th value, 36 % 37 = 36.
      loaded.Data()->SetPosition(4 * 36);
      EXPECT_EQ(loaded.Data()->ReadI32(), 36);
      EXPECT_EQ(loaded.Thumbnail(), save.Thumbnail());
      // Loaded and saved again, the file is the same to the byte.
      const std::string first = Bytes(game_ / "SaveData/data01.svd");
      ASSERT_TRUE(loaded.SaveToFile("SaveData\\data01.svd", enciphered, compressed));
      EXPECT_EQ(Bytes(game_ / "SaveData/data01.svd"), first);
    }
  }
}

TEST_F(SaveDataTest, HeaderLayoutAndThumbnailPixels) {
  TRukSaveData save = MakeSave(7);
  ASSERT_TRUE(save.SaveToFile("SaveData\\a.svd", true, true));
  const auto& h = save.Header();
  // The header starts with the magic "RUKSAVE110". Bytes 16 and 17 are both 1 for this enciphered,
  // compressed save.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data()), 10), "RUKSAVE110");
  EXPECT_EQ(h[16], 1);
  EXPECT_EQ(h[17], 1);
  // Each text sits in a 128-byte field made of a length byte and 127 bytes of text. Text 1's
  // length byte is at 26, so text 5's is at 26 + 4 * 128 = 538, holding the cut length 30.
  EXPECT_EQ(h[26], 9);  // length byte of text 1
  EXPECT_EQ(h[538], 30);
  for (size_t i = 698; i < 1024; ++i) ASSERT_EQ(h[i], 0) << i;

  // 15-bit bitmap: 3 pixels of 2 bytes padded to 8 bytes a row, bottom-up.
  const auto& bmp = save.Thumbnail();
  // The thumbnail is 54 header bytes plus two rows. Each row has 3 pixels of 2 bytes, that is 6
  // bytes, padded to 8. Byte 28 holds the 16 bits per pixel.
  ASSERT_EQ(bmp.size(), 54u + 16u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[28], 16);
  // Rows are stored bottom-up, so the top row starts at 54 + 8. Red 0xFFFF0000 becomes 0x1F << 10
  // = 0x7C00.
  EXPECT_EQ(LoadU16LE(&bmp[54 + 8 + 0]), 0x7C00) << "top-left red, in the second file row";
  // The bottom-right pixel is the third in the first stored row, at 54 + 2 * 2. Blue becomes
  // 0x001F.
  EXPECT_EQ(LoadU16LE(&bmp[54 + 4]), 0x001F) << "bottom-right blue, in the first file row";
}

TEST_F(SaveDataTest, RefusalsLeaveTheObjectUnchanged) {
  TRukSaveData save = MakeSave(0x55);
  TRukSaveData empty(0x55);
  // With no game data the save is refused and no file appears at all.
  EXPECT_FALSE(empty.SaveToFile("SaveData\\x.svd", true, true)) << "no game data";
  EXPECT_TRUE(ReadPathFor("SaveData\\x.svd").empty());
  ASSERT_TRUE(save.SaveToFile("SaveData\\s.svd", true, true));

  TRukSaveData other(0x56);
  // A different seed fails even a header-only read.
  EXPECT_FALSE(other.LoadFromFile("SaveData\\s.svd", false, false)) << "another seed";
  EXPECT_FALSE(other.LoadFromFile("SaveData\\missing.svd", true, true));

  // A header-only read still checks the check block, and loads no data.
  TRukSaveData headerOnly(0x55);
  ASSERT_TRUE(headerOnly.LoadFromFile("SaveData\\s.svd", false, false));
  EXPECT_EQ(headerOnly.Data(), nullptr);
  EXPECT_TRUE(headerOnly.Thumbnail().empty());
  EXPECT_EQ(headerOnly.HeaderText(1), "Chapter 1");

  // Cuts and flipped bytes fail, and what was loaded stays.
  const std::string file = Bytes(game_ / "SaveData/s.svd");
  // Every 97th length, from 0 upward, is a truncated file and must be refused.
  for (size_t cut = 0; cut < file.size(); cut += 97) {
    EXPECT_FALSE(headerOnly.LoadFromBytes(reinterpret_cast<const uint8_t*>(file.data()), cut, true, true)) << cut;
  }
  for (size_t at : {size_t{0}, size_t{20}, size_t{700}, file.size() / 2, file.size() - 1}) {
    std::string damaged = file;
    // Flipping bit 0x40 at the start, in the header, in the middle and at the last byte must each
    // be refused.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x40);
    EXPECT_FALSE(headerOnly.LoadFromBytes(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size(), true, true))
        << at;
  }
  EXPECT_EQ(headerOnly.HeaderText(1), "Chapter 1");
}

TEST_F(SaveDataTest, LyingCountsAreRefused) {
  // Builds a container around a payload whose counts are set by hand.
  TRukSaveData save = MakeSave(9);
  ASSERT_TRUE(save.SaveToFile("SaveData\\c.svd", false, false));
  // The payload is the header, a thumbnail count, a data count and one zero 32-bit value. It is
  // wrapped by WriteChecksummedStream, so the checksum passes and only the counts can make the
  // load fail.
  auto payloadWith = [&](uint32_t thumbCount, uint32_t dataCount) {
    TMemoryStream payload;
    payload.WriteBuffer(save.Header().data(), kSaveHeaderSize);
    payload.WriteU32(thumbCount);
    payload.WriteU32(dataCount);
    payload.WriteU32(0);
    TMemoryStream file;
    payload.SetPosition(0);
    WriteChecksummedStream(&payload, &file);
    return file;
  };
  TRukSaveData target(9);
  for (auto [thumb, data] :
       {std::pair{0xFFFFFFFFu, 0u}, std::pair{0u, 5u}, std::pair{8u, 0u}, std::pair{0u, 0x7FFFFFFFu}}) {
    TMemoryStream file = payloadWith(thumb, data);
    EXPECT_FALSE(target.LoadFromBytes(file.Memory(), static_cast<size_t>(file.Size()), true, true))
        << thumb << " " << data;
  }
  // A data count of 4 takes exactly the trailing zero value, and with a thumbnail count of 0 the
  // thumbnail stays empty.
  TMemoryStream ok = payloadWith(0, 4);
  EXPECT_TRUE(target.LoadFromBytes(ok.Memory(), static_cast<size_t>(ok.Size()), true, true));
  EXPECT_TRUE(target.Thumbnail().empty());
}

TEST_F(SaveDataTest, TextsAreCutAtCharacterBoundaries) {
  TRukSaveData save(1);
  std::string longText(126, 'a');
  // 126 bytes plus a two-byte character would make 128, over the 127-byte limit, so the whole
  // character is dropped rather than split.
  longText += "\x82\xA0";  // a two-byte character across the 127-byte limit
  save.SetHeaderAt(0, longText, std::string(300, 'b'), "", "", "\x82\xA0");
  EXPECT_EQ(save.HeaderText(1), std::string(126, 'a'));
  EXPECT_EQ(save.HeaderText(2), std::string(127, 'b'));
  EXPECT_EQ(save.HeaderText(5), "\x82\xA0");
}

}  // namespace
}  // namespace vnrun
