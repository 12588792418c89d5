// The millisecond clock of sound timing (cursor time stamps, levels,
// positions, effect retrigger guard). Tests may replace it.
#pragma once

#include <cstdint>
#include <functional>

namespace vnrun {

int64_t SoundTickMs();
// An empty function restores the steady clock.
void SetSoundClock(std::function<int64_t()> clock);

}  // namespace vnrun
