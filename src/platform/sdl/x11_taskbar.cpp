#include "platform/sdl/x11_taskbar.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>
#endif

namespace vnrun {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// A window the window manager looks after (normal or iconic) carries
// WM_STATE; one it does not (withdrawn, or no window manager) does not.
bool Managed(Display* d, Window w) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom wmState = XInternAtom(d, "WM_STATE", False);
  if (XGetWindowProperty(d, w, wmState, 0, 2, False, AnyPropertyType, &type, &format, &count, &after, &data) != Success)
    return false;
  const bool managed = data && format == 32 && count >= 1 && reinterpret_cast<long*>(data)[0] != 0;
  if (data) XFree(data);
  return managed;
}

// The state list of a window no manager looks after is ours to write; it
// is read when the window is mapped.
void WriteState(Display* d, Window w, Atom state, Atom skip, bool on) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<Atom> atoms;
  if (XGetWindowProperty(d, w, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* list = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i)
      if (list[i] != skip) atoms.push_back(list[i]);
  }
  if (data) XFree(data);
  if (on) atoms.push_back(skip);
  XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(atoms.data()),
                  static_cast<int>(atoms.size()));
}

}  // namespace
#endif

bool SetX11TaskbarButtonShown(SDL_Window* window, bool shown) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* d = info.info.x11.display;
  const Window w = info.info.x11.window;
  const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
  const Atom skip = XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False);
  if (Managed(d, w)) {
    // The manager owns the state of a window it looks after: ask it.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = state;
    e.xclient.format = 32;
    e.xclient.data.l[0] = shown ? 0 : 1;  // _NET_WM_STATE_REMOVE, _NET_WM_STATE_ADD
    e.xclient.data.l[1] = static_cast<long>(skip);
    e.xclient.data.l[2] = 0;
    e.xclient.data.l[3] = 1;  // asked by an application
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  } else {
    WriteState(d, w, state, skip, !shown);
  }
  XFlush(d);
  return true;
#else
  (void)window;
  (void)shown;
  return false;
#endif
}

}  // namespace vnrun
