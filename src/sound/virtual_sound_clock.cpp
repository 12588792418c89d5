/*
 * Steps the audio device by virtual milliseconds, polls the component's streams at each 10 ms
 * boundary, and serves that same count as the sound clock while the object lives.
 */
#include "sound/virtual_sound_clock.h"

#include <algorithm>

#include "sound/sound_clock.h"

namespace vnrun {

TVirtualSoundClock::TVirtualSoundClock(TSteppedAudioDevice& device, TDDSD7& component)
    : device_(device), component_(component) {
  // Cleared before any streamed wave exists, so stream polling comes only from Advance.
  component_.NotifyThreads = false;
  SetSoundClock([this] { return now_.load(); });
}

TVirtualSoundClock::~TVirtualSoundClock() { SetSoundClock(nullptr); }

void TVirtualSoundClock::Advance(int ms) {
  const int64_t target = now_ + std::max(ms, 0);
  while (now_ < target) {
    // Each step ends at the next multiple of kPollMs or at target: from 7 ms, advancing 16 gives
    // steps to 10, 20 and 23.
    const int64_t next = std::min(target, (now_ / kPollMs + 1) * kPollMs);
    // Counted from the start, so no fraction of a frame is lost per step.
    const uint64_t due = static_cast<uint64_t>(next) * kAudioRate / 1000;
    device_.Advance(static_cast<size_t>(due - frames_));
    frames_ = due;
    now_ = next;
    // A step that stops at target between multiples plays its frames without a poll.
    if (next % kPollMs == 0) {
      component_.PollStreams();
      if (OnPoll) OnPoll();
    }
  }
}

}  // namespace vnrun
