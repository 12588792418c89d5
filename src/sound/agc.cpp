/*
 * Scales 16-bit samples in place by a running gain. A scaled sample at or over the limit is
 * clipped and cuts the gain by its overshoot. Once more than hold_ samples pass without one, the
 * gain rises again: towards 1 after a quiet stretch, otherwise by limit over the measured peak.
 * SetAGC and Off go through SetAGCParams, which always ends in Reset.
 */
#include "sound/agc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vnrun {

void TAGC::Reset() {
  gain_ = maximumGain_;
  hold_ = 12288;
  count_ = 0;
  peak_ = 0;
  quiet_ = 0;
}

void TAGC::SetAGCParams(int limit, int floor, float maximumGain, float rate) {
  if (!std::isfinite(maximumGain) || !std::isfinite(rate) || maximumGain < 0 || rate < 0) {
    limit = 0;
    maximumGain = 1.0f;
    rate = 0.05f;
  }
  limit_ = limit;
  floor_ = floor;
  maximumGain_ = maximumGain;
  rate_ = rate;
  Reset();
}

void TAGC::SetAGC(double level) {
  if (!std::isfinite(level)) level = 0;
  // Level 1 gives limit 30000; level 0 gives limit 0, which is below the floor of 800, so Process
  // returns at once.
  SetAGCParams(static_cast<int>(std::lround(30000.0 * std::clamp(level, 0.0, 1.0))), 800, 1.0f, 0.05f);
}

void TAGC::Process(int16_t* samples, size_t count) {
  if (limit_ <= floor_) return;
  for (size_t i = 0; i < count; ++i) {
    const int s = samples[i];
    int v = static_cast<int>(std::trunc(static_cast<float>(s) * gain_));
    const int a = std::abs(v);
    if (std::abs(s) < floor_) {
      ++quiet_;
    } else {
      quiet_ = 0;
    }
    if (a >= limit_) {
      v = std::clamp(v, -32760, 32760);
      // Example: with limit 30000 and rate 0.05, a scaled sample of 36000 takes 1.2 * 0.05 = 0.06
      // off the gain.
      gain_ -= (static_cast<float>(a) / static_cast<float>(limit_)) * rate_;
      peak_ = 0;
      count_ = 0;
    } else {
      peak_ = std::max(peak_, a);
      ++count_;
      if (count_ > hold_) {
        if (quiet_ > hold_) {
          // Moves 10 * rate of the way to 1 (half the gap at rate 0.05); count_ is not reset here,
          // so the step repeats on each further quiet sample.
          gain_ += 10 * rate_ * (1 - gain_);
        } else {
          // Silence with a floor of 0 has no peak to measure: hold the gain.
          if (peak_ > 0) gain_ += (static_cast<float>(limit_) / static_cast<float>(peak_)) * rate_;
          peak_ = 0;
          count_ = 0;
        }
      }
    }
    gain_ = std::clamp(gain_, 0.0f, maximumGain_);
    samples[i] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
  }
}

}  // namespace vnrun
