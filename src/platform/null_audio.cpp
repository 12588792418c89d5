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
  mixer_->StopWaiting();
  if (thread_.joinable()) thread_.join();
}

void TAudioClockPump::Run() {
  // While nothing plays no cursor moves and the output is silence: the pump
  // sleeps until a buffer starts instead of mixing nothing on the clock.
  // While something plays, the mixer keeps the clock and wakes this thread
  // only when a notify position comes due.
  while (mixer_->WaitUntilAudible()) mixer_->PlayOnClock(kPeriodFrames);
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
