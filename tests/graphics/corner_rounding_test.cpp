#include "graphics/corner_rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "graphics/cpu_dispatch.h"

namespace vnrun {
namespace {

// The SSE2 rounding of four corners gives the scalar result bit for bit on
// the halves, the single-precision shift of the negative side, the
// saturation and NaN, in every lane, a row at a time and in blocks of rows
// (in SSE2 and, where the processor has it, AVX2).
TEST(CornerRounding, FourAtOnceMatchTheScalarRounding) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> values = {0.0f,
                               -0.0f,
                               0.5f,
                               -0.5f,
                               1.5f,
                               -1.5f,
                               2.4999998f,
                               -2.5f,
                               -65535.5f,
                               -65536.0f,
                               -65536.5f,
                               -65537.5f,
                               8388609.0f,
                               -8388609.0f,
                               16777217.0f,
                               1e9f,
                               -1e9f,
                               2147483520.0f,
                               2147483648.0f,
                               -2147483648.0f,
                               -2147418112.0f,
                               -2147549184.0f,
                               3e38f,
                               -3e38f,
                               inf,
                               -inf,
                               nan,
                               -nan,
                               1e-30f,
                               -1e-30f,
                               123.456f,
                               -0.49999997f,
                               0.49999997f,
                               1.4999999f,
                               -4194303.5f,
                               4194303.75f,
                               -4194303.75f,
                               4194303.5f,
                               4194304.5f,
                               2097151.875f,
                               -2097151.875f,
                               1048575.9375f,
                               8388607.5f,
                               -4259839.75f,
                               -4259840.5f,
                               -65535.9f,
                               -65536.1f,
                               -131071.5f,
                               -0.25f};
  uint32_t seed = 7;
  for (int i = 0; i < 4000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    float f;
    std::memcpy(&f, &seed, sizeof f);
    values.push_back(f);
    values.push_back(static_cast<float>(static_cast<int32_t>(seed) % 200000) / 4.0f);
    // Every fraction a float has near the powers of two up to 2^23.
    values.push_back(static_cast<float>(static_cast<int32_t>(seed) >> 8) / static_cast<float>(1 << (seed % 9)));
  }
  for (size_t start = 0; start + 4 <= values.size(); ++start) {
    float simd[4], scalar[4];
    std::memcpy(simd, &values[start], sizeof simd);
    std::memcpy(scalar, &values[start], sizeof scalar);
    if (start % 2) {
      RoundFourHalfUp(simd);
    } else {
      float* const rows[] = {simd};
      RoundFourHalfUp(rows, 1);
    }
    RoundFourHalfUpScalar(scalar);
    ASSERT_EQ(std::memcmp(simd, scalar, sizeof simd), 0)
        << values[start] << " " << values[start + 1] << " " << values[start + 2] << " " << values[start + 3] << " -> "
        << simd[0] << " " << simd[1] << " " << simd[2] << " " << simd[3] << " / " << scalar[0] << " " << scalar[1]
        << " " << scalar[2] << " " << scalar[3];
    // Whole blocks of rows: one value out of the short path's
    // range sends every row of the block the long way.
    const int rows = 1 + static_cast<int>(start % 6);
    if (start + static_cast<size_t>(rows) * 4 <= values.size()) {
      float blockScalar[24];
      RoundRowsHalfUpScalar(&values[start], blockScalar, rows);
      for (const TSimdLevel level : {TSimdLevel::Sse2, TSimdLevel::Avx2}) {
        TSimdLevelScope scope(level);
        float block[24];
        RoundRowsHalfUp(&values[start], block, rows);
        ASSERT_EQ(std::memcmp(block, blockScalar, sizeof(float) * 4 * static_cast<size_t>(rows)), 0)
            << "rows from " << start << " at " << SimdLevelName(level);
        // In place, as the queue rounds a command's own corners.
        std::memcpy(block, &values[start], sizeof(float) * 4 * static_cast<size_t>(rows));
        RoundRowsHalfUp(block, block, rows);
        ASSERT_EQ(std::memcmp(block, blockScalar, sizeof(float) * 4 * static_cast<size_t>(rows)), 0)
            << "rows in place from " << start << " at " << SimdLevelName(level);
        // The queue's own entry points for a quad's four and six rows.
        if (rows == 4 || rows == 6) {
          std::memcpy(block, &values[start], sizeof(float) * 4 * static_cast<size_t>(rows));
          if (rows == 4)
            RoundFourRowsHalfUp(block, block);
          else
            RoundSixRowsHalfUp(block, block);
          ASSERT_EQ(std::memcmp(block, blockScalar, sizeof(float) * 4 * static_cast<size_t>(rows)), 0)
              << "quad rows from " << start << " at " << SimdLevelName(level);
        }
      }
    }
  }
}

}  // namespace
}  // namespace vnrun
