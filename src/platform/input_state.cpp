/*
 * Turns window events and queued synthetic input into the state a poll reads. Feed and
 * ApplyInjected both change keys through SetKey, which also records each press in a second array
 * that only EndPoll clears, so a press and release between two polls still reads as down once.
 * Mouse releases record where their press happened, and the wheel adds up until taken.
 * ApplyInjected drains the queue a little per call, so every change it makes is seen by a poll.
 */
#include "platform/input_state.h"

#include <vector>

#include "platform/virtual_keys.h"

namespace vnrun {

namespace {

// The index of a button's press point; -1 for no button.
int ButtonIndex(int button) { return button >= 1 && button <= 3 ? button - 1 : -1; }

// Buttons 1, 2 and 3 map to their virtual keys; any other button gives 0 and Feed then only moves
// the pointer.
int ButtonKey(int button) {
  switch (button) {
    case 1:
      return vk::LButton;
    case 2:
      return vk::RButton;
    case 3:
      return vk::MButton;
    default:
      return 0;
  }
}

}  // namespace

void TPlatformInput::SetKey(int key, bool down) {
  // Key 0 and numbers past the array are ignored.
  if (key <= 0 || key >= kKeys) return;
  keys_[static_cast<size_t>(key)] = down;
  // Only EndPoll clears this, so a key that goes down and up before the poll still reads as down.
  if (down) pressed_[static_cast<size_t>(key)] = true;
}

void TPlatformInput::MoveMouse(int x, int y) {
  mouseX_ = x;
  mouseY_ = y;
  if (WarpMouse) WarpMouse(x, y);
}

void TPlatformInput::EndPoll() {
  pressed_.fill(false);
  tapped_ = false;
}

void TPlatformInput::Feed(const TWindowEvent& event) {
  switch (event.Kind) {
    case TWindowEventKind::KeyDown:
    case TWindowEventKind::KeyUp:
      SetKey(event.Key, event.Kind == TWindowEventKind::KeyDown);
      break;
    case TWindowEventKind::MouseMove:
      mouseX_ = event.X;
      mouseY_ = event.Y;
      break;
    case TWindowEventKind::MouseDown:
    case TWindowEventKind::MouseUp: {
      mouseX_ = event.X;
      mouseY_ = event.Y;
      const int key = ButtonKey(event.Button);
      const int index = ButtonIndex(event.Button);
      // The pointer has already moved above, even for a button with no key.
      if (key == 0 || index < 0) break;
      if (event.Kind == TWindowEventKind::MouseDown) {
        pressAt_[static_cast<size_t>(index)] = {event.X, event.Y};
      } else if (pressed_[static_cast<size_t>(key)] && !tapped_) {
        tapped_ = true;
        tapX_ = pressAt_[static_cast<size_t>(index)].first;
        tapY_ = pressAt_[static_cast<size_t>(index)].second;
      }
      SetKey(key, event.Kind == TWindowEventKind::MouseDown);
      break;
    }
    case TWindowEventKind::MouseWheel:
      wheel_ += event.Y;
      break;
    case TWindowEventKind::FocusGained:
    case TWindowEventKind::Restored:
      active_ = true;
      break;
    case TWindowEventKind::FocusLost:
    case TWindowEventKind::Minimized:
      active_ = false;
      // Keys released while the window is away never send their release.
      keys_.fill(false);
      // Also drops any tap and press seen before focus went away.
      EndPoll();
      break;
    default:
      break;
  }
}

int TPlatformInput::TakeWheelDelta() {
  const int d = wheel_;
  wheel_ = 0;
  return d;
}

void TPlatformInput::InjectKey(int key, bool down) {
  // Keys out of range are dropped here rather than when applied.
  if (key > 0 && key < kKeys) injected_.push_back({key, down, 0});
}

void TPlatformInput::InjectWheel(int steps) {
  if (steps != 0) injected_.push_back({-1, false, steps});
}

void TPlatformInput::ApplyInjected() {
  std::vector<int> changed;
  while (!injected_.empty()) {
    const TInjected& next = injected_.front();
    if (next.Key < 0) {
      wheel_ += next.Wheel;
    } else {
      bool seen = false;
      for (int k : changed) seen = seen || k == next.Key;
      // Left in the queue: Shift down, A down, A up, Shift up takes three calls, Shift and A down
      // first, then A's release alone, then Shift's release, so the release of A is seen with
      // Shift still down.
      if (seen) break;  // its second change waits for the next poll
      changed.push_back(next.Key);
      SetKey(next.Key, next.Down);
      // A key let go is seen with its modifiers still down: what follows it
      // (their release) waits for the next poll.
      const bool modifier = next.Key == vk::Shift || next.Key == vk::Control || next.Key == vk::Menu;
      // A wheel step or a press never ends the call; the release of a modifier does not either.
      if (!next.Down && !modifier) {
        injected_.pop_front();
        break;
      }
    }
    injected_.pop_front();
  }
}

}  // namespace vnrun
