/*
 * Turns the platform's raw key, button, wheel and pointer readings into per-frame snapshots, and
 * keeps the system-key bindings of script threads. TInput::Update runs once a frame: it copies the
 * current key array into the previous one, polls the pointer and wheel, reads the keys, stamps the
 * frame on which each key went down, and derives modifier and click-point state. Check, GetKeyList
 * and the accessors then answer only from those arrays and fields, so answers stay fixed until the
 * next Update. Pointer positions pass through the transform and clip rectangle set by
 * SetScreenTransform and SetClipRect, and LogicalToClient applies the inverse. TRukSystemKey holds
 * bindings in insertion order and asks a TInput which one is pressed.
 */
#include "screen/input_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "platform/clock.h"
#include "platform/input_state.h"
#include "platform/virtual_keys.h"

namespace vnrun {

namespace {

// Query mode is in bits 16..19 and modifier bits in 12..14 of a key code; bits 0..11 hold the key.
constexpr int32_t kModeMask = 0xF0000;
constexpr int32_t kModifierMask = 0x7000;
// After Clear, key reading pauses for this many milliseconds.
constexpr int32_t kKeyboardIgnoreMs = 250;

// 16, 17 and 18 are the Shift, Ctrl and Alt codes, as GetKeyList's fallback shows; 160..165 also
// count as modifier keys.
bool IsModifierKey(int key) { return key == 16 || key == 17 || key == 18 || (key >= 160 && key <= 165); }
bool IsMouseButton(int key) { return key == vk::LButton || key == vk::RButton || key == vk::MButton; }

// Rounds half away from zero and saturates, so odd transforms never reach
// undefined conversions.
int RoundToInt(double v) {
  // NaN fails v == v and gives 0. Examples: 2.5 gives 3, -2.5 gives -3, and 3e9 gives INT32_MAX.
  if (!(v == v)) return 0;
  v = std::round(v);
  if (v > 2147483647.0) return INT32_MAX;
  if (v < -2147483648.0) return INT32_MIN;
  return static_cast<int>(v);
}

}  // namespace

TInput::TInput(TPlatformInput& source, TPlatformClock& clock) : source_(source), clock_(clock) {
  // Seeding lastTick_ here means the first Now() in Clear adds almost nothing.
  lastTick_ = clock_.Milliseconds();
  Clear();
}

// The millisecond clock widened to 64 bits: every reading adds the wrapped
// difference to the last, so elapsed times never turn negative.
int64_t TInput::Now() {
  const uint32_t tick = clock_.Milliseconds();
  // The subtraction wraps in 32 bits: a last tick of 4294967290 and a new tick of 5 add 11.
  monotonic_ += static_cast<uint32_t>(tick - lastTick_);
  lastTick_ = tick;
  return monotonic_;
}

void TInput::Clear() {
  const int64_t now = Now();
  thisFrameTime_ = lastFrameTime_ = now;
  // The pointer starts at the client centre in game coordinates: divided by the scale, then
  // shifted by the offset.
  mouseX_ = RoundToInt(source_.ClientWidth() / 2 / static_cast<double>(scale_) + offsetX_);
  mouseY_ = RoundToInt(source_.ClientHeight() / 2 / static_cast<double>(scale_) + offsetY_);
  clickCount_ = 0;
  clickX_ = mouseX_;
  clickY_ = mouseY_;
  modifiers_ = 0;
  current_.fill(0);
  previous_.fill(0);
  changeTime_.fill(now);
  // Key reading pauses for 250 ms, so a press around the reset, such as the one that reactivated
  // the window, is not read.
  keyboardIgnore_ = kKeyboardIgnoreMs;
}

void TInput::Update() {
  const bool active = source_.WindowActive();
  // Regaining activation resets everything, so keys held while away do not count as presses.
  if (active && !wasActive_) Clear();
  wasActive_ = active;

  const int64_t now = Now();
  thisFrameTime_ = now;
  previous_ = current_;
  current_.fill(0);
  const int64_t elapsed = std::max<int64_t>(0, now - lastFrameTime_);

  // Idle time stops growing at the hide time (0 when negative), so it never rises without bound.
  idleTime_ = std::min<int64_t>(idleTime_ + elapsed, std::max<int32_t>(cursorHideTime_, 0));
  UpdateCursor();

  keyboardIgnore_ = static_cast<int32_t>(std::max<int64_t>(0, keyboardIgnore_ - elapsed));
  // A quick tap since the last poll (pressed and let go already) is seen
  // by this poll only, and only when this poll reads the keys: otherwise it
  // is dropped before the pointer is read, as a press never read would be.
  if (keyboardIgnore_ >= 1) {
    // While keys are ignored, only the pointer moves; the key array stays all up for this frame.
    source_.EndPoll();
    PollMouse();
    lastFrameTime_ = now;
    return;
  }

  source_.ApplyInjected();
  // Keys are read only with polling on, the window active and the keyboard not suppressed.
  const bool readKeys = KeyboardPolling && active && !KeyboardSuppressed;
  if (!readKeys) source_.EndPoll();
  if (MousePolling) {
    PollMouse();
    // The wheel shows as a one-frame press of slot 240 or 241.
    int delta = source_.TakeWheelDelta();
    if (KeyboardSuppressed || !active) delta = 0;
    if (delta > 0) current_[kWheelUpKey] = 1;
    if (delta < 0) current_[kWheelDownKey] = 1;
    previousWheelDelta_ = delta;
    wheelDelta_ = 0;
  }
  if (readKeys) {
    // Keys 20 to 26 (the lock and IME keys) are never read.
    source_.ReadKeys(current_.data(), 184);
    // ReadKeys is given 184 slots, below the wheel slots 240 and 241 set above, so those survive.
    std::fill(current_.begin() + 20, current_.begin() + 27, 0);
  }
  // A key's change time is read only while it is down: it is the frame that
  // found it down after a frame that did not. Eight slots are looked at in
  // one step, and nothing is written while no key went down.
  static_assert(kSlots % 8 == 0);
  // The 272 slots are checked as 34 eight-byte words.
  for (size_t k = 0; k < static_cast<size_t>(kSlots); k += 8) {
    uint64_t cur, prev;
    std::memcpy(&cur, current_.data() + k, 8);
    std::memcpy(&prev, previous_.data() + k, 8);
    if ((cur & ~prev) == 0) continue;
    for (size_t i = k; i < k + 8; ++i)
      if (current_[i] && !previous_[i]) changeTime_[i] = now;
  }
  // Keyboard modifiers come straight from the platform; mouse buttons come from this frame's
  // array.
  modifiers_ = static_cast<uint8_t>((source_.KeyDown(vk::Shift) ? 1 : 0) | (source_.KeyDown(vk::Menu) ? 2 : 0) |
                                    (source_.KeyDown(vk::Control) ? 4 : 0) | (Down(vk::LButton) ? 8 : 0) |
                                    (Down(vk::RButton) ? 16 : 0) | (Down(vk::MButton) ? 32 : 0));
  // A press of any button marks the click point, whatever modifiers are
  // held, so a Shift+click is measured from its own press.
  for (int b : {vk::LButton, vk::RButton, vk::MButton}) {
    // Only the first newly pressed button counts, so one frame adds at most one click.
    if (Down(b) && !WasDown(b)) {
      clickX_ = mouseX_;
      clickY_ = mouseY_;
      ++clickCount_;
      break;
    }
  }
  source_.EndPoll();
  lastFrameTime_ = now;
}

// Suppressed or inactive keeps the last position. Otherwise the pointer is clamped to the client,
// then into the clip rectangle with exclusive right and bottom edges: clip 100..200 allows
// 100..199, and reversed corners work the same.
void TInput::PollMouse() {
  if (MouseSuppressed || !source_.WindowActive()) return;
  int x = std::clamp(source_.MouseX(), 0, std::max(0, source_.ClientWidth() - 1));
  int y = std::clamp(source_.MouseY(), 0, std::max(0, source_.ClientHeight() - 1));
  if (clipX1_ != clipX2_ && clipY1_ != clipY2_) {
    x = std::clamp(x, std::min(clipX1_, clipX2_ - 1), std::max(clipX1_, clipX2_ - 1));
    y = std::clamp(y, std::min(clipY1_, clipY2_ - 1), std::max(clipY1_, clipY2_ - 1));
  }
  // Client pixels become game coordinates: divided by the scale, plus the offset.
  const int lx = RoundToInt(x / static_cast<double>(scale_) + offsetX_);
  const int ly = RoundToInt(y / static_cast<double>(scale_) + offsetY_);
  const bool moved = lx != mouseX_ || ly != mouseY_;
  mouseX_ = lx;
  mouseY_ = ly;
  // Movement resets idle time, so a cursor hidden for idleness shows again.
  if (moved) {
    idleTime_ = 0;
    UpdateCursor();
  }
}

// An inactive window always shows the cursor. Otherwise it shows when visible and not idle past a
// positive hide time. The platform is called only on a change, and only when ShowCursor is set.
void TInput::UpdateCursor() {
  bool show;
  if (!source_.WindowActive()) {
    show = true;
  } else {
    show = cursorVisible_ && !(cursorHideTime_ > 0 && idleTime_ >= cursorHideTime_);
  }
  if (show == cursorShown_) return;
  cursorShown_ = show;
  if (source_.ShowCursor) source_.ShowCursor(show);
}

int32_t TInput::CurrentModifierBits() const {
  return ((modifiers_ & 1) ? kKeyShift : 0) | ((modifiers_ & 2) ? kKeyAlt : 0) | ((modifiers_ & 4) ? kKeyCtrl : 0);
}

// A modifier key asked for with no modifier bits matches whatever modifiers are down, since
// holding it sets its own bit. Otherwise the bits must equal the held set exactly, so a Ctrl code
// fails while Ctrl and Shift are both held.
bool TInput::ModifiersMatch(int32_t code) const {
  const int32_t wanted = code & kModifierMask;
  const int key = code & 0xFFF;
  if (wanted == 0 && IsModifierKey(key)) return true;
  return wanted == CurrentModifierBits();
}

bool TInput::StateMatches(int key, int32_t mode, bool clickTolerance) const {
  switch (mode) {
    case static_cast<int32_t>(TKeyQuery::Pressed):
      return !WasDown(key) && Down(key);
    case static_cast<int32_t>(TKeyQuery::Clicked):
      if (!(WasDown(key) && !Down(key))) return false;
      if (clickTolerance && IsMouseButton(key)) {
        // A mouse click also needs the release within ClickTolerance of the press: with 16, a
        // press at x 100 still counts when released at x 115.
        return std::abs(int64_t{mouseX_} - clickX_) < ClickTolerance &&
               std::abs(int64_t{mouseY_} - clickY_) < ClickTolerance;
      }
      return true;
    case static_cast<int32_t>(TKeyQuery::PressedOrRepeat):
      return StateMatches(key, static_cast<int32_t>(TKeyQuery::Pressed), clickTolerance) ||
             StateMatches(key, static_cast<int32_t>(TKeyQuery::Repeat), clickTolerance);
    case static_cast<int32_t>(TKeyQuery::Repeat):
      // Repeat holds on every frame once the key has been down RepeatDelay ms since the frame it
      // went down.
      return Down(key) && thisFrameTime_ - changeTime_[static_cast<size_t>(key)] >= RepeatDelay;
    case static_cast<int32_t>(TKeyQuery::Held):
      return Down(key);
    default:
      return false;
  }
}

bool TInput::Check(int32_t code) const {
  const int key = code & 0xFFF;
  // Keys 272 and above are never down.
  if (key >= kSlots) return false;
  return ModifiersMatch(code) && StateMatches(key, code & kModeMask, true);
}

std::unique_ptr<TStringList> TInput::GetKeyList(int32_t mode) const {
  auto list = std::make_unique<TStringList>();
  mode &= kModeMask;
  const int32_t bits = CurrentModifierBits();
  // Example: key 65 just pressed with Ctrl held, in mode Pressed, gives "4161" (65 | 0x1000 | 0).
  // If nothing matches, the held modifier keys are listed as plain codes, whatever the mode.
  for (int key = 0; key < kSlots; ++key) {
    if (key == 16 || key == 17 || key == 18) continue;
    if (StateMatches(key, mode, false)) list->Add(std::to_string(key | bits | mode));
  }
  if (list->Empty()) {
    if (modifiers_ & 1) list->Add("16");
    if (modifiers_ & 2) list->Add("18");
    if (modifiers_ & 4) list->Add("17");
  }
  return list;
}

// Modifiers go down before the key, in Ctrl, Alt, Shift order. Pressed mode leaves the key and
// modifiers down; Clicked injects only a release; the repeat and held modes press and release; the
// wheel keys inject one notch.
void TInput::InjectKey(int32_t code) {
  const int32_t mods = code & kModifierMask;
  if (mods & kKeyCtrl) source_.InjectKey(vk::Control, true);
  if (mods & kKeyAlt) source_.InjectKey(vk::Menu, true);
  if (mods & kKeyShift) source_.InjectKey(vk::Shift, true);
  const int key = code & 0xFFF;
  const int32_t mode = code & kModeMask;
  bool released = true;
  if (key == kWheelUpKey) {
    source_.InjectWheel(1);
  } else if (key == kWheelDownKey) {
    source_.InjectWheel(-1);
  } else if (mode == static_cast<int32_t>(TKeyQuery::Pressed)) {
    source_.InjectKey(key & 0xFF, true);
    released = false;
  } else if (mode == static_cast<int32_t>(TKeyQuery::Clicked)) {
    source_.InjectKey(key & 0xFF, false);
  } else if (mode == static_cast<int32_t>(TKeyQuery::PressedOrRepeat) ||
             mode == static_cast<int32_t>(TKeyQuery::Repeat) || mode == static_cast<int32_t>(TKeyQuery::Held)) {
    source_.InjectKey(key & 0xFF, true);
    source_.InjectKey(key & 0xFF, false);
  }
  // The modifiers pressed above are let go again once the key is up, in
  // reverse order, so no modifier stays down after the injection.
  if (released) {
    if (mods & kKeyShift) source_.InjectKey(vk::Shift, false);
    if (mods & kKeyAlt) source_.InjectKey(vk::Menu, false);
    if (mods & kKeyCtrl) source_.InjectKey(vk::Control, false);
  }
}

void TInput::SetScreenTransform(float offsetX, float offsetY, float scale) {
  offsetX_ = offsetX;
  offsetY_ = offsetY;
  // A scale of 0 or not a number would divide by zero in the poll.
  scale_ = (scale > 0.0f && std::isfinite(scale)) ? scale : 1.0f;
}

// A rectangle with equal x or equal y corners turns clipping off.
void TInput::SetClipRect(int x1, int y1, int x2, int y2) {
  clipX1_ = x1;
  clipY1_ = y1;
  clipX2_ = x2;
  clipY2_ = y2;
}

void TInput::LogicalToClient(int x, int y) {
  int cx = RoundToInt(x * static_cast<double>(scale_) - offsetX_);
  int cy = RoundToInt(y * static_cast<double>(scale_) - offsetY_);
  if (clipX1_ != clipX2_ && clipY1_ != clipY2_) {
    // The pointer lands one pixel inside the left and top edges and two inside the right and
    // bottom: clip 100..200 gives 101..198. A clip too narrow for that falls back to the left or
    // top edge.
    const int left = std::min(clipX1_, clipX2_) + 1, right = std::max(clipX1_, clipX2_) - 2;
    const int top = std::min(clipY1_, clipY2_) + 1, bottom = std::max(clipY1_, clipY2_) - 2;
    cx = std::clamp(cx, left, std::max(left, right));
    cy = std::clamp(cy, top, std::max(top, bottom));
  }
  source_.MoveMouse(cx, cy);
}

void TInput::SetCursorHideTime(int32_t ms) {
  if (ms == cursorHideTime_) return;
  cursorHideTime_ = ms;
  // Idle time is lowered to the new limit (0 when negative) so the limit still caps it; a limit of
  // 0 or below never hides the cursor.
  if (idleTime_ > ms) idleTime_ = std::max<int32_t>(ms, 0);
  UpdateCursor();
}

void TInput::SetCursorVisible(bool on) {
  if (on == cursorVisible_) return;
  cursorVisible_ = on;
  // Turning the cursor on resets idle time so that it is not hidden again at once.
  if (on) idleTime_ = 0;
  UpdateCursor();
}

// A key that is already bound keeps its first binding.
void TRukSystemKey::Add(int32_t key, std::string action, std::string target, std::string value, std::string spare) {
  for (const auto& item : items_) {
    if (item.Key == key) return;
  }
  items_.push_back({key, std::move(action), std::move(target), std::move(value), std::move(spare)});
}

void TRukSystemKey::Remove(int32_t key) {
  // Removes every binding with that code.
  std::erase_if(items_, [key](const TSystemKeyData& item) { return item.Key == key; });
}

void TRukSystemKey::Clear() {
  items_.clear();
  Disabled = false;
}

const TSystemKeyData* TRukSystemKey::PressedBinding() const {
  // Disabled, or no input attached, reports no binding.
  if (Disabled || !input_) return nullptr;
  for (const auto& item : items_) {
    if (input_->Check(item.Key)) return &item;
  }
  return nullptr;
}

bool TRukSystemKey::SaveToStream(TStream& stream) const {
  // Layout: one byte for Disabled, the count, then for each binding its key and four short
  // strings.
  stream.WriteU8(Disabled ? 1 : 0);
  stream.WriteI32(static_cast<int32_t>(items_.size()));
  for (const auto& item : items_) {
    stream.WriteI32(item.Key);
    WriteShortString(stream, item.Action);
    WriteShortString(stream, item.Target);
    WriteShortString(stream, item.Value);
    WriteShortString(stream, item.Spare);
  }
  return true;
}

bool TRukSystemKey::LoadFromStream(TStream& stream) {
  Clear();
  try {
    const bool disabled = stream.ReadU8() != 0;
    const int32_t count = stream.ReadI32();
    // Each binding takes at least 12 bytes: a count beyond what is left is a
    // damaged stream, not a reason to reserve memory.
    if (count < 0 || count > stream.Remaining() / 12) return false;
    // Bindings are read into a local list, so a stream error part-way keeps none of them; Clear
    // above has already emptied the list.
    std::vector<TSystemKeyData> items;
    for (int32_t i = 0; i < count; ++i) {
      TSystemKeyData item;
      item.Key = stream.ReadI32();
      item.Action = ReadShortString(stream);
      item.Target = ReadShortString(stream);
      item.Value = ReadShortString(stream);
      item.Spare = ReadShortString(stream);
      items.push_back(std::move(item));
    }
    items_ = std::move(items);
    Disabled = disabled;
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

}  // namespace vnrun
