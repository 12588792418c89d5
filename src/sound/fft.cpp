#include "sound/fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vnrun {

TFFT::TFFT(int n) : n_(n) {
  const double pi = std::numbers::pi;
  sine_.resize(static_cast<size_t>(3 * n / 4));
  for (size_t i = 0; i < sine_.size(); ++i) sine_[i] = static_cast<float>(std::sin(2 * pi * static_cast<double>(i) / n));
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  reverse_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    reverse_[static_cast<size_t>(i)] = r;
  }
  window_.resize(static_cast<size_t>(n));
  inverseWindow_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double w = std::cos(pi * (i - n / 2) / n);
    window_[static_cast<size_t>(i)] = static_cast<float>(w);
    inverseWindow_[static_cast<size_t>(i)] = static_cast<float>(1.0 / w);
  }
  gain_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n / 2; ++i) {
    double c = std::pow(0.85, static_cast<double>(i) / (n / 2));
    c = (c + (1 - c) * 0.025) / 150;
    gain_[static_cast<size_t>(i)] = static_cast<float>(c);
    gain_[static_cast<size_t>(n - 1 - i)] = static_cast<float>(c);
  }
  re_.assign(static_cast<size_t>(n), 0.0f);
  im_.assign(static_cast<size_t>(n), 0.0f);
}

void TFFT::Transform(bool forward) {
  const size_t n = static_cast<size_t>(n_);
  for (size_t i = 0; i < n; ++i) {
    const size_t r = static_cast<size_t>(reverse_[i]);
    if (r > i) {
      std::swap(re_[i], re_[r]);
      std::swap(im_[i], im_[r]);
    }
  }
  const size_t quarter = n / 4;
  for (size_t len = 2; len <= n; len <<= 1) {
    const size_t half = len / 2;
    const size_t stride = n / len;
    for (size_t k = 0; k < half; ++k) {
      const size_t t = k * stride;
      const float c = sine_[t + quarter];                // cos
      const float s = forward ? -sine_[t] : sine_[t];
      for (size_t j = k; j < n; j += len) {
        const size_t m = j + half;
        const float xr = re_[m] * c - im_[m] * s;
        const float xi = re_[m] * s + im_[m] * c;
        re_[m] = re_[j] - xr;
        im_[m] = im_[j] - xi;
        re_[j] += xr;
        im_[j] += xi;
      }
    }
  }
  if (forward) {
    const float scale = 1.0f / static_cast<float>(n_);
    for (size_t i = 0; i < n; ++i) {
      re_[i] *= scale;
      im_[i] *= scale;
    }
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
