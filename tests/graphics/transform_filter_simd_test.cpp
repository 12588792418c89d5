// Every SIMD kernel of the transformed draws and the filters against the
// scalar reference, bit for bit, on random pixels mixed with the edge values
// (alpha and channels 0 and 255) and on odd and one-pixel lengths.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/filter_kernels.h"
#include "graphics/transform_kernels.h"

namespace vnrun {
namespace {

// Returns n pixels, each a full random 32-bit value; about one pixel in three then has each of its
// four bytes, on a coin toss, replaced by one of the edge values, so alpha and channel extremes
// turn up inside otherwise random data.
std::vector<uint32_t> RandomPixels(std::mt19937& rng, int n) {
  std::vector<uint32_t> v(n);
  const uint8_t edges[] = {0, 255, 1, 254, 128};
  for (auto& p : v) {
    uint32_t x = rng();
    // One pixel in three gets its bytes from the edge values.
    if (rng() % 3 == 0)
      for (int c = 0; c < 4; ++c)
        if (rng() & 1) x = (x & ~(255u << (8 * c))) | uint32_t(edges[rng() % 5]) << (8 * c);
    p = x;
  }
  return v;
}

// The lengths sit on and one to either side of 8, 16 and 32, with a single pixel and 100 added, so
// both the full-width part of a kernel and any leftover pixels are compared.
const int kLengths[] = {1, 2, 3, 7, 8, 9, 16, 31, 33, 100};

// The transform and filter kernel tables of one instruction set, tested together.
struct Level {
  const TTransformKernels* transform;
  const TFilterKernels* filter;
};

// SSE2 kernels are always tested; AVX2 kernels are added only when the running processor reports
// AVX2, after __builtin_cpu_init has filled in the feature data that __builtin_cpu_supports reads.
std::vector<Level> SimdLevels() {
  std::vector<Level> levels = {{&TransformKernelsSse2(), &FilterKernelsSse2()}};
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) levels.push_back({&TransformKernelsAvx2(), &FilterKernelsAvx2()});
  return levels;
}

// Fresh p and q are drawn for each length; a and b both start as copies of p, so the in-place
// scalar and SIMD calls see identical input.
TEST(TransformSimd, TwoImageRowsMatchScalar) {
  std::mt19937 rng(7);
  const auto& ref = TransformKernelsScalar();
  for (const Level& level : SimdLevels()) {
    const auto& k = *level.transform;
    for (int n : kLengths) {
      const auto p = RandomPixels(rng, n), q = RandomPixels(rng, n);
      // Ratios cover both ends and the two values either side of the midpoint.
      for (int ratio : {0, 1, 127, 128, 254, 255}) {
        auto a = p, b = p;
        ref.CrossfadeRow(a.data(), q.data(), n, ratio);
        k.CrossfadeRow(b.data(), q.data(), n, ratio);
        EXPECT_EQ(a, b) << k.name << " crossfade n=" << n << " ratio=" << ratio;
      }
      for (int shift = 0; shift <= 7; ++shift)
        for (int progress : {0, 1, 100, 254, 255}) {
          // offset falls from 255 at progress 0 to -kk at progress 255; for shift 3, w = 8 and kk
          // = 32, so progress 0 gives 287 - 32 = 255 and progress 255 gives 0 - 32 = -32.
          const int w = 1 << shift, kk = 256 / w;
          const int offset = ((255 - progress) * (kk + 255)) / 255 - kk;
          auto a = p, b = p;
          ref.RuleRow(a.data(), q.data(), n, offset, shift);
          k.RuleRow(b.data(), q.data(), n, offset, shift);
          EXPECT_EQ(a, b) << k.name << " rule n=" << n << " shift=" << shift << " progress=" << progress;
        }
      // Factors cover both ends and the midpoint.
      for (int factor : {0, 1, 128, 255}) {
        auto a = p, b = p;
        ref.MaskedRow(a.data(), q.data(), n, factor);
        k.MaskedRow(b.data(), q.data(), n, factor);
        EXPECT_EQ(a, b) << k.name << " masked n=" << n << " factor=" << factor;
      }
    }
  }
}

// Positions are fixed point with 4096 to a pixel, as the 1:1 walk steps u by 4096.
TEST(TransformSimd, GatherMatchesScalarOnBottomUpRows) {
  std::mt19937 rng(11);
  const int w = 37, h = 23;
  const auto img = RandomPixels(rng, w * h);
  // With a stride of -w, each step down in v moves back one row in memory.
  const uint32_t* row0 = img.data() + (h - 1) * w;  // bottom-up: row 0 is last
  struct Walk {
    int32_t u, du, v, dv;
    int n;
  };
  // Each walk stays inside the 37 x 23 image: the fourth starts in the last fraction of row 22 and
  // after 19 steps of -3900 sits near row 4, and the last has zero steps and one sample.
  const Walk walks[] = {{0, 4096, 0, 0, 37},              // one row, 1:1
                        {5 << 12, 1234, 3 << 12, 0, 30},  // one row, stretched
                        {36 << 12, -4096, 0, 4000, 23},   // diagonal, right to left
                        {100, 3000, (22 << 12) + 4095, -3900, 20},
                        {0, 0, 0, 0, 1}};
  for (const Level& level : SimdLevels())
    for (const Walk& wk : walks) {
      std::vector<uint32_t> a(wk.n), b(wk.n);
      TransformKernelsScalar().GatherRow(a.data(), row0, -w, wk.u, wk.du, wk.v, wk.dv, wk.n);
      level.transform->GatherRow(b.data(), row0, -w, wk.u, wk.du, wk.v, wk.dv, wk.n);
      EXPECT_EQ(a, b) << level.transform->name;
    }
}

TEST(FilterSimd, RowKernelsMatchScalar) {
  std::mt19937 rng(3);
  const auto& ref = FilterKernelsScalar();
  for (const Level& level : SimdLevels()) {
    const auto& k = *level.filter;
    for (int n : kLengths) {
      const auto r0 = RandomPixels(rng, n), r1 = RandomPixels(rng, n);
      // Stretch: steps that shrink, enlarge and run off the last column.
      for (int32_t step : {1024, 333, 2047, 5000})
        for (int wy : {0, 1, 64, 127}) {
          // m counts the output samples that fit a row at a step of 1024 per pixel; n = 7 and step
          // = 333 give 7168 / 333 = 21, and step = 5000 gives 1.
          const int m = std::max(1, static_cast<int>((int64_t(n) << 10) / step));
          std::vector<uint32_t> a(m), b(m);
          ref.StretchRow(a.data(), r0.data(), r1.data(), n, 0, step, wy, m);
          k.StretchRow(b.data(), r0.data(), r1.data(), n, 0, step, wy, m);
          EXPECT_EQ(a, b) << k.name << " stretch n=" << n << " step=" << step;
        }
      // Samples at and next to the last column.
      for (int32_t start : {(n - 1) << 10, std::max(0, (n << 10) - 1500)})
        for (int32_t step : {0, 100}) {
          // m keeps the last sample, start + (m - 1) * step, below n << 10; for n = 3, start =
          // 3072 - 1500 = 1572 and step 100 give 1 + 1499 / 100 = 15. Step 0 repeats one sample 16
          // times.
          const int m = step ? std::min(16, 1 + ((n << 10) - 1 - start) / step) : 16;
          std::vector<uint32_t> a(m), b(m);
          ref.StretchRow(a.data(), r0.data(), r1.data(), n, start, step, 77, m);
          k.StretchRow(b.data(), r0.data(), r1.data(), n, start, step, 77, m);
          EXPECT_EQ(a, b) << k.name << " stretch edge n=" << n << " start=" << start;
        }
      // Column sums and the box row over them.
      std::vector<int32_t> sa(4 * n, 5), sb(4 * n, 5);
      // Both sum buffers start at 5 in every slot and get the same add and two updates with the
      // rows swapped, so the comparison covers the whole sequence.
      ref.ColumnAdd(sa.data(), r0.data(), n, 3);
      k.ColumnAdd(sb.data(), r0.data(), n, 3);
      ref.ColumnUpdate(sa.data(), r1.data(), r0.data(), n);
      k.ColumnUpdate(sb.data(), r1.data(), r0.data(), n);
      ref.ColumnUpdate(sa.data(), r0.data(), r1.data(), n);
      k.ColumnUpdate(sb.data(), r0.data(), r1.data(), n);
      EXPECT_EQ(sa, sb) << k.name << " columns n=" << n;
      // rx = 200 is wider than every tested row, including n = 100.
      for (int rx : {1, 2, 5, 200}) {
        std::vector<uint32_t> a(n), b(n);
        const int count = (2 * rx + 1) * 5;  // column sums hold up to 5 rows' worth
        ref.BoxRow(a.data(), sa.data(), n, rx, count);
        k.BoxRow(b.data(), sb.data(), n, rx, count);
        EXPECT_EQ(a, b) << k.name << " box n=" << n << " rx=" << rx;
      }
      // Tone tables and saturation.
      std::vector<uint32_t> lut(768);
      // The three 256-entry tables each fill a different byte position with a different pattern,
      // so using the wrong table or byte changes the result.
      for (int i = 0; i < 256; ++i) {
        lut[i] = uint32_t(255 - i) << 16;
        lut[256 + i] = uint32_t((i * 7) & 255) << 8;
        lut[512 + i] = uint32_t(i / 2);
      }
      {
        auto a = r0, b = r0;
        ref.LutRow(a.data(), n, lut.data());
        k.LutRow(b.data(), n, lut.data());
        EXPECT_EQ(a, b) << k.name << " lut n=" << n;
      }
      // The second argument is 255 - 2p, running from 765 at p = -255 to -255 at p = 255.
      for (int p : {-255, -85, 0, 85, 255}) {
        auto a = r0, b = r0;
        ref.ChromaRow(a.data(), n, p, 255 - 2 * p);
        k.ChromaRow(b.data(), n, p, 255 - 2 * p);
        EXPECT_EQ(a, b) << k.name << " chroma n=" << n << " p=" << p;
      }
    }
  }
}

// n blocks of width bw span the row at a step of w * 1024 / n; for bw = 3, n = 13 and step = 41984
// / 13 = 3229. Each block gets four 64-bit sums.
TEST(FilterSimd, BlockSumsMatchScalar) {
  std::mt19937 rng(5);
  const int w = 41, h = 17;
  const auto img = RandomPixels(rng, w * h);
  const uint32_t* row0 = img.data() + (h - 1) * w;
  for (const Level& level : SimdLevels())
    for (int bw : {1, 2, 3, 8})
      for (int bh : {1, 4}) {
        const int n = w / bw;
        const int32_t step = (w << 10) / n;
        std::vector<uint64_t> a(4 * n), b(4 * n);
        FilterKernelsScalar().BlockSums(a.data(), row0, -w, 0, step, bw, bh, n);
        level.filter->BlockSums(b.data(), row0, -w, 0, step, bw, bh, n);
        EXPECT_EQ(a, b) << level.filter->name << " bw=" << bw << " bh=" << bh;
      }
}

}  // namespace
}  // namespace vnrun
