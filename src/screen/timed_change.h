// Helpers of the timed changes (moves, fades) that screen objects run down
// frame by frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vnrun {

inline int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The timer of a timed change loses the elapsed time, never going below 0.
inline void RunDown(int32_t& remaining, int elapsedMs) {
  remaining = ClampToInt32(std::max<int64_t>(0, int64_t{remaining} - std::max(elapsedMs, 0)));
}

}  // namespace vnrun
