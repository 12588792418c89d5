#include <SDL.h>

#include "platform/system_facts.h"

namespace vnrun {

namespace {

// Holds a subsystem for the length of one question, so the answer works
// before the window exists and leaves SDL as it was found.
class TSubsystemHold {
 public:
  explicit TSubsystemHold(Uint32 flag) : flag_(flag) { ok_ = SDL_InitSubSystem(flag) == 0; }
  ~TSubsystemHold() {
    if (ok_) SDL_QuitSubSystem(flag_);
  }
  TSubsystemHold(const TSubsystemHold&) = delete;
  TSubsystemHold& operator=(const TSubsystemHold&) = delete;
  bool Ok() const { return ok_; }

 private:
  Uint32 flag_;
  bool ok_ = false;
};

}  // namespace

bool QueryDisplayFacts(int index, TDisplayFacts& facts) {
  TSubsystemHold video(SDL_INIT_VIDEO);
  if (!video.Ok() || index < 0 || index >= SDL_GetNumVideoDisplays()) return false;
  const char* name = SDL_GetDisplayName(index);
  facts.Name = name ? name : "";
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(index, &mode) == 0) {
    facts.Width = mode.w;
    facts.Height = mode.h;
    facts.BitsPerPixel = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    facts.RefreshHz = mode.refresh_rate;
  }
  return true;
}

std::string QueryAudioDeviceName(int index) {
  TSubsystemHold audio(SDL_INIT_AUDIO);
  if (!audio.Ok()) return {};
  if (index >= 0 && index < SDL_GetNumAudioDevices(0)) {
    if (const char* name = SDL_GetAudioDeviceName(index, 0)) return name;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  return driver ? driver : "";
}

}  // namespace vnrun
