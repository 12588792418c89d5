#include "screen/animation_sound_port.h"

#include <algorithm>

#include "foundation/stream.h"
#include "sound/sound.h"

namespace vnrun {

bool TSoundAnimationPort::HasEffectChannel(int channel) { return channel >= 0 && channel < sound_.Effects().Count(); }

void TSoundAnimationPort::PlayEffect(const TAnimationSoundPlay& play) {
  if (!play.Data || !HasEffectChannel(play.Channel)) return;
  // The effect layer decodes from a stream of its own; the bank keeps its copy.
  TMemoryStream data(play.Data->Memory(), play.Data->Data().size());
  TDSound& effects = sound_.Effects();
  if (!effects.LoadFromStream(play.Channel, data, play.Name, play.Group, false)) return;
  effects.SetVolume(play.Channel, std::clamp(play.Volume, 0, 255));
  effects.Play(play.Channel, play.Loop, play.StartMs);
}

void TSoundAnimationPort::StopEffect(int channel) {
  if (HasEffectChannel(channel)) sound_.Effects().Stop(channel);
}

double TSoundAnimationPort::StreamLevel(int channel) {
  // Both sides of the channel, as lip sync wants one level.
  return sound_.Streams().GetLevel(channel, 2);
}

}  // namespace vnrun
