// What the animation player needs from the sound layer: effect channels for
// the frame commands that play and stop sounds, and the output level of a
// stream channel for lip sync. Graphics does not depend on the sound
// subsystem; the owner of an animation adapts its sound layer to this.
#pragma once

#include <string>

namespace vnrun {

class TMemoryStream;

struct TAnimationSoundPlay {
  int Channel = 0;
  std::string Name;  // the animation's name followed by the entry's name
  const TMemoryStream* Data = nullptr;
  int Type = 0;  // 0 WAV, 1 Ogg Vorbis
  int Group = 2;
  int Volume = 255;  // 0..255
  bool Loop = false;
  int StartMs = 0;
};

class TAnimationSoundPort {
 public:
  virtual ~TAnimationSoundPort() = default;
  virtual bool HasEffectChannel(int channel) = 0;
  // Loads the data into the effect channel under the name and plays it.
  virtual void PlayEffect(const TAnimationSoundPlay& play) = 0;
  virtual void StopEffect(int channel) = 0;
  // The output level of a stream channel, 0..1.
  virtual double StreamLevel(int channel) = 0;
};

}  // namespace vnrun
