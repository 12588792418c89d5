// Whether SDL's event pump could find anything new on an X11 window's
// connection. A pump on X11 costs several reads of the socket and a walk
// through Xlib's queue even when nothing came; a game waiting for a click
// pumps every frame. The gate answers from one poll of the socket and what
// Xlib and SDL already hold, so the pump runs only when it has work.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace vnrun {

class TX11EventGate {
 public:
  // Binds to the window's X connection; false, and the gate stays open
  // (every pump runs), when the window is not an X11 window.
  bool Bind(SDL_Window* window);
  bool Bound() const { return display_ != nullptr; }
  // Called after each pump: what the connection had sent by then.
  void Pumped();
  // True when a pump could bring nothing: no bytes wait on the socket,
  // Xlib holds no event it read earlier, and no request went out since the
  // last pump (a reply read on the way may have carried events with it).
  bool Quiet() const;
  // Sleeps until bytes arrive on the connection or timeoutMs pass; returns
  // at once when it is not Quiet. Events SDL holds already are the caller's
  // to look for. False, having slept not at all, when the gate is not bound.
  bool Wait(int timeoutMs) const;

 private:
  void* display_ = nullptr;  // the Xlib Display
  int fd_ = -1;
  unsigned long requestAtPump_ = 0;
};

}  // namespace vnrun
