#include "graphics/animation_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vnrun {
namespace {

bool SameState(const TABMPDrawState& a, const TABMPDrawState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TABMPDrawState StateWith(float v, uint32_t add, uint32_t mul, int alpha) {
  TABMPDrawState st;
  st.X = v;
  st.Y = -v;
  st.W = 7;  // not touched by a key
  st.Depth = v * 0.5f;
  st.Rotation = -0.0f;
  st.Angle2 = v;
  st.Angle3 = 0.0f;
  st.Factor = v;
  st.Src = {v, -0.0f, 3, 4};
  st.Src2 = {0.0f, v, 5, 6};
  st.AddColour = add;
  st.MulColour = mul;
  st.Alpha = alpha;
  return st;
}

TKeyEntry KeyWith(float v, uint32_t add, uint32_t mul, int alpha) {
  TKeyEntry k;
  k.X = v;
  k.Y = 0.0f;
  k.Depth = -0.0f;
  k.Rotation = 0.0f;
  k.Angle2 = -v;
  k.Angle3 = v;
  k.Factor = v;
  k.SrcX = -0.0f;
  k.SrcY = v;
  k.AddColour = add;
  k.MulColour = mul;
  k.Alpha = alpha;
  return k;
}

// Signed zeros (a key of +0.0 turns -0.0 into +0.0), numbers that are not,
// infinities and colours with their top bytes set come out as the plain
// version gives them.
TEST(AnimationKey, FastPathMatchesThePlainOne) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {0.0f, -0.0f, 1.5f, -3.25f, 1e-40f, 3e38f, inf, -inf, nan};
  const uint32_t colours[] = {0, 0xFFFFFF, 0xFF000000, 0x80FF7F01, 0x00C08040, 0xFFFFFFFF, 0x7F7F7F};
  const int alphas[] = {255, 0, 160, 1, -40, 300};
  for (float sv : values)
    for (float kv : values)
      for (uint32_t a : colours)
        for (uint32_t b : colours)
          for (int alpha : alphas) {
            const TKeyEntry key = KeyWith(kv, b, a, alpha);
            TABMPDrawState fast = StateWith(sv, a, b, alpha == 255 ? 99 : alpha);
            TABMPDrawState plain = fast;
            TABMPDrawState firstOnly = fast;
            ApplyKeyEntry(key, fast);
            ApplyKeyEntry(key, firstOnly, false);
            ApplyKeyEntryScalar(key, plain);
            ASSERT_TRUE(SameState(fast, plain))
                << sv << " " << kv << " " << std::hex << a << " " << b << std::dec << " " << alpha;
            // Without the second source rectangle, that alone stays.
            plain.Src2 = StateWith(sv, a, b, 0).Src2;
            ASSERT_TRUE(SameState(firstOnly, plain)) << sv << " " << kv;
          }
}

// Every product of two channel values is divided by 255 as the plain
// version divides it, each of the three channels on its own.
TEST(AnimationKey, EveryChannelProductMatches) {
  for (uint32_t x = 0; x < 256; ++x)
    for (uint32_t y = 0; y < 256; ++y) {
      const uint32_t a = x | (255 - x) << 8 | y << 16, b = y | x << 8 | (255 - y) << 16;
      const TKeyEntry key = KeyWith(1, 0, b, 255);
      TABMPDrawState fast = StateWith(2, 0, a, 255), plain = fast;
      ApplyKeyEntry(key, fast);
      ApplyKeyEntryScalar(key, plain);
      ASSERT_EQ(fast.MulColour, plain.MulColour) << x << " " << y;
      const TKeyEntry adding = KeyWith(1, b, 0xFFFFFF, 255);
      ApplyKeyEntry(adding, fast);
      ApplyKeyEntryScalar(adding, plain);
      ASSERT_EQ(fast.AddColour, plain.AddColour) << x << " " << y;
    }
}

}  // namespace
}  // namespace vnrun
