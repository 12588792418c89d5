/*
 * TSound passes each call first to the effect layer and then to the stream layer, both built over
 * the same component; saved state is written and read in that same order.
 */
#include "sound/sound.h"

namespace vnrun {

TSound::TSound(TDDSD7& component, size_t streamLength) : effects_(component), streams_(component, streamLength) {}

void TSound::SetActive(bool on) {
  streams_.SetActive(on);
  // Deactivating stops every effect, but activating does not start them again.
  if (!on) effects_.StopAll();
}

void TSound::StopAll() {
  effects_.ClearAll();
  streams_.ClearAll();
}

void TSound::SetGroupVolume(int group, int volume) {
  effects_.SetGroupVolume(group, volume);
  streams_.SetGroupVolume(group, volume);
}

void TSound::ApplyGroupVolumes() {
  effects_.ApplyGroupVolumes();
  for (int i = 0; i < streams_.Count(); ++i) streams_.ApplyGroupVolume(i);
}

void TSound::SetSoundOff(bool off) {
  effects_.SetSoundOff(off);
  streams_.SetSoundOff(off);
}

void TSound::SaveState(TStream& out) {
  effects_.SaveToStream(out);
  streams_.SaveToStream(out);
}

bool TSound::LoadState(TStream& in) {
  try {
    // Both loads always run, the effects first, because the stream records follow the effect
    // records in the saved data.
    const bool a = effects_.LoadFromStream(in);
    const bool b = streams_.LoadFromStream(in);
    return a && b;
  } catch (const EStreamError&) {
    std::fputs("vnrun: the saved sound state ends early\n", stderr);
    return false;
  }
}

void TSound::Restore() {
  effects_.Restore();
  streams_.Restore();
}

}  // namespace vnrun
