// The 256-band equaliser of a stream channel, working on 44100 Hz 16-bit
// stereo blocks in the frequency domain, and the curve through 4 or 8 points
// that script commands set it with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sound/fft.h"

namespace vnrun {

constexpr int kEQBands = 256;

// The smooth curve through points p[0..count-1] evaluated at x (0..count-1).
double EQSpline(const double* points, int count, double x);

class TEqualizer {
 public:
  TEqualizer();

  void SetBandGain(int band, float gain);
  void SetBandGainTimed(int band, float gain, double seconds);
  float GetBandGain(int band) const;
  float GetBandTarget(int band) const;
  // Every band follows the curve through the points over the time.
  void SetCurve(const double* points, int count, double seconds);
  void SetEQ4(const double (&points)[4], double seconds) { SetCurve(points, 4, seconds); }
  void SetEQ8(const double (&points)[8], double seconds) { SetCurve(points, 8, seconds); }
  bool IsEQActive() const;
  // All bands 1.0, history cleared.
  void Reset();
  // Filters frames stereo frames in place.
  void Process(int16_t* samples, size_t frames);

 private:
  struct TBand {
    float current = 1.0f;
    float target = 1.0f;
    float step = 0.0f;
  };
  std::array<TBand, kEQBands> bands_;
  std::array<float, 64 * 2> history_{};
  std::array<float, 256> binGain_{};
  std::array<float, 256> rawL_{};  // the frame before windowing
  std::array<float, 256> rawR_{};
  bool ramping_ = false;   // some band has a step
  bool binsDirty_ = true;  // binGain_ no longer matches the bands
  TFFT fft_{256};
};

}  // namespace vnrun
