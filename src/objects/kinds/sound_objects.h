// The sound kinds: snd (kind 4) names a channel of the stream layer, dsnd
// (kind 5) one of the effect layer; the channel is the number after the
// comma in the object's name (the element of the reserved arrays "snd" and
// "dsnd"). They hold nothing of their own and save nothing: the sound
// facade saves the channels.
#pragma once

#include <string>

#include "objects/object_base.h"

namespace vnrun {

class TSound;

class TRukObjectDataSound : public TRukObjectDataCustom {
 public:
  // sound may be null (no sound facade): the description is then empty.
  TRukObjectDataSound(std::string name, TSound* sound);
  void Describe(std::string& text) override;
  // The number after the last comma of the name; -1 when there is none.
  int Channel() const { return channel_; }
  // The sound facade the object commands; null without one.
  TSound* Sound() const { return sound_; }

 protected:
  TRukObjectDataSound(std::string name, TSound* sound, TObjectKindNumber kind);

 private:
  TSound* sound_;
  int channel_;
};

class TRukObjectDataDirectSound : public TRukObjectDataSound {
 public:
  TRukObjectDataDirectSound(std::string name, TSound* sound)
      : TRukObjectDataSound(std::move(name), sound, TObjectKindNumber::DirectSound) {}
  void Describe(std::string& text) override;
};

// Sound objects carry nothing to exchange.
template <class T>
bool SwapSoundObjects(T&, T&) {
  return true;
}

}  // namespace vnrun
