// TRunLoopServices: what the run loop of an interpreter needs from the
// subsystems above it (input, the object manager, the sound layer, the
// screen compositor, the camera and the wait icons). The interpreter keeps
// the run logic (wait states, clicks, modes, locks, event labels, pending
// actions); everything that touches an object, a device or a picture goes
// through this interface, which the objects and shell side implements.
//
// Every call names the interpreter it serves, so one implementation can
// serve both threads. Every operation has a neutral default (nothing
// pressed, nothing playing, nothing taken), so an implementation overrides
// only what it has and tests use a small scripted fake. All calls happen on
// the frame thread, inside TRukScript::Frame, Click, Draw or the queries.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "foundation/view_transform.h"
#include "script/script_state.h"

namespace vnrun {

class TRukScript;

// A key click carries no position: x = y = kNoClickPosition.
inline constexpr int kNoClickPosition = -65536;

// The object layers, as bits of a 16-bit layer set (bit n = layer n).
inline constexpr uint16_t LayerBit(int layer) { return static_cast<uint16_t>(1u << layer); }

// The binding of the first pressed system key.
struct TSystemKeyPress {
  std::string Action;  // the action word ("click", "menu", "selecttabnext", ...)
  std::string Label;   // becomes the pending action's label
  std::string Value;   // becomes the pending action's value ("custom": the lock mask, decimal)
};

// The system button ("sbtn") a click hit on layer 8.
struct TSystemButtonHit {
  std::string Name;      // the object's name
  std::string Action;    // its action word ("menu", "auto", "custom", ...)
  std::string Label;     // becomes the pending action's label
  bool Checked = false;  // its check state before the click
};

// What a click on a layer answered.
struct TObjectClick {
  bool Taken = false;  // an object used the click
  // A button (Part of the button objects) took it: its name and user data.
  bool Button = false;
  std::string Name;
  std::array<int32_t, 4> Values{};
  std::array<std::string, 4> Texts;
};

enum class TFocusMove { Left, Right, Up, Down };

// What the objects are animated with, once per frame.
struct TAnimateRequest {
  int32_t Elapsed = 0;           // ms
  bool ViewMode = false;         // layer 8 sees the mouse outside the screen and stays still
  std::string WaitMotion;        // the first wait icon's motion ("*OnWait", ..., "*Default")
  std::string SecondWaitMotion;  // applied with force to the second wait icon; empty: none pending
};

// One frame's drawing.
// A draw without a camera override: all five values 0.
inline constexpr TViewTransform kNoCameraOverride{0, 0, 0, 0, 0};

struct TDrawRequest {
  bool AlternateLine = false;
  bool SceneSkip = false;  // only the skip icon is drawn
  bool WaitIcons = false;  // the wait icons (and the screen-fixed objects) are drawn
  int32_t DrawMask = 0;    // the layers drawn (the settings block's draw mask)
  // Camera override: used when any of its values is not 0; else the camera's own values.
  TViewTransform Camera = kNoCameraOverride;
  bool OverridesCamera() const { return Camera != kNoCameraOverride; }
  int32_t DepthLimit = 1000;
};

class TRunLoopServices {
 public:
  virtual ~TRunLoopServices() = default;

  // --- the frame's start ---
  // The window colour follows the compositor's background; the input gets
  // the cursor flags and the object manager the focus weights (from the
  // interpreter's RunState).
  virtual void BeginFrame(TRukScript& /*script*/) {}
  // The first bound system key that is pressed; false when none.
  virtual bool PollSystemKey(TRukScript& /*script*/, TSystemKeyPress& /*press*/) { return false; }
  // The mouse on the game screen.
  virtual void MousePosition(TRukScript& /*script*/, int& x, int& y) { x = y = 0; }
  // The mouse position and the left button go to the objects of these
  // layers (the object manager's MouseInputAll).
  virtual void MouseInput(TRukScript& /*script*/, uint16_t /*layers*/) {}
  // The skip icon's step while a scene skip runs.
  virtual void UpdateSkipIcon(TRukScript& /*script*/, int32_t /*elapsed*/) {}
  // System buttons, camera, wait icons, every object of layers 1..11 (1..7
  // and 9..11 in view mode) and the compositor's transition, in that order.
  // The system buttons take their lock and check states from the lock words
  // and from script.CanView, CanAuto, CanSkip and CanLogSkip; a wait icon
  // without the motion asked for shows "*Default".
  virtual void Animate(TRukScript& /*script*/, const TAnimateRequest& /*request*/) {}

  // --- clicks and focus ---
  // A click at a point on layer 8's system buttons. The implementation
  // updates layer 8 by 10 ms and sleeps 10 ms when one was hit.
  virtual bool ClickSystemButton(TRukScript& /*script*/, int /*x*/, int /*y*/, TSystemButtonHit& /*hit*/) {
    return false;
  }
  virtual void SetSystemButtonChecked(TRukScript& /*script*/, const std::string& /*name*/, bool /*checked*/) {}
  // A click (or a key click, x = y = kNoClickPosition) to the objects of
  // one layer (the object manager's ClickAt).
  virtual TObjectClick ClickObjects(TRukScript& /*script*/, int /*layer*/, int /*x*/, int /*y*/) { return {}; }
  // The object manager's focus moves; the mouse is then placed on the new
  // point.
  virtual void MoveFocus(TRukScript& /*script*/, TFocusMove /*move*/) {}
  virtual void MoveTabFocus(TRukScript& /*script*/, int /*step*/) {}

  // --- what waits look at ---
  // Running when no message window is typing or full, else MessageTyping
  // or MessageFull (a window is full; full wins).
  virtual TWaitState MessageState(TRukScript& /*script*/) { return TWaitState::Running; }
  // The sound layer's stream channels: their count, a channel's state (below
  // 2 not playing, 2 playing, 3 pausing) and its position in ms. The
  // interpreter asks only for channels in 0..count-1.
  virtual int StreamChannelCount() { return 0; }
  virtual int StreamState(int /*channel*/) { return 0; }
  virtual double StreamPosition(int /*channel*/) { return 0; }
  // A stream channel of the voice group plays.
  virtual bool VoicePlaying() { return false; }

  // --- scene skip and drawing ---
  // A scene skip ends: with load, the objects, the wait icons and the sound
  // are brought up to date and any transition ends; then the input state is
  // cleared and the whole screen invalidated.
  virtual void EndSceneSkip(TRukScript& /*script*/, bool /*withLoad*/) {}
  // Draws one frame: the skip icon, or the wait icons and the objects, then
  // the screen compositor's render.
  virtual void Draw(TRukScript& /*script*/, const TDrawRequest& /*request*/) {}
  // The alpha (0..255) by which message layers are drawn.
  virtual void SetMessageAlpha(int /*alpha*/) {}
};

}  // namespace vnrun
