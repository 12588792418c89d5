// A thread that keeps a mixer's clock, for a device that has no hardware
// behind it.
#pragma once

#include <memory>
#include <thread>

#include "platform/audio_device.h"

namespace vnrun {

class TAudioClockPump {
 public:
  // Frames the pump takes per step, as a sound card's period: about 23 ms.
  static constexpr size_t kPeriodFrames = 1024;
  // How far the write cursor leads the play cursor.
  static constexpr size_t kLatencyFrames = 220;

  explicit TAudioClockPump(std::shared_ptr<TAudioMixer> mixer);
  ~TAudioClockPump();
  TAudioClockPump(const TAudioClockPump&) = delete;
  TAudioClockPump& operator=(const TAudioClockPump&) = delete;

 private:
  void Run();

  std::shared_ptr<TAudioMixer> mixer_;
  std::thread thread_;
};

}  // namespace vnrun
