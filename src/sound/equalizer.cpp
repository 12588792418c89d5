/*
 * Filters interleaved 16-bit stereo in place through 256 frequency-bin gains, which are set per
 * band, ramped per frame or drawn from a spline through a few points. Process cuts a block into
 * chunks of up to 192 new frames and puts the 64 input frames before each chunk in front of it. It
 * then windows the 256 frames, transforms left and right together, scales each bin, transforms
 * back and writes out only the middle frames. Ramps advance once per chunk, and binGain_ is
 * rebuilt only while binsDirty_ is set.
 */
#include "sound/equalizer.h"

#include <algorithm>
#include <cmath>

namespace vnrun {

namespace {
// Half away from zero; v is already clamped to the 16-bit range.
inline int16_t RoundSample(float v) {
  return static_cast<int16_t>(v >= 0 ? static_cast<int>(v + 0.5f) : -static_cast<int>(0.5f - v));
}
}  // namespace

// Cubic Hermite segment from p[k] to p[k+1], with end indices clamped and tangents p[k+1] - p[k-1]
// and p[k+2] - p[k]; m <= 0 gives 0. Example m = 4, x = 1.5: k = 1, t = 0.5, and the basis weights
// are 0.5, 0.5, 0.125 and -0.125.
double EQSpline(const double* p, int m, double x) {
  if (m <= 0) return 0;
  x = std::clamp(x, 0.0, static_cast<double>(m - 1));
  const int k = static_cast<int>(x);
  const double t = x - k;
  const double p0 = p[std::max(k - 1, 0)];
  const double p1 = p[k];
  const double p2 = p[std::min(k + 1, m - 1)];
  const double p3 = p[std::min(k + 2, m - 1)];
  double m1 = p2 - p0;
  double m2 = p3 - p1;
  // Equal neighbours get quarter tangents, so the curve bulges less between them.
  if (p1 == p2) {
    m1 *= 0.25;
    m2 *= 0.25;
  }
  const double u = 1 - t;
  return u * u * (1 + 2 * t) * p1 + t * t * (3 - 2 * t) * p2 + t * u * u * m1 + t * t * (t - 1) * m2;
}

TEqualizer::TEqualizer() { Reset(); }

void TEqualizer::Reset() {
  for (auto& b : bands_) b = TBand{};
  history_.fill(0.0f);
  ramping_ = false;
  binsDirty_ = true;
}

void TEqualizer::SetBandGain(int band, float gain) {
  if (band < 0 || band >= kEQBands || !std::isfinite(gain)) return;
  bands_[static_cast<size_t>(band)] = TBand{gain, gain, 0.0f};
  binsDirty_ = true;
}

void TEqualizer::SetBandGainTimed(int band, float gain, double seconds) {
  if (band < 0 || band >= kEQBands || !std::isfinite(gain)) return;
  if (!std::isfinite(seconds) || seconds < 0.01) {
    SetBandGain(band, gain);
    return;
  }
  TBand& b = bands_[static_cast<size_t>(band)];
  b.target = gain;
  // The step is per frame at 44100 Hz: going from 1.0 to 0.5 over 1 s gives -0.5 / 44100, which
  // Process applies one chunk at a time.
  b.step = static_cast<float>((b.target - b.current) / (seconds * 44100.0));
  ramping_ = true;
  binsDirty_ = true;
}

float TEqualizer::GetBandGain(int band) const {
  return band >= 0 && band < kEQBands ? bands_[static_cast<size_t>(band)].current : 1.0f;
}

float TEqualizer::GetBandTarget(int band) const {
  return band >= 0 && band < kEQBands ? bands_[static_cast<size_t>(band)].target : 1.0f;
}

void TEqualizer::SetCurve(const double* points, int count, double seconds) {
  // A single non-finite point leaves every band unchanged.
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(points[i])) return;
  for (int b = 0; b < kEQBands; ++b) {
    // Band 0 lands on the first point and band 255 on the last; with 4 points, band 85 gives x =
    // 1.0, exactly the second point.
    const double x = static_cast<double>(b) * (count - 1) / 255.0;
    // The spline can dip below zero between points, so negative gains become 0.
    const double gain = std::max(0.0, EQSpline(points, count, x));
    SetBandGainTimed(b, static_cast<float>(gain), seconds);
  }
}

