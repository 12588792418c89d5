/*
 * Tests the 64-bit checksum and the checksummed container built on it. KnownValues pins down how
 * zero data, a partial trailing word and a buffer under eight bytes are treated. The second test
 * checks that Checksum64 agrees with Checksum64Scalar at every length from 0 to 300 and on a long
 * buffer with an unaligned start. The third writes a container after four leading bytes and reads
 * it back from that position. It then damages copies of the container in the magic, the size
 * field, the data and the length, and expects each one to be refused.
 */
#include "foundation/checksum.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vnrun {
namespace {

TEST(ChecksumTest, KnownValues) {
  uint8_t b[16] = {};
  EXPECT_EQ(Checksum64(b, 8), 0u);  // four equal lanes fold to 0
  b[0] = 1;
  EXPECT_EQ(Checksum64(b, 8), 1u);
  // 15 bytes: only the first word counts.
  for (int i = 8; i < 15; ++i) b[i] = static_cast<uint8_t>(i * 37);
  // Bytes 8 to 14 now hold nonzero values, yet the 15-byte sum equals the 8-byte one, so a tail
  // after a whole word adds nothing.
  EXPECT_EQ(Checksum64(b, 15), Checksum64(b, 8));
  EXPECT_EQ(Checksum64(nullptr, 0), 0u);
  // A short buffer counts as one zero-padded word, so its bytes still matter.
  const uint8_t five[8] = {'1', '2', '3', '4', '5', 0, 0, 0};
  EXPECT_EQ(Checksum64(five, 5), Checksum64(five, 8));
  EXPECT_NE(Checksum64("12345", 5), Checksum64("92345", 5));
}

TEST(ChecksumTest, VectorMatchesScalarAtEveryLength) {
  std::mt19937 rng(11);
  std::vector<uint8_t> buf(4096 + 7);
  for (auto& x : buf) x = static_cast<uint8_t>(rng());
  // Lengths 0 to 300 reach every remainder modulo 8 many times over, and streaming n into the
  // message names the first length that differs.
  for (size_t n = 0; n <= 300; ++n) ASSERT_EQ(Checksum64(buf.data(), n), Checksum64Scalar(buf.data(), n)) << n;
  // Unaligned start and a long run that wraps the 16-bit key.
  std::vector<uint8_t> big(8 * 70000 + 5);
  for (auto& x : big) x = static_cast<uint8_t>(rng());
  // The buffer is 560005 bytes, so starting one byte in leaves 560004 bytes: 70000 whole words
  // plus a 4-byte tail, and 70000 words is more than 65535.
  EXPECT_EQ(Checksum64(big.data() + 1, big.size() - 1), Checksum64Scalar(big.data() + 1, big.size() - 1));
}

TEST(ChecksumTest, ContainerRoundTripsAndRefusesDamage) {
  TMemoryStream data;
  data.WriteBytes("checksummed container payload");
  TMemoryStream file;
  file.WriteU32(0xAABBCCDD);  // the container need not start at 0
  ASSERT_TRUE(WriteChecksummedStream(&data, &file));
  EXPECT_FALSE(WriteChecksummedStream(nullptr, &file));
  EXPECT_FALSE(WriteChecksummedStream(&data, nullptr));
  // The container bytes start at offset 4 of this copy, after the 0xAABBCCDD word, so each damaged
  // copy below is also read from position 4.
  const std::vector<uint8_t> good = file.Data();

  TMemoryStream in(good);
  in.SetPosition(4);
  auto back = ReadChecksummedStream(&in);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Data(), data.Data());
  // The returned stream is rewound, so a caller can read the payload without seeking first.
  EXPECT_EQ(back->Position(), 0);

  auto refuse = [&](std::vector<uint8_t> bytes, const char* why) {
    TMemoryStream s(std::move(bytes));
    s.SetPosition(4);
    EXPECT_FALSE(ReadChecksummedStream(&s)) << why;
  };
  auto flipped = good;
  // This flips a bit in the byte three past the first twelve container bytes, which the test
  // expects to count as changed data.
  flipped[4 + 12 + 3] ^= 0x40;
  refuse(flipped, "data changed");
  auto badMagic = good;
  badMagic[4] ^= 1;
  refuse(badMagic, "wrong magic");
  auto longer = good;
  // The size field sits 8 bytes into the container, and a size of 0xFFFFFFFF runs far past the 33
  // bytes that follow the header.
  StoreU32LE(&longer[4 + 8], 0xFFFFFFFFu);
  refuse(longer, "size past the end");
  refuse(std::vector<uint8_t>(good.begin(), good.end() - 1), "truncated data");
  // Keeping ten bytes leaves only six container bytes, which ends before the size field has
  // finished.
  refuse(std::vector<uint8_t>(good.begin(), good.begin() + 10), "truncated header");
  EXPECT_FALSE(ReadChecksummedStream(nullptr));
}

}  // namespace
}  // namespace vnrun
