/*
 * Backs SystemClock with one function-local static steady clock whose zero is its first use.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace vnrun {

namespace {

class TSteadyClock : public TPlatformClock {
 public:
  uint32_t Milliseconds() override {
    auto since = std::chrono::steady_clock::now() - start_;
    // Truncating to uint32_t wraps the count after about 49.7 days, like a 32-bit tick count.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  }
  void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

TPlatformClock& SystemClock() {
  static TSteadyClock clock;
  return clock;
}

}  // namespace vnrun
