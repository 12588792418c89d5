#include "foundation/turn_sin_cos.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace vnrun {
namespace {

// The same float bits as libm's, or both not a number.
void ExpectLibm(float turns) {
  const TSinCos want = SinCosOfTurnsLibm(turns), got = SinCosOfTurns(turns);
  if (std::isnan(want.s)) {
    EXPECT_TRUE(std::isnan(got.s) && std::isnan(got.c)) << turns;
    return;
  }
  EXPECT_EQ(std::bit_cast<uint32_t>(got.s), std::bit_cast<uint32_t>(want.s)) << std::hexfloat << turns;
  EXPECT_EQ(std::bit_cast<uint32_t>(got.c), std::bit_cast<uint32_t>(want.c)) << std::hexfloat << turns;
}

// Whether the fast path took it; where it does, its floats are libm's.
bool FastMatches(float turns, bool& equal) {
  TSinCos got;
  if (!SinCosOfTurnsFast(turns, got)) return false;
  const TSinCos want = SinCosOfTurnsLibm(turns);
  equal = std::bit_cast<uint32_t>(got.s) == std::bit_cast<uint32_t>(want.s) &&
          std::bit_cast<uint32_t>(got.c) == std::bit_cast<uint32_t>(want.c);
  return true;
}

// Quarter and eighth turns (results next to zero, where the fast path must
// step aside), 128ths, degrees, the tiny, the huge, powers of two around the
// fast path's limit with their neighbours, and what is not a number.
TEST(TurnSinCos, EdgeTurnsGiveLibmFloats) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> turns = {0.25f,
                              0.5f,
                              1,
                              0.75f,
                              1e-10f,
                              1e-30f,
                              std::numeric_limits<float>::min(),
                              std::numeric_limits<float>::denorm_min(),
                              0x1.07381ap-126f,
                              0x1.0p-140f,
                              3e-39f,
                              1e30f,
                              std::numeric_limits<float>::max(),
                              inf,
                              std::numeric_limits<float>::quiet_NaN()};
  for (int e = 8; e <= 16; ++e) turns.push_back(static_cast<float>(e) / 8);
  // Whole and half 128ths: where the reduction steps and where it rounds a tie.
  for (int j = 1; j <= 1024; ++j) turns.push_back(static_cast<float>(j) / 128);
  for (int degree = -1440; degree <= 1440; ++degree) {
    turns.push_back(static_cast<float>(degree) / 360);
    turns.push_back(static_cast<float>(degree) * (1.0f / 360));
  }
  for (int e = 14; e <= 22; ++e) {
    const float p = std::ldexp(1.0f, e);
    for (float t : {p, std::nextafter(p, 0.0f), std::nextafter(p, inf), p + 0.125f, p - 0.375f, p * 1.1f})
      turns.push_back(t);
  }
  for (int e = 0; e < 32; ++e) turns.push_back(std::ldexp(1.0f, -e) / 8);
  for (size_t i = 0, n = turns.size(); i < n; ++i) turns.push_back(-turns[i]);
  for (float t : turns) ExpectLibm(t);
}

// Every float of [-4, 4] with a stride (quarter turns, thirds and the small
// ones between all get their share), then a million pseudo-random float bit
// patterns over every magnitude: every float the fast path gives is libm's,
// and it steps aside rarely.
TEST(TurnSinCos, SweepsGiveLibmFloatsAndRarelyFallBack) {
  int64_t taken = 0, fellBack = 0, wrong = 0;
  auto one = [&](float t) {
    bool equal = true;
    const bool inRange = std::fabs(t) >= 0x1p-100f && std::fabs(t) < 0x1p14f;
    if (FastMatches(t, equal)) {
      ++taken;
      if (!equal) {
        ++wrong;
        ADD_FAILURE() << std::hexfloat << t;
      }
    } else if (inRange) {
      ++fellBack;
    }
    ExpectLibm(t);
  };
  const uint32_t four = std::bit_cast<uint32_t>(4.0f);
  for (uint32_t bits = 1; bits <= four && wrong < 10; bits += 1009) {
    one(std::bit_cast<float>(bits));
    one(-std::bit_cast<float>(bits));
  }
  uint32_t seed = 12345;
  for (int i = 0; i < 1000000 && wrong < 10; ++i) {
    seed = seed * 1664525u + 1013904223u;
    one(std::bit_cast<float>(seed));
  }
  EXPECT_GT(taken, 1500000);
  EXPECT_LT(fellBack, taken / 10000) << fellBack << " of " << taken;
}

}  // namespace
}  // namespace vnrun
