// The task-bar button of a window on X11, through the window manager's
// _NET_WM_STATE_SKIP_TASKBAR state; other window systems are left alone.
#pragma once

struct SDL_Window;

namespace vnrun {

// False when the window is not an X11 window (nothing changes).
bool SetX11TaskbarButtonShown(SDL_Window* window, bool shown);

}  // namespace vnrun
