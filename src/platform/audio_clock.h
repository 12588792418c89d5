// A thread that drains a mixer at the rate of the clock, for a device that has
// no hardware behind it.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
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
  // Plays period after period on the clock until nothing is audible or the
  // pump stops.
  void PlayWhileAudible();

  std::shared_ptr<TAudioMixer> mixer_;
  std::mutex stopLock_;
  std::condition_variable stopWake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace vnrun
