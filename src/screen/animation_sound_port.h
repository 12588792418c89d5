// The animation player's sound port over the engine's sound facade: the
// frame commands of an image object's animation play and stop sounds on the
// effect layer, and lip sync reads the level of a stream channel.
#pragma once

#include "graphics/animation_sound.h"

namespace vnrun {

class TSound;

class TSoundAnimationPort final : public TAnimationSoundPort {
 public:
  explicit TSoundAnimationPort(TSound& sound) : sound_(sound) {}

  bool HasEffectChannel(int channel) override;
  void PlayEffect(const TAnimationSoundPlay& play) override;
  void StopEffect(int channel) override;
  double StreamLevel(int channel) override;

 private:
  TSound& sound_;
};

}  // namespace vnrun
