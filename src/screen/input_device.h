// TInput: the keyboard and mouse of the main window as a per-frame snapshot
// that scripts, screen objects and built-in screens query by key code; and
// TRukSystemKey, a script thread's list of system-key bindings.
//
// A key code holds the virtual-key number in bits 0..11, the modifiers
// Ctrl 0x1000, Alt 0x2000 and Shift 0x4000, and a query mode in bits 16..19.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/string_list.h"

namespace vnrun {

class TPlatformClock;
class TPlatformInput;
class TStream;

enum class TKeyQuery : int32_t {
  Pressed = 0x00000,
  Clicked = 0x10000,
  PressedOrRepeat = 0x20000,
  Repeat = 0x30000,
  Held = 0x40000,
};

inline constexpr int32_t kKeyCtrl = 0x1000;
inline constexpr int32_t kKeyAlt = 0x2000;
inline constexpr int32_t kKeyShift = 0x4000;
inline constexpr int kWheelUpKey = 240;
inline constexpr int kWheelDownKey = 241;

class TInput {
 public:
  static constexpr int kSlots = 272;

  TInput(TPlatformInput& source, TPlatformClock& clock);

  void Clear();
  // The per-frame poll, at the start of each game step.
  void Update();
  bool Check(int32_t code) const;
  // The decimal codes of every key (but 16, 17 and 18) in that query mode,
  // with the current modifier bits and the mode added.
  std::unique_ptr<TStringList> GetKeyList(int32_t mode) const;
  void InjectKey(int32_t code);

  void SetScreenTransform(float offsetX, float offsetY, float scale);
  void SetClipRect(int x1, int y1, int x2, int y2);
  // Moves the system cursor to a point of the game screen.
  void LogicalToClient(int x, int y);
  void SetCursorHideTime(int32_t ms);
  void SetCursorVisible(bool on);

  int MouseX() const { return mouseX_; }
  int MouseY() const { return mouseY_; }
  int ClickX() const { return clickX_; }
  int ClickY() const { return clickY_; }
  int32_t ClickCount() const { return clickCount_; }
  int WheelDelta() const { return wheelDelta_; }
  int PreviousWheelDelta() const { return previousWheelDelta_; }
  // Shift 1, Alt 2, Ctrl 4, left button 8, right 16, middle 32.
  uint8_t Modifiers() const { return modifiers_; }
  int64_t FrameTime() const { return thisFrameTime_; }
  int32_t CursorHideTime() const { return cursorHideTime_; }
  bool CursorShown() const { return cursorShown_; }

  bool KeyboardSuppressed = false;
  bool MouseSuppressed = false;
  bool MousePolling = true;
  bool KeyboardPolling = true;
  int32_t ClickTolerance = 16;
  int32_t RepeatDelay = 500;

 private:
  int64_t Now();
  void PollMouse();
  void UpdateCursor();
  bool ModifiersMatch(int32_t code) const;
  bool Down(int key) const { return key >= 0 && key < kSlots && current_[static_cast<size_t>(key)]; }
  bool WasDown(int key) const { return key >= 0 && key < kSlots && previous_[static_cast<size_t>(key)]; }
  // The state part of a query, modifiers aside.
  bool StateMatches(int key, int32_t mode, bool clickTolerance) const;
  int32_t CurrentModifierBits() const;

  TPlatformInput& source_;
  TPlatformClock& clock_;
  uint32_t lastTick_ = 0;
  int64_t monotonic_ = 0;

  int mouseX_ = 0, mouseY_ = 0;
  int wheelDelta_ = 0, previousWheelDelta_ = 0;
  int clipX1_ = 0, clipY1_ = 0, clipX2_ = 0, clipY2_ = 0;
  std::array<uint8_t, kSlots> current_{};
  std::array<uint8_t, kSlots> previous_{};
  std::array<int64_t, kSlots> changeTime_{};
  uint8_t modifiers_ = 0;
  int64_t lastFrameTime_ = 0, thisFrameTime_ = 0;
  float offsetX_ = 0, offsetY_ = 0, scale_ = 1.0f;
  int32_t keyboardIgnore_ = 0;
  bool wasActive_ = false;
  int32_t cursorHideTime_ = 10000;
  int64_t idleTime_ = 0;
  bool cursorVisible_ = true;
  bool cursorShown_ = true;
  int clickX_ = 0, clickY_ = 0;
  int32_t clickCount_ = 0;
};

// One system-key binding: the key code and four texts the polling thread
// interprets.
struct TSystemKeyData {
  int32_t Key = 0;
  std::string Action;
  std::string Target;
  std::string Value;
  std::string Spare;
};

class TRukSystemKey {
 public:
  explicit TRukSystemKey(const TInput* input = nullptr) : input_(input) {}

  // Ignored when the key code is bound already.
  void Add(int32_t key, std::string action, std::string target, std::string value, std::string spare);
  void Remove(int32_t key);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  const TSystemKeyData& Items(int index) const { return items_[static_cast<size_t>(index)]; }
  // The first binding, in insertion order, whose key the input reports.
  const TSystemKeyData* PressedBinding() const;

  bool Disabled = false;

  bool SaveToStream(TStream& stream) const;
  // Clears first. False for a damaged stream, leaving the list empty.
  bool LoadFromStream(TStream& stream);

 private:
  const TInput* input_;
  std::vector<TSystemKeyData> items_;
};

}  // namespace vnrun
