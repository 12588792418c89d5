#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/audio_clock.h"

#include "foundation/thread_name.h"
namespace vnrun {

namespace {

constexpr int kCallbackFrames = 1024;
// How far the write cursor leads the play cursor: about 10 ms, as on a sound
// card. The callback's period is no lead: a poll that took it as one would see
// the write cursor wrap while the play cursor is still past the middle.
constexpr size_t kWriteLeadFrames = 441;

void ReportNoDevice(const char* why) {
  // Not the game's error log: a machine without sound is no script error.
  std::fprintf(stderr, "vnrun: no audio device (%s); sound is muted\n", why);
}

class TSDLAudioDevice : public TAudioDevice {
 public:
  TSDLAudioDevice() : TAudioDevice("sdl") {}

  bool Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      ReportNoDevice(SDL_GetError());
      return false;
    }
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kCallbackFrames;
    want.callback = &TSDLAudioDevice::Callback;
    want.userdata = mixer_.get();
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      ReportNoDevice(SDL_GetError());
      return false;
    }
    // The callback takes a whole period at once; the cursors move on through
    // it with the clock, as they would while the card plays it.
    mixer_->SetLatencyFrames(kWriteLeadFrames);
    mixer_->SetPeriodClock([] { return TAudioClock::now(); });
    SDL_PauseAudioDevice(device_, 0);
    watch_ = std::thread([this] {
      NameThisThread("vnrun-devwatch");
      Watch();
    });
    return true;
  }

  ~TSDLAudioDevice() override {
    {
      std::lock_guard guard(watchLock_);
      stop_ = true;
    }
    watchWake_.notify_all();
    if (watch_.joinable()) watch_.join();
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    fallback_.reset();
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  static void Callback(void* user, Uint8* stream, int len) {
    static_cast<TAudioMixer*>(user)->Mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / 4);
  }

  // A device unplugged mid-game stops calling back: keep the clock going muted.
  void Watch() {
    std::unique_lock lock(watchLock_);
    while (!stop_) {
      watchWake_.wait_for(lock, std::chrono::milliseconds(500));
      if (stop_) break;
      if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
        ReportNoDevice("device lost");
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        mixer_->SetMuted(true);
        fallback_ = std::make_unique<TAudioClockPump>(mixer_);
        break;
      }
    }
  }

  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  std::thread watch_;
  std::mutex watchLock_;
  std::condition_variable watchWake_;
  bool stop_ = false;
  std::unique_ptr<TAudioClockPump> fallback_;
};

}  // namespace

std::unique_ptr<TAudioDevice> CreateSDLAudioDevice() {
  auto device = std::make_unique<TSDLAudioDevice>();
  if (device->Open()) return device;
  device.reset();
  return CreateNullAudioDevice();
}

}  // namespace vnrun
