// The SSE2 and AVX2 kernel tables against the scalar reference, bit for
// bit, on random rows salted with edge pixels (alpha 0 and 255, channels 0
// and 255) and on every width from 1 to a few vectors, so tails are covered.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/blend.h"
#include "graphics/cpu_dispatch.h"

namespace vnrun {
namespace {

using Row = std::vector<uint32_t>;

// Each pixel starts as a random word. In one case of four it becomes one of the edge constants,
// and in one of four its alpha is forced to 0 or 255 with random colour; the other half stay as
// drawn.
Row EdgyRow(int n, std::mt19937& rng) {
  static const uint32_t kEdges[] = {0x00000000u, 0xFFFFFFFFu, 0x00FFFFFFu, 0xFF000000u, 0x80808080u,
                                    0x01FF00FFu, 0xFE010203u, 0x7F7F7F7Fu, 0x00123456u, 0xFF00FF00u};
  Row r(n);
  for (auto& p : r) {
    uint32_t v = rng();
    // Every pixel draws two or three numbers from rng, so each row moves the generator for the
    // rows after it. Results repeat only because the seed and the call order are fixed.
    switch (rng() % 4) {
      case 0:
        v = kEdges[rng() % std::size(kEdges)];
        break;
      case 1:
        v = (v & 0x00FFFFFFu) | ((rng() & 1) ? 0xFF000000u : 0u);
        break;
      default:
        break;
    }
    p = v;
  }
  return r;
}

class BlendSimdTest : public ::testing::TestWithParam<TSimdLevel> {
 protected:
  void SetUp() override {
    // The comparison treats the level enum as ordered, so a processor that reports AVX2 runs the
    // SSE2 cases too.
    if (GetParam() > DetectedSimdLevel()) GTEST_SKIP() << "processor lacks " << SimdLevelName(GetParam());
    // Only Sse2 and Avx2 are instantiated, so any parameter that is not Avx2 selects the SSE2
    // table.
    k_ = GetParam() == TSimdLevel::Avx2 ? &BlendKernelsAvx2() : &BlendKernelsSse2();
    s_ = &BlendKernelsScalar();
  }
  // Both point at tables the kernel functions return by reference; the fixture does not own them.
  // k_ is under test and s_ is the reference.
  const TBlendKernels* k_ = nullptr;
  const TBlendKernels* s_ = nullptr;
  // Each TEST_P gets a fresh fixture, so every test starts from the same fixed sequence.
  std::mt19937 rng_{12345};
};

// 37 is a multiple of neither 4 nor 8, the counts of 32-bit pixels in 128- and 256-bit registers.
// Every width up to 37 therefore ends in each possible partial tail.
constexpr int kMaxWidth = 37;

TEST_P(BlendSimdTest, PipelineRowsMatchScalar) {
  // Each pair is passed unchanged as the last two BlendRow arguments to both tables.
  const uint32_t words[][2] = {{0xFFFFFFFFu, 0},
                               {0x80FF8040u, 0},
                               {0xFFFFFFFFu, 0x00204080u},
                               {0x01FFFFFFu, 0x00FFFFFFu},
                               {0xFE102030u, 0x00010203u}};
  // 4 stages x 9 kernels x 37 widths x 5 word pairs gives 6660 row comparisons. Kernel index 0 is
  // not exercised.
  for (int stage = 0; stage < 4; ++stage)
    for (int kernel = 1; kernel <= 9; ++kernel)
      for (int n = 1; n <= kMaxWidth; ++n)
        for (const auto& w : words) {
          Row src = EdgyRow(n, rng_), dst = EdgyRow(n, rng_);
          // The kernels write into their first argument in place, so each one gets its own copy of
          // the same destination.
          Row a = dst, b = dst;
          s_->BlendRow[stage][kernel](a.data(), src.data(), n, w[0], w[1]);
          k_->BlendRow[stage][kernel](b.data(), src.data(), n, w[0], w[1]);
          ASSERT_EQ(a, b) << "stage " << stage << " kernel " << kernel << " width " << n;
        }
}

TEST_P(BlendSimdTest, FillRowsMatchScalar) {
  for (int kernel = 1; kernel <= 9; ++kernel)
    for (int n = 1; n <= kMaxWidth; ++n) {
      // The fill colour also comes from EdgyRow, so edge colours are filled too.
      const uint32_t colour = EdgyRow(1, rng_)[0];
      Row d = EdgyRow(n, rng_), a(n), b(n);
      s_->FillRow[kernel](a.data(), d.data(), n, colour);
      k_->FillRow[kernel](b.data(), d.data(), n, colour);
      ASSERT_EQ(a, b) << "kernel " << kernel << " width " << n << " colour " << std::hex << colour;
    }
}

TEST_P(BlendSimdTest, TransitionRowsMatchScalar) {
  for (int n = 1; n <= kMaxWidth; ++n) {
    Row x = EdgyRow(n, rng_), y = EdgyRow(n, rng_);
    for (int f : {0, 1, 63, 64, 127}) {
      Row a(n), b(n);
      s_->CrossfadeRow(a.data(), x.data(), y.data(), n, f);
      k_->CrossfadeRow(b.data(), x.data(), y.data(), n, f);
      ASSERT_EQ(a, b) << "crossfade f " << f << " width " << n;
    }
    for (int shift = 0; shift <= 7; ++shift)
      for (int t : {1, 2, 128, 254, 255}) {
        // The offset is rescaled from t for each shift. With shift 0, k is 256 and t 255 gives 511
        // - 256 = 255. With shift 7, k is 2 and t 128 gives 32896 / 255 = 129, then 129 - 2 = 127.
        const int k = 256 >> shift, offset = (t * (k + 255)) / 255 - k;
        Row a(n), b(n);
        s_->RuleRow(a.data(), x.data(), y.data(), n, offset, shift);
        k_->RuleRow(b.data(), x.data(), y.data(), n, offset, shift);
        ASSERT_EQ(a, b) << "rule shift " << shift << " t " << t << " width " << n;
      }
    {
      // AverageRow works in place on its first argument, so both copies start from y.
      Row a = y, b = y;
      s_->AverageRow(a.data(), x.data(), n);
      k_->AverageRow(b.data(), x.data(), n);
      ASSERT_EQ(a, b) << "average width " << n;
    }
    for (uint32_t alpha : {0u, 1u, 200u, 255u}) {
      Row a = x, b = x;
      s_->SetAlphaRow(a.data(), n, alpha);
      k_->SetAlphaRow(b.data(), n, alpha);
      ASSERT_EQ(a, b) << "set alpha width " << n;
    }
    // BlueToAlphaRow updates x's copies in place while reading y.
    Row a = x, b = x;
    s_->BlueToAlphaRow(a.data(), y.data(), n);
    k_->BlueToAlphaRow(b.data(), y.data(), n);
    ASSERT_EQ(a, b) << "blue to alpha width " << n;
  }
}

TEST_P(BlendSimdTest, SurfaceRowsMatchScalarAndStayInTheirBytes) {
  using Fn = void (*)(uint8_t*, const uint32_t*, int);
  // The pointers are read here in the test body, after SetUp has set them.
  const std::pair<const char*, std::pair<Fn, Fn>> convs[] = {
      {"32", {s_->ToSurface32, k_->ToSurface32}},
      {"24", {s_->ToSurface24, k_->ToSurface24}},
      {"565", {s_->ToSurface565, k_->ToSurface565}},
      {"555", {s_->ToSurface555, k_->ToSurface555}},
  };
  for (int n = 1; n <= kMaxWidth; ++n) {
    Row src = EdgyRow(n, rng_);
    for (const auto& [name, fns] : convs) {
      // A guard zone after the row shows any write past its last pixel.
      std::vector<uint8_t> a(n * 4 + 32, 0xCD), b(n * 4 + 32, 0xCD);
      // Each buffer is 4n bytes plus 32 guard bytes, all 0xCD. Comparing the whole vectors shows
      // any byte one table writes and the other does not, whether inside the row or past it.
      fns.first(a.data(), src.data(), n);
      fns.second(b.data(), src.data(), n);
      ASSERT_EQ(a, b) << name << " width " << n;
    }
  }
}

TEST_P(BlendSimdTest, CopyAndSetRowsMatchScalar) {
  for (int n = 1; n <= kMaxWidth; ++n) {
    // Three trailing slots of value 7 sit past n, so a write beyond the requested width makes the
    // vectors differ.
    Row src = EdgyRow(n, rng_), a(n + 3, 7), b(n + 3, 7);
    s_->CopyRow(a.data(), src.data(), n);
    k_->CopyRow(b.data(), src.data(), n);
    ASSERT_EQ(a, b);
    // SetRow runs over the output of CopyRow, in the same buffers.
    s_->SetRow(a.data(), n, 0x12345678u);
    k_->SetRow(b.data(), n, 0x12345678u);
    ASSERT_EQ(a, b);
  }
}

// Both levels are always instantiated; SetUp skips the one the processor lacks, and the name
// generator labels each instance.
INSTANTIATE_TEST_SUITE_P(Levels, BlendSimdTest, ::testing::Values(TSimdLevel::Sse2, TSimdLevel::Avx2),
                         [](const auto& info) { return std::string(SimdLevelName(info.param)); });

}  // namespace
}  // namespace vnrun
