// Automatic gain control of a stream channel: pulls loud passages under the
// limit and lets the gain recover after a hold time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vnrun {

class TAGC {
 public:
  explicit TAGC(size_t bufferBytes = 0) : bufferBytes_(bufferBytes) {}

  void Reset();
  // Stores the parameters and resets the gain and hold. Non-finite values are
  // refused (the control is switched off).
  void SetAGCParams(int limit, int floor, float maximumGain, float rate);
  // 30000 * level as the limit; level 0 switches the control off.
  void SetAGC(double level);
  void Off() { SetAGCParams(0, 800, 1.0f, 0.05f); }
  bool Active() const { return limit_ > floor_; }
  // Works on count 16-bit samples in place.
  void Process(int16_t* samples, size_t count);

  float Gain() const { return gain_; }
  int Limit() const { return limit_; }
  int Floor() const { return floor_; }
  float MaximumGain() const { return maximumGain_; }
  float Rate() const { return rate_; }

 private:
  size_t bufferBytes_;
  float gain_ = 1.0f;
  int hold_ = 12288;
  int count_ = 0;
  int peak_ = 0;
  int quiet_ = 0;
  float maximumGain_ = 1.0f;
  int limit_ = 30000;
  int floor_ = 800;
  float rate_ = 0.05f;
};

}  // namespace vnrun
