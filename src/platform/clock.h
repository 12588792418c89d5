// The time side of the platform layer: a millisecond clock and sleeping.
// The engine paces frames with these; tests use the manual clock.
#pragma once

#include <cstdint>

namespace vnrun {

class TPlatformClock {
 public:
  virtual ~TPlatformClock() = default;
  // Milliseconds since an arbitrary start; wraps like a 32-bit tick count.
  virtual uint32_t Milliseconds() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

// The process clock over std::chrono::steady_clock.
TPlatformClock& SystemClock();

// A clock that moves only when told to, or by the time slept.
class TManualClock : public TPlatformClock {
 public:
  explicit TManualClock(uint32_t start = 0) : now_(start) {}
  uint32_t Milliseconds() override { return now_; }
  void Sleep(uint32_t ms) override { now_ += ms; }
  void Advance(uint32_t ms) { now_ += ms; }

 private:
  uint32_t now_;
};

}  // namespace vnrun
