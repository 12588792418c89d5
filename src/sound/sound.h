// The sound object the rest of the engine holds: the effect layer and the
// stream layer over one sound component.
#pragma once

#include <cstddef>

#include "foundation/stream.h"
#include "sound/ddsd.h"
#include "sound/dsound.h"
#include "sound/ssound.h"

namespace vnrun {

class TSound {
 public:
  TSound(TDDSD7& component, size_t streamLength);
  TSound(const TSound&) = delete;
  TSound& operator=(const TSound&) = delete;

  TDSound& Effects() { return effects_; }
  TSSound& Streams() { return streams_; }

  void SetActive(bool on);
  void StopAll();
  void SetGroupVolume(int group, int volume);
  void ApplyGroupVolumes();
  // Sound-off mode: requests are only recorded until Restore.
  void SetSoundOff(bool off);
  void SaveState(TStream& out);
  // False when a record was out of range or the stream ended early; the
  // channels concerned stay empty and the rest of the sound goes on.
  bool LoadState(TStream& in);
  void Restore();

 private:
  TDSound effects_;
  TSSound streams_;
};

}  // namespace vnrun
