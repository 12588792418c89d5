/*
 * Implements the transition player's bank picture, length, speed and drawing over the animation
 * that its screen object holds.
 */
#include "screen/transition_image.h"

#include "graphics/abmp_data.h"
#include "graphics/animation_bmp.h"
#include "graphics/argb8888.h"

namespace vnrun {

// Replaces the picture of bank entry 0; false when the animation's bank has no entry 0.
bool TImageTransitionPlayer::SetBankImage0(const TARGB8888& image) {
  TABMPImageData10* entry = image_.Animation().ImageBank().Entry(0);
  if (!entry) return false;
  // A new picture rather than a write into the old one: the entry's image
  // may be shared with the image cache.
  auto copy = std::make_shared<TARGB8888>();
  copy->Assign(&image);
  copy->Changed();
  entry->Image = std::move(copy);
  // The filtered picture and its filter name were made from the old picture, so both are dropped
  // along with it.
  entry->Filtered.reset();
  entry->Filter.clear();
  return true;
}

int TImageTransitionPlayer::LengthMs() const {
  const TAnimationBMP& a = image_.Animation();
  return a.Data().LengthMs;
}

void TImageTransitionPlayer::SetSpeed(float speed) { image_.Animation().Speed = speed; }

bool TImageTransitionPlayer::AllLayersEnded() const { return image_.Animation().AllLayersEnded(); }

void TImageTransitionPlayer::Draw(TARGB8888CellDraw& cell, float depth) {
  const TImageState& s = image_.State();
  // Nothing is drawn while the object is hidden, has no first image name, or is fully transparent.
  if (!s.Visible || s.ImageNames[0].empty() || s.Alpha == 0) return;
  image_.Animation().DrawEx(cell, static_cast<float>(s.X), static_cast<float>(s.Y), depth, -1, 0xFFFFFF, 0, s.Alpha,
                            1.0f, 1.0f, 0.0f, -1);
}

}  // namespace vnrun
