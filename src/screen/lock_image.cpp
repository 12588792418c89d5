/*
 * Adds a lock to an image object: while locked, mouse updates drive the "Lock" held-flag labels in
 * place of the image's own mouse handling. PlaceAt and SetAlphaAt set position and alpha with no
 * motion or fade left pending.
 */
#include "screen/lock_image.h"

#include "foundation/sjis.h"
#include "screen/state_labels.h"

namespace vnrun {

void TLockImage::MouseUpdate(int buttons) {
  int x = 0, y = 0;
  MousePosition(x, y);
  const std::string current = LowerCaseMBCS(GetCurrentLabelName());
  if (locked_) {
    HeldFlagMouseUpdate(*this, "Lock", current, HitTest(0xFFFFFF, x, y), buttons);
    return;
  }
  LeaveHeldFlag(*this, "Lock", current);
  TImageLib::MouseUpdate(buttons);
}

void TLockImage::SetLock(bool on) {
  if (locked_ == on) return;
  locked_ = on;
  // Runs a mouse update with no buttons held, so the lock labels change at once.
  MouseUpdate(0);
}

void TLockImage::PlaceAt(int32_t x, int32_t y, int32_t depth) {
  SetPosition(x, y, depth, 100, 100, 0, 0);
  TImageState& s = MutableState();
  s.MoveStartX = x;
  s.MoveStartY = y;
  s.MoveStartZ = depth;
  s.MoveRemaining = s.MoveDuration = 0;
}

void TLockImage::SetAlphaAt(int32_t alpha) {
  SetAlpha(alpha, 0);
  MutableState().AlphaStart = alpha;
}

}  // namespace vnrun
