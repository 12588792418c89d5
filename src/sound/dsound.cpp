/*
 * Runs the effect layer on the component's channels below the highest one. Each channel index
 * keeps a wave, a record that goes into saves, and a request filled in while sound is off. Load
 * and LoadFromStream decode a sound, through the wave data manager when there is one, and
 * LoadDecoded puts it in a static wave bound to the component channel of the same number. Play
 * combines the record's volume with its group's factor to get the component volume. While
 * soundOff_ is set the calls only fill requests_, which Restore replays.
 */
#include "sound/dsound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/game_file.h"
#include "foundation/sjis.h"
#include "sound/sound_clock.h"
#include "sound/sound_head.h"
#include "sound/wave_data_manager.h"
#include "sound/wave_loader.h"

namespace vnrun {

int EffectBufferVolume(int volume, int groupFactor) {
  volume = std::clamp(volume, 0, 255);
  groupFactor = std::clamp(groupFactor, 0, 255);
  // The product is divided by 255 in integers before the power. Example: volume 128 with factor
  // 255 gives 128 / 255 ≈ 0.502, and 0.502^(1/16) ≈ 0.958 gives -422. Volume 255 with factor 255
  // gives 0, and a product of 0 gives -10000.
  const double x = static_cast<double>((volume * groupFactor) / 255) / 255.0;
  return static_cast<int>(std::lround(std::pow(x, 1.0 / 16.0) * 10000.0 - 10000.0));
}

// One fewer than the component's channels, and never below 0.
TDSound::TDSound(TDDSD7& component) : component_(component), count_(std::max(component.Count() - 1, 0)) {
  const size_t n = static_cast<size_t>(count_);
  requests_.resize(n);
  groupFactor_.assign(n, 255);
  // Half of INT64_MIN keeps now - lastStart_ from overflowing, and the first Play always passes
  // the LockTime check.
  lastStart_.assign(n, INT64_MIN / 2);
  records_.resize(n);
  waves_.resize(n);
  groupVolume_.fill(255);
}

TDSound::~TDSound() {
  for (int i = 0; i < count_; ++i) FreeChannel(i);
}

bool TDSound::Load(int channel, std::string_view name, int group, bool force, int option) {
  if (!Valid(channel)) return false;
  const size_t c = static_cast<size_t>(channel);
  // While sound is off only the request is stored, and the call reports success.
  if (soundOff_) {
    TRequest& r = requests_[c];
    r.any = true;
    r.name = std::string(name);
    r.option = option;
    r.group = std::clamp(group, 0, 255);
    return true;
  }
  const std::string resolved = ResolveGameFile(name);
  TEffectRecord& rec = records_[c];
  // The same name, compared after NormalizeName, keeps the loaded wave unless force is set or the
  // name contains "$$$"; then only the group and option change.
  if (!force && name.find("$$$") == std::string_view::npos && !rec.name.empty() &&
      NormalizeName(rec.name) == NormalizeName(name) && waves_[c]) {
    rec.group = std::clamp(group, 0, 255);
    rec.option = option;
    return true;
  }
  FreeChannel(channel);
  records_[c].group = std::clamp(group, 0, 255);
  records_[c].option = option;
  // In this mode only the name is recorded and no buffer is made.
  if (ForceDirectSoundMode != 0) {
    records_[c].name = std::string(name);
    return true;
  }
  if (resolved.empty()) return false;
  std::shared_ptr<TMemoryStream> sound;
  TWaveDataManager* cache = GWaveDataManager();
  {
    // The block ends the file's lifetime once the sound is decoded, before it is copied into a
    // wave.
    std::unique_ptr<TMemoryStream> file = OpenGameFile(resolved, SoundEntryNeed(resolved));
    if (!file) return false;
    if (cache) {
      sound = cache->GetWave(file.get(), file->Size(), resolved);
    } else {
      sound = LoadSoundByExtension(*file, resolved);
    }
  }
  const bool ok = LoadDecoded(channel, sound, name);
  // Once LoadDecoded has copied the data into the wave buffer, the sound is handed back to the
  // cache.
  if (cache && sound) cache->Release(sound);
  return ok;
}

bool TDSound::LoadFromStream(int channel, TStream& stream, std::string_view name, int group, bool force) {
  if (!Valid(channel)) return false;
  const size_t c = static_cast<size_t>(channel);
  if (soundOff_) {
    TRequest& r = requests_[c];
    r.any = true;
    r.name = std::string(name);
    r.option = 0;
    r.group = std::clamp(group, 0, 255);
    return true;
  }
  TEffectRecord& rec = records_[c];
  if (!force && name.find("$$$") == std::string_view::npos && !rec.name.empty() &&
      NormalizeName(rec.name) == NormalizeName(name) && waves_[c]) {
    // The sound now belongs to the bank, even when a file of that name was
    // loaded first: a restored save must not replay it from a file.
    rec.group = std::clamp(group, 0, 255);
    rec.option = 0;
    rec.fromStream = 1;
    return true;
  }
  FreeChannel(channel);
  records_[c].group = std::clamp(group, 0, 255);
  records_[c].option = 0;
  records_[c].fromStream = 1;
  if (ForceDirectSoundMode != 0) {
    records_[c].name = std::string(name);
    return true;
  }
  std::shared_ptr<TMemoryStream> sound;
  TWaveDataManager* cache = GWaveDataManager();
  if (cache) {
    sound = cache->GetWave(&stream, stream.Size(), name);
  } else {
    sound = LoadSoundByExtension(stream, name);
  }
  const bool ok = LoadDecoded(channel, sound, name);
  if (cache && sound) cache->Release(sound);
  records_[c].fromStream = 1;
  return ok;
}

bool TDSound::LoadDecoded(int channel, std::shared_ptr<TMemoryStream> sound, std::string_view name) {
  const size_t c = static_cast<size_t>(channel);
  // Less than 4 bytes, one 16-bit stereo frame, is refused.
  if (!sound || sound->Size() < 4) return false;
  // The wave is always made at 44100 Hz, 16-bit stereo, sized to the decoded bytes.
  auto wave = std::make_unique<TDDSDWaveData>(component_, 44100, 16, true, static_cast<size_t>(sound->Size()));
  // On failure the unique_ptr frees the wave and the channel stays empty from the earlier
  // FreeChannel.
  if (!wave->Valid() || !wave->Write(sound->Memory(), wave->Size(), 0)) return false;
  TDDSDChannel* ch = component_.GetChannel(channel);
  if (!ch) return false;
  ch->SetWaveData(wave.get());
  waves_[c] = std::move(wave);
  records_[c].name = std::string(name);
  return true;
}

void TDSound::Play(int channel, bool loop, int startMs) {
  if (!Valid(channel)) return;
  const size_t c = static_cast<size_t>(channel);
  if (soundOff_) {
    requests_[c].any = true;
    // State 3 means looping and 2 means once, the same values GetState returns.
    requests_[c].state = loop ? 3 : 2;
    return;
  }
  TDDSDWaveData* wave = waves_[c].get();
  if (!wave) return;
  const int64_t now = SoundTickMs();
  // A second start within LockTime milliseconds of the last one is dropped.
  if (now - lastStart_[c] < LockTime) return;
  SetGroupFactor(channel);
  const int volume = EffectBufferVolume(records_[c].volume, groupFactor_[c]);
  // Bytes are 44100 frames per second of 4 bytes. Example: 1500 ms gives 264600, and 1 ms gives
  // 176.4, which rounds to 176.
  const double exact = std::max(startMs, 0) / 1000.0 * 44100.0 * 4.0;
  size_t offset = static_cast<size_t>(std::llround(exact));
  offset -= offset % 4;
  // A start at or past the end plays nothing and leaves lastStart_ as it was.
  if (offset >= wave->Size()) return;
  TDDSDChannel* ch = component_.GetChannel(channel);
  if (!ch) return;
  ch->Stop();
  ch->SetVolume(volume);
  ch->SetPan(0);
  if (loop) {
    ch->PlayLoopAt(offset);
  } else {
    ch->PlayAt(offset);
  }
  lastStart_[c] = now;
}

void TDSound::Stop(int channel) {
  if (!Valid(channel)) return;
  if (soundOff_) {
    requests_[static_cast<size_t>(channel)].state = 0;
    return;
  }
  if (TDDSDChannel* ch = component_.GetChannel(channel)) ch->Stop();
}

void TDSound::SetVolume(int channel, int volume) {
  if (!Valid(channel)) return;
  volume = std::clamp(volume, 0, 255);
  if (soundOff_) {
    requests_[static_cast<size_t>(channel)].any = true;
    requests_[static_cast<size_t>(channel)].volume = volume;
    return;
  }
  // Only stored; it reaches the buffer at the next Play.
  records_[static_cast<size_t>(channel)].volume = volume;
}

void TDSound::SetPan(int channel, int pan) {
  if (!Valid(channel)) return;
  pan = std::clamp(pan, -10000, 10000);
  if (soundOff_) {
    requests_[static_cast<size_t>(channel)].pan = pan;
    return;
  }
  records_[static_cast<size_t>(channel)].pan = pan;
}

void TDSound::SetGroup(int channel, int group) {
  if (!Valid(channel)) return;
  records_[static_cast<size_t>(channel)].group = std::clamp(group, 0, 255);
  SetGroupFactor(channel);
}

void TDSound::SetGroupFactor(int channel) {
  if (!Valid(channel)) return;
  const size_t c = static_cast<size_t>(channel);
  groupFactor_[c] = groupVolume_[static_cast<size_t>(std::clamp(records_[c].group, 0, 255))];
}

void TDSound::SetAllGroupVolume(int value) {
  // Writes the factors directly; the next Play or SetGroupFactor replaces a channel's factor from
  // groupVolume_.
  std::fill(groupFactor_.begin(), groupFactor_.end(), std::clamp(value, 0, 255));
}

void TDSound::SetGroupVolume(int group, int volume) {
  if (group < 0 || group >= kVolumeGroups) return;
  groupVolume_[static_cast<size_t>(group)] = std::clamp(volume, 0, 255);
}

int TDSound::GroupVolume(int group) const {
  return group >= 0 && group < kVolumeGroups ? groupVolume_[static_cast<size_t>(group)] : 255;
}

void TDSound::ApplyGroupVolumes() {
  for (int i = 0; i < count_; ++i) SetGroupFactor(i);
}

int TDSound::GetState(int channel) {
  // Returns 0 with no wave or while sound is off, 1 loaded but idle, 2 playing and 3 looping;
  // looping is tested first.
  if (!Valid(channel) || soundOff_ || !waves_[static_cast<size_t>(channel)]) return 0;
  TDDSDChannel* ch = component_.GetChannel(channel);
  const uint32_t status = ch ? ch->GetStatus() : 0;
  if (status & kAudioStatusLooping) return 3;
  if (status & kAudioStatusPlaying) return 2;
  return 1;
}

int TDSound::GetVolume(int channel) const {
  return Valid(channel) ? records_[static_cast<size_t>(channel)].volume : 255;
}

const TEffectRecord* TDSound::Record(int channel) const {
  return Valid(channel) ? &records_[static_cast<size_t>(channel)] : nullptr;
}

TDDSDWaveData* TDSound::Wave(int channel) const {
  return Valid(channel) ? waves_[static_cast<size_t>(channel)].get() : nullptr;
}

void TDSound::FreeChannel(int channel) {
  if (!Valid(channel)) return;
  const size_t c = static_cast<size_t>(channel);
  if (waves_[c]) {
    if (TDDSDChannel* ch = component_.GetChannel(channel)) {
      ch->Stop();
      ch->SetWaveData(nullptr);
    }
    waves_[c].reset();
  }
  // The record and request are cleared even when no wave was loaded.
  records_[c] = TEffectRecord{};
  requests_[c] = TRequest{};
}

void TDSound::ClearAll() {
  for (int i = 0; i < count_; ++i) FreeChannel(i);
  std::fill(groupFactor_.begin(), groupFactor_.end(), 255);
}

void TDSound::StopAll() {
  for (int i = 0; i < count_; ++i)
    if (waves_[static_cast<size_t>(i)]) Stop(i);
}

void TDSound::SwapChannels(int a, int b) {
  if (!Valid(a) || !Valid(b) || a == b) return;
  const size_t x = static_cast<size_t>(a), y = static_cast<size_t>(b);
  TDDSDChannel* ca = component_.GetChannel(a);
  TDDSDChannel* cb = component_.GetChannel(b);
  if (!ca || !cb) return;
  // Both channels are unbound first so that each wave can be bound to its new channel; unbinding
  // stops both, so the swapped channels end stopped.
  ca->SetWaveData(nullptr);
  cb->SetWaveData(nullptr);
  std::swap(records_[x], records_[y]);
  std::swap(waves_[x], waves_[y]);
  std::swap(requests_[x], requests_[y]);
  std::swap(groupFactor_[x], groupFactor_[y]);
  std::swap(lastStart_[x], lastStart_[y]);
  if (waves_[x]) ca->SetWaveData(waves_[x].get());
  if (waves_[y]) cb->SetWaveData(waves_[y].get());
}

void TDSound::SaveToStream(TStream& out) {
  for (int i = 0; i < count_; ++i) {
    TEffectRecord r = records_[static_cast<size_t>(i)];
    // State comes live from GetState, so a save taken while sound is off records 0.
    r.state = static_cast<uint8_t>(GetState(i));
    r.Write(out);
  }
}

bool TDSound::LoadFromStream(TStream& in) {
  ClearAll();
  bool ok = true;
  for (int i = 0; i < count_; ++i) {
    TEffectRecord r;
    if (!r.Read(in)) {
      ok = false;
      continue;
    }
    // Bank sounds are not reloaded from a file; that channel is left empty.
    if (r.fromStream) {
      FreeChannel(i);
      continue;
    }
    if (r.name.empty()) continue;
    Load(i, r.name, r.group, true, r.option);
    SetVolume(i, r.volume);
    SetPan(i, r.pan);
    SetGroup(i, r.group);
    TDDSDWaveData* wave = Wave(i);
    // A short sound played once has finished by the time the game resumes.
    if (r.state == 2 && wave && wave->Size() > 882000) Play(i, false, 0);
    if (r.state == 3) Play(i, true, 0);
  }
  if (!ok) std::fputs("vnrun: a saved effect channel record is out of range\n", stderr);
  return ok;
}

void TDSound::Restore() {
  const bool wasOff = soundOff_;
  // soundOff_ is cleared so the replayed calls act, then set back to what it was.
  soundOff_ = false;
  for (int i = 0; i < count_; ++i) {
    const TRequest r = requests_[static_cast<size_t>(i)];
    if (!r.any) continue;
    if (!r.name.empty()) Load(i, r.name, r.group, false, r.option);
    SetVolume(i, r.volume);
    SetGroup(i, r.group);
    // Only group-0 requests are played again.
    if (r.group == 0 && (r.state == 2 || r.state == 3)) Play(i, r.state == 3, 0);
    requests_[static_cast<size_t>(i)] = TRequest{};
  }
  soundOff_ = wasOff;
}

}  // namespace vnrun
