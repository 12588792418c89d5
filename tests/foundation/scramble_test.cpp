/*
 * Checks ScrambleBuffer, which scrambles whole 8-byte words under a seed with each word chained
 * into the next: direction 0 scrambles and direction 1 restores. ScrambleBufferScalar must give
 * the same bytes, and ScrambleString maps a string to one of the same length in either direction.
 */
#include "foundation/scramble.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vnrun {
namespace {

TEST(ScrambleTest, BufferRoundTripsAndLeavesTailAlone) {
  std::mt19937 rng(5);
  // Sizes below, at and around multiples of 8, plus a large odd size, so tails of 0 to 7 bytes are
  // covered.
  for (size_t n : {size_t{0}, size_t{7}, size_t{8}, size_t{15}, size_t{16}, size_t{1000}, size_t{65541}}) {
    std::vector<uint8_t> plain(n);
    for (auto& x : plain) x = static_cast<uint8_t>(rng());
    auto buf = plain;
    ScrambleBuffer(buf.data(), n, 0, 0x1234);
    // Under 8 bytes there is no whole word, so the buffer may still equal plain.
    if (n >= 8) {
      EXPECT_NE(buf, plain) << n;
    }
    // The last size mod 8 bytes are never touched.
    EXPECT_TRUE(
        std::equal(buf.end() - static_cast<ptrdiff_t>(n % 8), buf.end(), plain.end() - static_cast<ptrdiff_t>(n % 8)));
    ScrambleBuffer(buf.data(), n, 1, 0x1234);
    EXPECT_EQ(buf, plain) << n;
  }
}

TEST(ScrambleTest, VectorMatchesScalar) {
  std::mt19937 rng(9);
  std::vector<uint8_t> plain(300);
  for (auto& x : plain) x = static_cast<uint8_t>(rng());
  // Every length from 0 to 300 in both directions, so each word count and tail length is compared
  // across both functions.
  for (size_t n = 0; n <= plain.size(); ++n) {
    for (int direction : {0, 1}) {
      auto a = plain, b = plain;
      ScrambleBuffer(a.data(), n, direction, 0xDEADBEEF);
      ScrambleBufferScalar(b.data(), n, direction, 0xDEADBEEF);
      ASSERT_EQ(a, b) << n << " " << direction;
    }
  }
}

TEST(ScrambleTest, SeedAndChainingMatter) {
  std::vector<uint8_t> zeros(64, 0);
  auto a = zeros, b = zeros;
  ScrambleBuffer(a.data(), a.size(), 0, 1);
  ScrambleBuffer(b.data(), b.size(), 0, 2);
  EXPECT_NE(a, b);
  // A change in one word changes every later scrambled word.
  auto c = zeros;
  // Byte 8 starts the second word: the first word matches the unchanged run, and words 2 to 7 all
  // differ.
  c[8] = 1;
  ScrambleBuffer(c.data(), c.size(), 0, 1);
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 8, c.begin()));
  for (size_t w = 2; w < 8; ++w)
    EXPECT_FALSE(std::equal(a.begin() + 8 * w, a.begin() + 8 * w + 8, c.begin() + 8 * w)) << w;
  // Unscrambling with the wrong seed does not restore the data.
  ScrambleBuffer(a.data(), a.size(), 1, 3);
  EXPECT_NE(a, zeros);
}

TEST(ScrambleTest, StringIsItsOwnInverse) {
  const std::string name = "script\\\x83\x41\x83\x43.s";
  const std::string s = ScrambleString(name, 0, 77);
  EXPECT_NE(s, name);
  EXPECT_EQ(s.size(), name.size());
  // Direction 0 and direction 1 give the same string.
  EXPECT_EQ(ScrambleString(name, 1, 77), s);
  EXPECT_EQ(ScrambleString(s, 1, 77), name);
  EXPECT_EQ(ScrambleString("", 0, 77), "");
}

}  // namespace
}  // namespace vnrun
