// TLockImage: an image object that can be locked. Locked, it shows "*OnLock"
// and its locked mouse states in place of the plain ones; unlocked again it
// passes through "*OffLock". The parts of a scroll bar are lock images.
#pragma once

#include "screen/image_lib.h"

namespace vnrun {

class TLockImage : public TImageLib {
 public:
  using TImageLib::TImageLib;

  void MouseUpdate(int buttons) override;

  bool Locked() const { return locked_; }
  // Stores the flag; the label follows on the next mouse update (resets and
  // loads, which set the label themselves).
  void SetLocked(bool on) { locked_ = on; }
  // On a change, stores the flag and shows it at once (as a button's lock),
  // so a part the mouse input does not reach still shows its lock.
  void SetLock(bool on);

  // The parts of a scroll bar never move or fade on their own: start, target
  // and current value are one, so a part saves the same after a load.
  void PlaceAt(int32_t x, int32_t y, int32_t depth);
  void SetAlphaAt(int32_t alpha);

  // The scroll bar moves and fades its parts with the curves of the image
  // object.
  using TImageLib::Interpolate;
  using TImageLib::Progress;

 private:
  bool locked_ = false;
};

}  // namespace vnrun
