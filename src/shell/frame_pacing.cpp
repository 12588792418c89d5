/*
 * Paces the main loop. FrameInterval picks the milliseconds per frame from the settings,
 * TFramePacer waits until that much time has passed since the last frame and reports the time
 * elapsed, and BuildCaption shows the resulting rate and load in the window caption. Real time
 * comes from a steady monotonic clock. A fixed step replaces it with a virtual clock that moves
 * exactly one step per Wait and never sleeps. Wait times and elapsed times are bounded at 5000 ms,
 * so a stall or clock jump cannot produce a huge wait or step.
 */
#include "shell/frame_pacing.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "foundation/system_data.h"
#include "screen/small_dialogs.h"

namespace vnrun {

int FrameInterval(const TSystemData& settings, bool displayModeOn) {
  // The order of the checks decides: display mode beats scene skipping, which beats skipping.
  // FPSLimit below 10 gives 100 ms, above 100 gives 10 ms, and 60 gives 1000/60 = 16 ms.
  if (displayModeOn) return 100;
  if (settings.SceneSkipping) return 5;
  if (settings.Skipping) return 10;
  if (settings.FPSLimit < 10) return 100;
  if (settings.FPSLimit > 100) return 10;
  return 1000 / settings.FPSLimit;
}

namespace {

class TSteadyFrameClock : public TFrameClock {
 public:
  uint64_t Now() override {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start_).count());
  }
  void SleepUntil(uint64_t deadline) override {
    // One absolute sleep on the clock steady_clock reads: sleep_until would
    // read the clock again first, and a signal must not shorten the wait.
    const auto until = (start_ + std::chrono::milliseconds(deadline)).time_since_epoch();
    // The absolute time is split into whole seconds and the remaining nanoseconds, as timespec
    // needs.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(until);
    timespec at{};
    at.tv_sec = static_cast<time_t>(seconds.count());
    at.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(until - seconds).count());
    // When a signal interrupts with EINTR, the sleep is repeated with the same absolute deadline,
    // so the total wait stays the same.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
  }

 private:
  // The start lies one second before construction, so Now reads at least 1000 from the first call.
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now() - std::chrono::seconds(1);
};

}  // namespace

TFrameClock& SteadyFrameClock() {
  // A function-local static, so every caller shares one clock and one start time.
  static TSteadyFrameClock clock;
  return clock;
}

uint64_t FrameDeadline(int interval, uint64_t lastFrame, uint64_t now) {
  // A negative interval counts as 0. Example: interval 16, last frame 1000, now 1010 gives
  // remaining 6 and deadline 1016. When now is 1016 or later, or the deadline is more than 5000 ms
  // ahead, the deadline is now and there is no sleep.
  const int64_t remaining =
      static_cast<int64_t>(lastFrame + static_cast<uint64_t>(std::max(interval, 0))) - static_cast<int64_t>(now);
  if (remaining <= 0 || remaining > 5000) return now;
  return now + static_cast<uint64_t>(remaining);
}

int FrameElapsed(uint64_t lastFrame, uint64_t now) {
  const int64_t elapsed = static_cast<int64_t>(now) - static_cast<int64_t>(lastFrame);
  // Clamped to 1..5000, so a caller dividing by the result never divides by zero.
  return static_cast<int>(std::clamp<int64_t>(elapsed, 1, 5000));
}

TFramePacer::TFramePacer(TFrameClock& clock, int fixedStepMs) : clock_(clock), step_(std::max(fixedStepMs, 0)) {
  last_ = Now();
}

uint64_t TFramePacer::Now() { return step_ > 0 ? virtualNow_ : clock_.Now(); }

int TFramePacer::Wait(int interval) {
  if (step_ > 0) {
    // A fixed step ignores interval: each Wait moves virtualNow_ by exactly step_ ms and returns
    // step_ clamped to 1..5000.
    virtualNow_ += static_cast<uint64_t>(step_);
    const int elapsed = FrameElapsed(last_, virtualNow_);
    last_ = virtualNow_;
    return elapsed;
  }
  uint64_t now = clock_.Now();
  const uint64_t deadline = FrameDeadline(interval, last_, now);
  if (deadline > now) {
    clock_.SleepUntil(deadline);
    // The clock is read again after the sleep, so the elapsed time includes any oversleep.
    now = clock_.Now();
  }
  const int elapsed = FrameElapsed(last_, now);
  last_ = now;
  return elapsed;
}

std::string BuildCaption(const std::string& formCaption, int fpsLimit, int elapsed, int workTime, int interval) {
  const int safeInterval = std::max(interval, 1);
  // Example: fpsLimit 60, elapsed 20, workTime 8 gives a cap of 60, fps min(60, 50) = 50, slot
  // 1000/60 = 16, and cpu 8*100/16 = 50. With fpsLimit 0, the interval sets both the cap and the
  // slot.
  const int rateCap = fpsLimit > 0 ? fpsLimit : 1000 / safeInterval;
  const int fps = std::min(rateCap, 1000 / std::max(elapsed, 1));
  int slot = fpsLimit > 0 ? 1000 / fpsLimit : 0;
  if (slot <= 0) slot = safeInterval;
  // The load is clamped to 0..100 percent even when the work took longer than the slot.
  const int cpu = std::clamp(workTime * 100 / slot, 0, 100);
  const std::string fpsText = std::to_string(fps), limitText = std::to_string(fpsLimit), cpuText = std::to_string(cpu);
  const TPlaceholder words[] = {{"%%%fps", fpsText}, {"%%%limit", limitText}, {"%%%cpu", cpuText}};
  return ExpandPlaceholders(formCaption, words);
}

}  // namespace vnrun
