/*
 * Checks the 256-point FFT in two ways: against a direct evaluation of the discrete Fourier
 * transform on random complex input, and by running the AVX2 butterfly stages and the scalar
 * stages on the same data and twiddle tables. The forward result is compared with the definition
 * divided by 256, and the inverse must then bring back the input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "sound/fft.h"
#include "sound/fft_kernels.h"

using namespace vnrun;

namespace {

TEST(FFT, ForwardMatchesTheDefinitionAndInverseUndoesIt) {
  TFFT fft(256);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-30000, 30000);
  std::vector<std::complex<double>> x(256);
  for (size_t i = 0; i < 256; ++i) {
    x[i] = {u(rng), u(rng)};
    fft.Re()[i] = static_cast<float>(x[i].real());
    fft.Im()[i] = static_cast<float>(x[i].imag());
  }
  fft.Forward();
  for (size_t k : {0u, 1u, 37u, 128u, 255u}) {
    std::complex<double> sum;
    for (size_t i = 0; i < 256; ++i) sum += x[i] * std::polar(1.0, -2 * std::numbers::pi * double(k * i) / 256);
    // Forward carries the 1/256 factor, so the plain Inverse call below has to restore the samples
    // without any further scaling.
    sum /= 256;
    EXPECT_NEAR(fft.Re()[k], sum.real(), 0.05) << k;
    EXPECT_NEAR(fft.Im()[k], sum.imag(), 0.05) << k;
  }
  fft.Inverse();
  for (size_t i = 0; i < 256; ++i) ASSERT_NEAR(fft.Re()[i], x[i].real(), 0.1) << i;
}

TEST(FFT, AVX2StagesMatchThePlainOnes) {
  // The comparison needs both AVX2 and FMA; on a CPU lacking either, the test is skipped instead
  // of failing.
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) GTEST_SKIP() << "no AVX2";
  const size_t n = 256;
  std::vector<float> c(n), s(n);
  // The twiddles for stage length len sit at offset len/2 - 1: len 2 uses index 0, len 4 uses
  // 1..2, and len 256 uses 127..254. The same tables go to both kernels.
  for (size_t len = 2; len <= n; len <<= 1)
    for (size_t k = 0; k < len / 2; ++k) {
      c[len / 2 - 1 + k] = static_cast<float>(std::cos(2 * std::numbers::pi * double(k) / double(len)));
      s[len / 2 - 1 + k] = static_cast<float>(std::sin(2 * std::numbers::pi * double(k) / double(len)));
    }
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(-1000, 1000);
  std::vector<float> re(n), im(n);
  for (size_t i = 0; i < n; ++i) {
    re[i] = u(rng);
    im[i] = u(rng);
  }
  // Sign -1 matches the negative exponent in the forward definition above, and +1 runs the inverse
  // direction.
  for (float sign : {-1.0f, 1.0f}) {
    auto re1 = re, im1 = im, re2 = re, im2 = im;
    FFTStagesScalar(re1.data(), im1.data(), c.data(), s.data(), n, sign);
    FFTStagesAVX2(re2.data(), im2.data(), c.data(), s.data(), n, sign);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_NEAR(re1[i], re2[i], 0.05) << i;
      ASSERT_NEAR(im1[i], im2[i], 0.05) << i;
    }
  }
}

}  // namespace
