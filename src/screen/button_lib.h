// TButtonLib: a clickable screen object that can also be checked and locked.
// Its condition shows through state labels with a three-level fall-back
// (wanted, fallback, last resort), so an animation may leave out any of the
// finer states. After a click the click delay holds for four frames, so the
// caller can show the press before acting on it.
//
// A button is a message window whose text appears at once: paging off, flush
// mode on, open-on-add off and no typing delay, set at creation. Its saved
// record is the window's record followed by the button block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "screen/message_lib.h"

namespace vnrun {

// The part of a save game a button adds after its window's record.
struct TButtonState {
  static constexpr size_t kSize = 132;
  static constexpr int32_t kClickDelayFrames = 4;

  bool Checked = false;
  bool Locked = false;
  int32_t ClickDelay = 0;  // frames

  // Exactly kSize bytes: u8 checked, u8 locked, i32 click delay, zeros.
  void Encode(uint8_t* bytes) const;
  // A click delay outside 0..4 is taken to its nearest end.
  void Decode(const uint8_t* bytes);
};

class TButtonLib : public TMessageLib {
 public:
  // Buttons keep no backlog.
  TButtonLib(const TSystemData& settings, int32_t& autoPlayTimer, TSound* sound, const TInput* input = nullptr);

  void MouseUpdate(int buttons) override;
  void Reset() override;
  void Update(int kindMask, int elapsedMs) override;

  // A scripted or real click at (x, y). True when the button took it.
  bool Click(int kindMask, int x, int y);
  void SetLock(bool on);
  void SetCheck(bool on);
  bool Locked() const { return button_.Locked; }
  bool Checked() const { return button_.Checked; }
  int32_t ClickDelay() const { return button_.ClickDelay; }

  void SaveState(TStream& stream);
  // False for a damaged record; a button block cut short leaves the button's
  // own flags as they were.
  bool LoadState(TStream& stream);

  std::function<void(TButtonLib&)> OnChecked;
  std::function<void(TButtonLib&)> OnUnchecked;
  std::function<void(TButtonLib&)> OnClicked;

 private:
  TButtonState button_;
};

}  // namespace vnrun
