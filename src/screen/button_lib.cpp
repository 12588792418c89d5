/*
 * Implements a button on top of the message window. The base window handles text, mouse states and
 * its own save record. The button block (checked, locked, click delay) decides which state labels
 * apply and is written after the base record. Click switches to a pressed label and starts a
 * countdown that Update lowers once per frame. SetLock and SetCheck re-run MouseUpdate, so the
 * shown state follows the flag at once.
 */
#include "screen/button_lib.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "screen/state_labels.h"

namespace vnrun {

// The whole block is zeroed first, so every byte after the click delay is written as zero.
void TButtonState::Encode(uint8_t* bytes) const {
  std::memset(bytes, 0, kSize);
  bytes[0] = Checked ? 1 : 0;
  bytes[1] = Locked ? 1 : 0;
  StoreU32LE(bytes + 2, static_cast<uint32_t>(ClickDelay));
}

void TButtonState::Decode(const uint8_t* bytes) {
  Checked = bytes[0] != 0;
  Locked = bytes[1] != 0;
  // The stored u32 is read as signed and then clamped: 0xFFFFFFFF reads as -1 and becomes 0, and 9
  // becomes 4.
  ClickDelay = std::clamp(static_cast<int32_t>(LoadU32LE(bytes + 2)), 0, kClickDelayFrames);
}

TButtonLib::TButtonLib(const TSystemData& settings, int32_t& autoPlayTimer, TSound* sound, const TInput* input)
    : TMessageLib(settings, autoPlayTimer, sound, nullptr, input) {
  SetPaging(false);
  SetFlushMode(true);
  SetOpenOnAdd(false);
  SetDelay(-1);
}

void TButtonLib::MouseUpdate(int buttons) {
  int x = 0, y = 0;
  MousePosition(x, y);
  const std::string current = LowerCaseMBCS(GetCurrentLabelName());
  // Lock is tested before Check, so a button that is both locked and checked shows the Lock
  // states. Neither case reaches the base class's mouse logic.
  if (button_.Locked) {
    HeldFlagMouseUpdate(*this, "Lock", current, HitTest(0xFFFFFF, x, y), buttons);
    return;
  }
  if (button_.Checked) {
    HeldFlagMouseUpdate(*this, "Check", current, HitTest(0xFFFFFF, x, y), buttons);
    return;
  }
  // LeaveHeldFlag for "Check" runs only when the "Lock" call returned false. If both return false
  // and the button still shows *OnClick, it returns to *OffMouse before the base class picks a
  // mouse state.
  if (!LeaveHeldFlag(*this, "Lock", current) && !LeaveHeldFlag(*this, "Check", current) && current == "*onclick")
    SwitchLabel(*this, false, "*OffMouse");
  TMessageLib::MouseUpdate(buttons);
}

void TButtonLib::Reset() {
  TMessageLib::Reset();
  button_ = TButtonState{};
}

void TButtonLib::Update(int kindMask, int elapsedMs) {
  TMessageLib::Update(kindMask, elapsedMs);
  // Counts frames, not milliseconds: a delay of 4 reaches 0 after four Update calls, whatever
  // elapsedMs is.
  if (button_.ClickDelay > 0) --button_.ClickDelay;
}

bool TButtonLib::Click(int kindMask, int x, int y) {
  // The position is stored even when the click is refused below, so a later MouseUpdate sees it.
  MutableState().MouseX = x;
  MutableState().MouseY = y;
  if (!Enabled() || (State().InputMask & kindMask) == 0 || button_.Locked || !HitTest(kindMask, x, y)) return false;
  // A state the animation lacks keeps the current one; the click counts all
  // the same.
  SwitchLabel(*this, true, button_.Checked ? "*OnCheckClick" : "*OnClick");
  button_.ClickDelay = TButtonState::kClickDelayFrames;
  if (OnClicked) OnClicked(*this);
  return true;
}

void TButtonLib::SetLock(bool on) {
  // An unchanged flag returns early, so setting the same value twice neither re-runs MouseUpdate
  // nor fires a callback again.
  if (button_.Locked == on) return;
  button_.Locked = on;
  MouseUpdate(0);
}

void TButtonLib::SetCheck(bool on) {
  if (button_.Checked == on) return;
  button_.Checked = on;
  MouseUpdate(0);
  if (on && OnChecked) OnChecked(*this);
  if (!on && OnUnchecked) OnUnchecked(*this);
}

void TButtonLib::SaveState(TStream& stream) {
  TMessageLib::SaveState(stream);
  std::array<uint8_t, TButtonState::kSize> bytes{};
  button_.Encode(bytes.data());
  stream.WriteBuffer(bytes.data(), bytes.size());
}

bool TButtonLib::LoadState(TStream& stream) {
  // The base record comes first in the stream. A block shorter than kSize returns false before
  // Decode runs.
  if (!TMessageLib::LoadState(stream)) return false;
  std::array<uint8_t, TButtonState::kSize> bytes{};
  if (stream.Read(bytes.data(), bytes.size()) != bytes.size()) return false;
  button_.Decode(bytes.data());
  return true;
}

}  // namespace vnrun
