// Looking at the windows of an X display from a test, as another client.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <thread>

namespace vnrun::test {

// The viewable top-level window of that title, or 0 when none came within
// the time.
inline Window FindViewableWindow(Display* display, const std::string& title, int seconds = 30) {
  for (int i = 0; i < seconds * 20; ++i) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
      for (unsigned c = 0; c < count && !found; ++c) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[c], &name) && name) {
          if (title == name && XGetWindowAttributes(display, children[c], &attributes) &&
              attributes.map_state == IsViewable)
            found = children[c];
          XFree(name);
        }
      }
      if (children) XFree(children);
    }
    if (found) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

}  // namespace vnrun::test
