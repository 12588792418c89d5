// Frame pacing: the interval a frame waits for, the wait itself on one
// monotonic clock (sleeping until an absolute deadline rather than polling),
// the elapsed time handed on, and the caption rebuilt from the frame rate.
#pragma once

#include <cstdint>
#include <string>

namespace vnrun {

struct TSystemData;

// The frame interval in milliseconds: 5 while a scene skip runs, 10 while
// skipping, else 1000 div FPSLimit with FPSLimit taken as 10..100; 100
// whenever the stopped or script-error display is on.
int FrameInterval(const TSystemData& settings, bool displayModeOn);

// The monotonic clock frames are paced on, in milliseconds.
class TFrameClock {
 public:
  virtual ~TFrameClock() = default;
  virtual uint64_t Now() = 0;
  virtual void SleepUntil(uint64_t deadline) = 0;
};

// std::chrono::steady_clock; sleeps until the deadline.
TFrameClock& SteadyFrameClock();

// A clock that moves only by what is slept or advanced (tests).
class TManualFrameClock : public TFrameClock {
 public:
  explicit TManualFrameClock(uint64_t start = 1000) : now_(start) {}
  uint64_t Now() override { return now_; }
  void SleepUntil(uint64_t deadline) override {
    ++sleeps_;
    if (deadline > now_) now_ = deadline;
  }
  void Advance(uint64_t ms) { now_ += ms; }
  int Sleeps() const { return sleeps_; }

 private:
  uint64_t now_;
  int sleeps_ = 0;
};

// The deadline to sleep until before the frame whose slot starts at
// lastFrame + interval; now when no wait is due. A slot more than 5000 ms
// ahead means the clock jumped: no wait.
uint64_t FrameDeadline(int interval, uint64_t lastFrame, uint64_t now);
// The elapsed time a frame hands on: now - lastFrame clamped to 1..5000.
int FrameElapsed(uint64_t lastFrame, uint64_t now);

// Waits for each frame's slot. With a fixed step the clock is virtual: each
// frame advances exactly that many milliseconds and nothing sleeps.
class TFramePacer {
 public:
  explicit TFramePacer(TFrameClock& clock, int fixedStepMs = 0);

  // Waits for the slot and answers the elapsed time; the frame starts now.
  int Wait(int interval);
  // The clock (virtual time with a fixed step).
  uint64_t Now();
  uint64_t LastFrameTime() const { return last_; }
  // Restarts the frame at the clock's now (time spent in a screen's opening
  // or a paused frame is not counted).
  void Restart() { last_ = Now(); }
  bool Virtual() const { return step_ > 0; }

 private:
  TFrameClock& clock_;
  int step_;
  uint64_t last_;
  uint64_t virtualNow_ = 0;
};

// The window caption from the template: every "%%%fps", "%%%limit" and
// "%%%cpu" (any letter case) replaced by the frame rate min(FPSLimit,
// 1000 div elapsed), FPSLimit, and the frame work's share of the frame time,
// min(work * 100 div (1000 div FPSLimit), 100). Where 1000 div FPSLimit is 0
// (FPSLimit 0 or above 1000) the pacing interval stands in for it, and with
// FPSLimit 0 the rate is capped by that interval instead.
std::string BuildCaption(const std::string& formCaption, int fpsLimit, int elapsed, int workTime, int interval);

}  // namespace vnrun
