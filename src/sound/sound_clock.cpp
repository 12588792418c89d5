/*
 * SoundTickMs calls the installed function while one is set, and otherwise returns steady_clock in
 * milliseconds.
 */
#include "sound/sound_clock.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace vnrun {

namespace {
std::mutex gClockLock;
std::function<int64_t()> gClock;
std::atomic<bool> gOverridden{false};
}  // namespace

int64_t SoundTickMs() {
  // The atomic flag lets the usual path skip the mutex.
  if (gOverridden) {
    std::lock_guard guard(gClockLock);
    if (gClock) return gClock();
  }
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SetSoundClock(std::function<int64_t()> clock) {
  std::lock_guard guard(gClockLock);
  gClock = std::move(clock);
  // The flag follows whether the function is non-empty, so an empty one brings back the steady
  // clock.
  gOverridden = static_cast<bool>(gClock);
}

}  // namespace vnrun
