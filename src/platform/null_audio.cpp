#include <chrono>
#include <vector>

#include "foundation/thread_name.h"
#include "platform/audio_clock.h"

namespace vnrun {

namespace {
// Samples are consumed in slices of about 5 ms; the write cursor leads by one.
constexpr size_t kSliceFrames = 220;
}  // namespace

TAudioClockPump::TAudioClockPump(std::shared_ptr<TAudioMixer> mixer) : mixer_(std::move(mixer)) {
  mixer_->SetLatencyFrames(kSliceFrames);
  thread_ = std::thread([this] {
    NameThisThread("vnrun-audio");
    Run();
  });
}

TAudioClockPump::~TAudioClockPump() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void TAudioClockPump::Run() {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  uint64_t done = 0;
  std::vector<int16_t> scratch;
  while (!stop_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    const uint64_t due = static_cast<uint64_t>(elapsed) * kAudioRate / 1000000;
    // After a long stall (a suspended process) skip ahead rather than racing.
    if (due > done + kAudioRate) done = due - kAudioRate;
    while (done < due && !stop_) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(due - done, kSliceFrames * 8));
      scratch.resize(n * 2);
      mixer_->Mix(scratch.data(), n);
      done += n;
    }
  }
}

namespace {

class TNullAudioDevice : public TAudioDevice {
 public:
  TNullAudioDevice() : TAudioDevice("null"), pump_(mixer_) {}

 private:
  TAudioClockPump pump_;
};

}  // namespace

std::unique_ptr<TAudioDevice> CreateNullAudioDevice() { return std::make_unique<TNullAudioDevice>(); }

}  // namespace vnrun
