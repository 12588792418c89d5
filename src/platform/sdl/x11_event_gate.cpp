#include "platform/sdl/x11_event_gate.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace vnrun {

#if defined(SDL_VIDEO_DRIVER_X11)

bool TX11EventGate::Bind(SDL_Window* window) {
  display_ = nullptr;
  fd_ = -1;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
    return false;
  display_ = info.info.x11.display;
  fd_ = ConnectionNumber(static_cast<Display*>(display_));
  Pumped();
  return true;
}

void TX11EventGate::Pumped() {
  if (display_) requestAtPump_ = NextRequest(static_cast<Display*>(display_));
}

bool TX11EventGate::Quiet() const {
  if (!display_ || fd_ < 0) return false;
  auto* d = static_cast<Display*>(display_);
  // Both read the Display's own fields: no lock, no trip to the server.
  if (QLength(d) > 0 || NextRequest(d) != requestAtPump_) return false;
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) == 0;
}

bool TX11EventGate::Wait(int timeoutMs) const {
  if (!display_ || fd_ < 0) return false;
  // Quiet also says that Xlib holds no request unsent: nothing the server
  // has yet to answer is waited for.
  if (!Quiet()) return true;
  pollfd p{fd_, POLLIN, 0};
  poll(&p, 1, timeoutMs);
  return true;
}

#else

bool TX11EventGate::Bind(SDL_Window*) { return false; }
void TX11EventGate::Pumped() {}
bool TX11EventGate::Quiet() const { return false; }
bool TX11EventGate::Wait(int) const { return false; }

#endif

}  // namespace vnrun
