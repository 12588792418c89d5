// A thread that drains a mixer at the rate of the clock, for a device that has
// no hardware behind it.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "platform/audio_device.h"

namespace vnrun {

class TAudioClockPump {
 public:
  explicit TAudioClockPump(std::shared_ptr<TAudioMixer> mixer);
  ~TAudioClockPump();
  TAudioClockPump(const TAudioClockPump&) = delete;
  TAudioClockPump& operator=(const TAudioClockPump&) = delete;

 private:
  void Run();

  std::shared_ptr<TAudioMixer> mixer_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vnrun
