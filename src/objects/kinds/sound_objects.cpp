/*
 * Gives the snd and dsnd kinds a channel number, parsed once from the object's name, and describes
 * each channel from the matching layer's record in the sound facade.
 */
#include "objects/kinds/sound_objects.h"

#include <charconv>

#include "sound/dsound.h"
#include "sound/sound.h"
#include "sound/sound_records.h"
#include "sound/ssound.h"

namespace vnrun {

namespace {

int ChannelOf(const std::string& name) {
  // Only the text after the last comma counts, and it must be a whole non-negative number: "snd,3"
  // gives 3, while "snd,3x", "snd,-1", "snd," or "snd" give -1.
  const size_t comma = name.rfind(',');
  if (comma == std::string::npos) return -1;
  int channel = -1;
  const char* end = name.data() + name.size();
  const auto [at, error] = std::from_chars(name.data() + comma + 1, end, channel);
  return error == std::errc() && at == end && channel >= 0 ? channel : -1;
}

template <class TRecord>
std::string DescribeRecord(const TRecord* record) {
  // A channel the layer does not have reads as an empty one.
  const TRecord empty;
  const TRecord& r = record ? *record : empty;
  return "file(" + r.name + ")state(" + std::to_string(r.state) + ")vol(" + std::to_string(r.volume) + ")type(" +
         std::to_string(r.group) + ")";
}

}  // namespace

TRukObjectDataSound::TRukObjectDataSound(std::string name, TSound* sound)
    : TRukObjectDataSound(std::move(name), sound, TObjectKindNumber::Sound) {}

TRukObjectDataSound::TRukObjectDataSound(std::string name, TSound* sound, TObjectKindNumber kind)
    : TRukObjectDataCustom(std::move(name)), sound_(sound), channel_(ChannelOf(Name())) {
  kind_ = kind;
}

void TRukObjectDataSound::Describe(std::string& text) {
  text = sound_ ? DescribeRecord(sound_->Streams().Record(channel_)) : std::string();
}

void TRukObjectDataDirectSound::Describe(std::string& text) {
  text = Sound() ? DescribeRecord(Sound()->Effects().Record(Channel())) : std::string();
}

}  // namespace vnrun
