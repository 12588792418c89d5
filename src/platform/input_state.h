// The keyboard and mouse as the engine reads them: a state kept from the
// window's events (SDL or scripted), in back-buffer coordinates and Windows
// virtual-key numbers. Injected input goes into this state only, never into
// the desktop.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>

#include "platform/display.h"

namespace vnrun {

class TPlatformInput {
 public:
  static constexpr int kKeys = 256;

  // Takes one window event; events of other kinds are ignored.
  void Feed(const TWindowEvent& event);
  // Applies queued injected input. A key that changes twice (a press and
  // its release) changes once per call, and the release of a key ends the
  // call, so each change is seen by one poll with its modifiers as sent.
  void ApplyInjected();

  // The keyboard state: true while the key (mouse buttons 1, 2 and 4
  // included) is down.
  bool KeyDown(int key) const { return key >= 0 && key < kKeys && keys_[static_cast<size_t>(key)]; }
  // The pointer in back-buffer coordinates.
  int MouseX() const { return mouseX_; }
  int MouseY() const { return mouseY_; }
  // Wheel steps since the last call (positive away from the user).
  int TakeWheelDelta();
  bool WindowActive() const { return active_; }
  void SetWindowActive(bool active) { active_ = active; }
  // The game screen's size in back-buffer pixels.
  void SetClientSize(int width, int height) {
    clientWidth_ = width;
    clientHeight_ = height;
  }
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }

  // Synthetic input: queued, applied by ApplyInjected.
  void InjectKey(int key, bool down);
  void InjectWheel(int steps);

  // The system cursor: shown or hidden, and moved to a back-buffer point.
  // The backend installs these; unset, they do nothing.
  std::function<void(bool shown)> ShowCursor;
  std::function<void(int x, int y)> WarpMouse;

 private:
  struct TInjected {
    int Key;  // -1: a wheel step
    bool Down;
    int Wheel;
  };
  void SetKey(int key, bool down);

  std::array<bool, kKeys> keys_{};
  int mouseX_ = 0, mouseY_ = 0;
  int wheel_ = 0;
  bool active_ = true;
  int clientWidth_ = 800, clientHeight_ = 600;
  std::deque<TInjected> injected_;
};

}  // namespace vnrun