bool TEqualizer::IsEQActive() const {
  for (const auto& b : bands_)
    if (std::fabs(b.current - 1.0f) > 0.01f || std::fabs(b.target - 1.0f) > 0.01f) return true;
  return false;
}

void TEqualizer::Process(int16_t* samples, size_t frames) {
  auto& re = fft_.Re();
  auto& im = fft_.Im();
  const auto& window = fft_.Window();
  const auto& inverse = fft_.InverseWindow();
  size_t pos = 0;
  while (pos < frames) {
    const size_t c = std::min<size_t>(frames - pos, 192);
    const float fc = static_cast<float>(c);
    if (ramping_) {
      bool any = false;
      for (auto& b : bands_) {
        // Snapping once the remaining distance is under one chunk's movement keeps current from
        // passing target.
        if (std::fabs(b.current - b.target) < std::fabs(fc * b.step)) {
          b.current = b.target;
          b.step = 0;
        } else {
          b.current += fc * b.step;
        }
        any = any || b.step != 0;
      }
      ramping_ = any;
      binsDirty_ = true;
    }
    if (binsDirty_) {
      for (int k = 0; k < kEQBands; ++k) {
        // Even bands fill bins 0..127 upwards and odd bands fill bins 255..128 downwards: band 1
        // goes to bin 255, band 3 to bin 254.
        const size_t bin = (k % 2 == 0) ? static_cast<size_t>(k / 2) : static_cast<size_t>(255 - k / 2);
        binGain_[bin] = bands_[static_cast<size_t>(k)].current;
      }
      binsDirty_ = false;
    }
    const int16_t* in = samples + pos * 2;
    for (size_t i = 0; i < 64; ++i) {
      rawL_[i] = history_[2 * i];
      rawR_[i] = history_[2 * i + 1];
    }
    for (size_t i = 0; i < 192; ++i) {
      // A short last chunk repeats its final frame to fill the window, so reads stay within
      // frames.
      const size_t src = std::min(i, c - 1);
      rawL_[64 + i] = in[2 * src];
      rawR_[64 + i] = in[2 * src + 1];
    }
    // History becomes the 64 unfiltered input frames just before the next chunk starts, because
    // keep equals the number of frames this chunk writes; when c < 64, part of them comes from the
    // old history.
    const size_t keep = c < 192 ? c : 128;
    for (size_t i = 0; i < 64; ++i) {
      history_[2 * i] = rawL_[keep + i];
      history_[2 * i + 1] = rawR_[keep + i];
    }
    // Window, transform, band gains (with the forward transform's 1/n),
    // inverse transform; then the inverse window, the clamp and the rounding
    // on the frames written back only.
    const float* w = window.data();
    for (size_t i = 0; i < 256; ++i) {
      re[i] = rawL_[i] * w[i];
      im[i] = rawR_[i] * w[i];
    }
    fft_.ForwardUnscaled();
    for (size_t i = 0; i < 256; ++i) {
      const float g = binGain_[i] * (1.0f / 256.0f);
      re[i] *= g;
      im[i] *= g;
    }
    fft_.Inverse();
    // A full chunk writes 128 of its 192 new frames; the other 64 are read again, still
    // unfiltered, at the start of the next chunk.
    const size_t out = c < 192 ? c : 128;
    int16_t* dst = samples + pos * 2;
    for (size_t i = 0; i < out; ++i) {
      const float iw = inverse[64 + i];
      dst[2 * i] = RoundSample(std::clamp(re[64 + i] * iw, -32767.0f, 32767.0f));
      dst[2 * i + 1] = RoundSample(std::clamp(im[64 + i] * iw, -32767.0f, 32767.0f));
    }
    pos += out;
  }
}

}  // namespace vnrun
