// Sound on a virtual frame clock. The device moves only by the frame loop's
// time; the streamed waves are polled every 10 ms of that time, as their
// threads poll in real time; and the sound clock reads it. A run then hears
// and times its sound the same way every time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/audio_device.h"
#include "sound/ddsd.h"

namespace vnrun {

class TVirtualSoundClock {
 public:
  // Made before the component makes its streamed waves: they get no
  // polling threads. While it lives, the sound clock reads its time.
  TVirtualSoundClock(TSteppedAudioDevice& device, TDDSD7& component);
  // Puts the steady sound clock back.
  ~TVirtualSoundClock();
  TVirtualSoundClock(const TVirtualSoundClock&) = delete;
  TVirtualSoundClock& operator=(const TVirtualSoundClock&) = delete;

  // The device plays ms more milliseconds, in steps that end at each
  // multiple of 10 ms, every stream polled at the end of such a step.
  void Advance(int ms);
  // The milliseconds played so far.
  int64_t Now() const { return now_; }
  // Called after the streams at each poll: another writer of sound (the
  // movie player) writes what the next steps play.
  std::function<void()> OnPoll;

  static constexpr int kPollMs = 10;

 private:
  TSteppedAudioDevice& device_;
  TDDSD7& component_;
  std::atomic<int64_t> now_{0};
  uint64_t frames_ = 0;  // device frames played: now_ * 44.1, rounded down
};

}  // namespace vnrun
