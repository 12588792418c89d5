// The keyboard and mouse as the engine reads them: a state kept from the
// window's events (SDL or scripted), in back-buffer coordinates and Windows
// virtual-key numbers. Injected input goes into this state only, never into
// the desktop.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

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

  // The keyboard state as a poll reads it: true while the key (mouse
  // buttons 1, 2 and 4 included) is down, and also when it went down since
  // the last poll and is already up again (a quick tap), so no press goes
  // unseen between two polls.
  bool KeyDown(int key) const {
    return key >= 0 && key < kKeys && (keys_[static_cast<size_t>(key)] || pressed_[static_cast<size_t>(key)]);
  }
  // KeyDown of keys 0 .. count - 1 (at most kKeys) into out, 1 or 0 each:
  // the keys a poll reads in one pass.
  void ReadKeys(uint8_t* out, int count) const {
    for (size_t k = 0; k < static_cast<size_t>(std::clamp(count, 0, kKeys)); ++k)
      out[k] = static_cast<uint8_t>(keys_[k] | pressed_[k]);
  }
  // The pointer in back-buffer coordinates; where a mouse button went down
  // when that button has been let go since the last poll, so the poll that
  // sees the press sees it where it was.
  int MouseX() const { return tapped_ ? tapX_ : mouseX_; }
  int MouseY() const { return tapped_ ? tapY_ : mouseY_; }
  // Ends a poll, whether or not it read the keys: the presses it could see
  // are forgotten, and later polls read the plain state.
  void EndPoll();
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

  // Moves the pointer to a back-buffer point: our own state at once, and
  // the system cursor through WarpMouse when installed.
  void MoveMouse(int x, int y);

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
  // Keys that went down since the last poll.
  std::array<bool, kKeys> pressed_{};
  int mouseX_ = 0, mouseY_ = 0;
  // Where each button (left, right, middle) last went down, and the first
  // press since the last poll whose button is up again.
  std::array<std::pair<int, int>, 3> pressAt_{};
  bool tapped_ = false;
  int tapX_ = 0, tapY_ = 0;
  int wheel_ = 0;
  bool active_ = true;
  int clientWidth_ = 800, clientHeight_ = 600;
  std::deque<TInjected> injected_;
};

}  // namespace vnrun
