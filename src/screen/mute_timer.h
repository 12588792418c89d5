// The mute time of a built-in screen: after opening, after a click and after
// closing, input is ignored (or the result held back) until it has run out.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vnrun {

class TMuteTimer {
 public:
  void Start(int32_t ms) { left_ = std::max<int32_t>(ms, 0); }
  // Shrinks by the elapsed time, never below 0.
  void Run(int32_t elapsedMs) { left_ = std::max<int32_t>(left_ - std::max<int32_t>(elapsedMs, 0), 0); }
  bool Running() const { return left_ > 0; }
  int32_t Left() const { return left_; }

 private:
  int32_t left_ = 0;
};

}  // namespace vnrun
