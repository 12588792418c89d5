/*
 * Builds the tables for an in-place radix-2 transform of size n and runs it on re_ and im_. The
 * constructor fills the sine table, the bit-reversal exchanges, the per-stage twiddles, a window
 * with its reciprocal and a symmetric gain curve. Transform permutes the data, does the stages of
 * length 2 and 4 inline and passes the rest to the kernel that SelectedFFTStages picks. Stage
 * lengths double from 2 up to n, so n is taken to be a power of two.
 */
#include "sound/fft.h"

#include "sound/fft_kernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vnrun {

// Each stage of length len joins pairs of half blocks: b is turned by cos + i·sign·sin, and the
// pair becomes a + x and a - x. Within a block the a and b ranges never overlap, which the
// __restrict pointers rely on.
void FFTStagesScalar(float* re, float* im, const float* stageCos, const float* stageSin, size_t n, float sign) {
  for (size_t len = 8; len <= n; len <<= 1) {
    const size_t half = len / 2;
    const float* __restrict wc = stageCos + half - 1;
    const float* __restrict ws = stageSin + half - 1;
    for (size_t j = 0; j < n; j += len) {
      float* __restrict ar = re + j;
      float* __restrict ai = im + j;
      float* __restrict br = re + j + half;
      float* __restrict bi = im + j + half;
#pragma GCC ivdep
      for (size_t k = 0; k < half; ++k) {
        const float c = wc[k];
        const float s = sign * ws[k];
        const float xr = br[k] * c - bi[k] * s;
        const float xi = br[k] * s + bi[k] * c;
        br[k] = ar[k] - xr;
        bi[k] = ai[k] - xi;
        ar[k] += xr;
        ai[k] += xi;
      }
    }
  }
}

TFFTStagesFn SelectedFFTStages() {
  // The kernel is chosen once, on the first call; initialisation of the local static is
  // thread-safe in C++.
  static const TFFTStagesFn chosen = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? &FFTStagesAVX2 : &FFTStagesScalar;
  }();
  return chosen;
}

TFFT::TFFT(int n) : n_(n) {
  const double pi = std::numbers::pi;
  // Cosines are read as sines shifted by n/4, and stage angles stay below n/2, so 3n/4 entries
  // suffice: for n = 256 the last cosine read is index 127 + 64 = 191.
  sine_.resize(static_cast<size_t>(3 * n / 4));
  for (size_t i = 0; i < sine_.size(); ++i)
    sine_[i] = static_cast<float>(std::sin(2 * pi * static_cast<double>(i) / n));
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  reverse_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    reverse_[static_cast<size_t>(i)] = r;
    // Keeping only r > i lists each exchange once and skips fixed points; for n = 8, 1 (001) pairs
    // with 4 (100).
    if (r > i) swaps_.emplace_back(i, r);
  }
  window_.resize(static_cast<size_t>(n));
  inverseWindow_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // The window is 1 at the centre, i = n/2, and falls to near 0 at i = 0, where the reciprocal
    // becomes very large.
    const double w = std::cos(pi * (i - n / 2) / n);
    window_[static_cast<size_t>(i)] = static_cast<float>(w);
    inverseWindow_[static_cast<size_t>(i)] = static_cast<float>(1.0 / w);
  }
  gain_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n / 2; ++i) {
    // c falls from 1 at i = 0 towards 0.85 near the middle before the mix and the division; i = 0
    // gives 1/150, and entries i and n-1-i are equal.
    double c = std::pow(0.85, static_cast<double>(i) / (n / 2));
    c = (c + (1 - c) * 0.025) / 150;
    gain_[static_cast<size_t>(i)] = static_cast<float>(c);
    gain_[static_cast<size_t>(n - 1 - i)] = static_cast<float>(c);
  }
  // Stage of length len uses twiddles k * (n / len) for k < len / 2; stored
  // from offset len / 2 - 1 so the butterfly loop reads them in order.
  stageCos_.assign(static_cast<size_t>(n), 0.0f);
  stageSin_.assign(static_cast<size_t>(n), 0.0f);
  for (int len = 2; len <= n; len <<= 1) {
    for (int k = 0; k < len / 2; ++k) {
      // The stages fill n - 1 slots: len 2 at 0, len 4 at 1..2, len 8 at 3..6, up to len n at n/2
      // - 1..n - 2. For n = 256 and len 8, k = 0..3 reads angles 0, 32, 64 and 96.
      const size_t t = static_cast<size_t>(k * (n / len));
      stageCos_[static_cast<size_t>(len / 2 - 1 + k)] = sine_[t + static_cast<size_t>(n / 4)];
      stageSin_[static_cast<size_t>(len / 2 - 1 + k)] = sine_[t];
    }
  }
  re_.assign(static_cast<size_t>(n), 0.0f);
  im_.assign(static_cast<size_t>(n), 0.0f);
}

void TFFT::Transform(bool forward) {
  const size_t n = static_cast<size_t>(n_);
  for (const auto& [a, b] : swaps_) {
    std::swap(re_[static_cast<size_t>(a)], re_[static_cast<size_t>(b)]);
    std::swap(im_[static_cast<size_t>(a)], im_[static_cast<size_t>(b)]);
  }
  float* __restrict re = re_.data();
  float* __restrict im = im_.data();
  // Forward uses the negative sine and inverse the positive one; no scaling happens here.
  const float sign = forward ? -1.0f : 1.0f;
  // The first two stages have trivial twiddles (1, and -i or +i).
  for (size_t j = 0; j + 1 < n; j += 2) {
    const float xr = re[j + 1], xi = im[j + 1];
    re[j + 1] = re[j] - xr;
    im[j + 1] = im[j] - xi;
    re[j] += xr;
    im[j] += xi;
  }
  if (n >= 4) {
    for (size_t j = 0; j < n; j += 4) {
      float xr = re[j + 2], xi = im[j + 2];
      re[j + 2] = re[j] - xr;
      im[j + 2] = im[j] - xi;
      re[j] += xr;
      im[j] += xi;
      // Twiddle for k = 1: cos = 0, sin = sign.
      xr = -im[j + 3] * sign;
      xi = re[j + 3] * sign;
      re[j + 3] = re[j + 1] - xr;
      im[j + 3] = im[j + 1] - xi;
      re[j + 1] += xr;
      im[j + 1] += xi;
    }
  }
  // For n below 8 the kernel's stage loop does not run.
  SelectedFFTStages()(re, im, stageCos_.data(), stageSin_.data(), n, sign);
}

void TFFT::Scale(float factor) {
  for (size_t i = 0; i < re_.size(); ++i) {
    re_[i] *= factor;
    im_[i] *= factor;
  }
}

void TFFT::ApplyWindow() {
  for (size_t i = 0; i < re_.size(); ++i) {
    re_[i] *= window_[i];
    im_[i] *= window_[i];
  }
}

void TFFT::ApplyInverseWindow() {
  for (size_t i = 0; i < re_.size(); ++i) {
    re_[i] *= inverseWindow_[i];
    im_[i] *= inverseWindow_[i];
  }
}

void TFFT::Clamp() {
  for (size_t i = 0; i < re_.size(); ++i) {
    re_[i] = std::clamp(re_[i], -32767.0f, 32767.0f);
    im_[i] = std::clamp(im_[i], -32767.0f, 32767.0f);
  }
}

}  // namespace vnrun
