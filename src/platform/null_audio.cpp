#include <chrono>
#include <vector>

#include "foundation/thread_name.h"
#include "platform/audio_clock.h"

namespace vnrun {

TAudioClockPump::TAudioClockPump(std::shared_ptr<TAudioMixer> mixer) : mixer_(std::move(mixer)) {
  mixer_->SetLatencyFrames(kLatencyFrames);
  thread_ = std::thread([this] {
    NameThisThread("vnrun-audio");
    Run();
  });
}

TAudioClockPump::~TAudioClockPump() {
  {
    std::lock_guard guard(stopLock_);
    stop_ = true;
  }
  stopWake_.notify_all();
  mixer_->StopWaiting();
  if (thread_.joinable()) thread_.join();
}

void TAudioClockPump::Run() {
  // While nothing plays no cursor moves and the output is silence: the pump
  // sleeps until a buffer starts instead of mixing nothing on the clock.
  while (mixer_->WaitUntilAudible()) {
    PlayWhileAudible();
    std::lock_guard guard(stopLock_);
    if (stop_) break;
  }
}

namespace {

constexpr uint64_t kNanos = 1000000000;

// Split at whole seconds so that neither product overflows in a game left
// running for weeks.
uint64_t FramesToNanos(uint64_t frames) {
  return frames / kAudioRate * kNanos + frames % kAudioRate * kNanos / kAudioRate;
}
uint64_t NanosToFrames(uint64_t nanos) { return nanos / kNanos * kAudioRate + nanos % kNanos * kAudioRate / kNanos; }

}  // namespace

void TAudioClockPump::PlayWhileAudible() {
  using Clock = std::chrono::steady_clock;
  constexpr uint64_t kPeriodsPerSecond = kAudioRate / kPeriodFrames + 1;
  const auto start = Clock::now();
  const auto periodStart = [&](uint64_t n) {
    return start + std::chrono::nanoseconds(FramesToNanos(n * kPeriodFrames));
  };
  std::vector<int16_t> scratch(kPeriodFrames * 2);
  uint64_t done = 0;  // periods mixed since start
  std::unique_lock lock(stopLock_);
  while (!stop_) {
    // A period is handed out once it has been played, as a card raises its
    // interrupt at the end of one.
    if (stopWake_.wait_until(lock, periodStart(done + 1), [this] { return stop_; })) break;
    lock.unlock();
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    const uint64_t due = NanosToFrames(static_cast<uint64_t>(elapsed)) / kPeriodFrames;
    // After a long stall (a suspended process) skip ahead rather than racing.
    if (due > done + kPeriodsPerSecond) done = due - kPeriodsPerSecond;
    for (; done < due; ++done) mixer_->Mix(scratch.data(), kPeriodFrames);
    const bool audible = mixer_->Audible();
    lock.lock();
    if (!audible) break;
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
