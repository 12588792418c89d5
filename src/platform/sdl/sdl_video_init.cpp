#include "platform/sdl/sdl_video_init.h"

#include <SDL.h>

namespace vnrun {

bool InitVideoSubsystem() {
  // A reset takes a few milliseconds; a display that is not there at all
  // costs the player half a second more before the message.
  constexpr int kTries = 20;
  constexpr Uint32 kPauseMs = 25;
  for (int i = 0;; ++i) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    if (i + 1 == kTries) return false;
    SDL_Delay(kPauseMs);
  }
}

}  // namespace vnrun
