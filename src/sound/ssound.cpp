/*
 * TSSound owns kStreamChannels decoders, a TOggPlayer that mixes them, and one streaming wave
 * buffer that loops on the component's last channel, the carrier. The wave's fill callback takes
 * the player's next mixed half, or silence while the layer is inactive. For each channel it keeps
 * a TStreamRecord of what was asked for (name, volume, group, AGC), which is saved with the game.
 * In sound-off mode it keeps a TRequest that records Load, Play, Fade and AGC calls instead of
 * running them, and Restore later replays those calls. A channel's second volume factor is its
 * group's volume, looked up from groupVolume_ by the record's group.
 */
#include "sound/ssound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/game_file.h"
#include "sound/sound_head.h"

namespace vnrun {

TSSound::TSSound(TDDSD7& component, size_t streamLength)
    : component_(component),
      streamLength_(std::max(streamLength, kMinStreamLength) / 8 * 8),
      carrier_(component.Count() - 1) {
  groupVolume_.fill(255);
  // Every decoder gets the same length as the mixer buffer.
  for (auto& c : channels_) c = std::make_unique<TOggData>(streamLength_);
  player_ = std::make_unique<TOggPlayer>(streamLength_, kStreamChannels);
  AttachAll();
  silence_.assign(streamLength_, 0);
  wave_ = std::make_unique<TDDSDWaveData>(component, 44100, 16, true, streamLength_, true);
  // If the wave is not valid, neither callback is installed, and SetActive keeps active_ false.
  if (wave_->Valid()) {
    wave_->SetOnFill([this](TDDSDWaveData& w, void*, size_t offset, size_t count) { Fill(w, offset, count); }, nullptr);
    TDDSDWaveData* w = wave_.get();
    player_->SetOnPlayCursor([w](size_t* cursor, size_t* size) {
      // While the wave has no buffer the callback reports nothing, and Mix then uses the clock
      // without the cursor correction.
      if (!w->Buffer()) return false;
      w->Buffer()->GetPosition(cursor, nullptr);
      *size = w->Size();
      return true;
    });
  }
}

TSSound::~TSSound() {
  // Deactivating first stops the carrier and detaches wave_ from it before wave_ is destroyed.
  SetActive(false);
  wave_.reset();
  player_->Reset();
}

void TSSound::AttachAll() {
  for (int i = 0; i < kStreamChannels; ++i) player_->SetChannel(i, channels_[static_cast<size_t>(i)].get());
}

void TSSound::Fill(TDDSDWaveData& wave, size_t offset, size_t count) {
  if (active_) {
    const uint8_t* half = player_->MixNext();
    // MixNext always mixes a whole half; the write is capped at the half size.
    wave.Write(half, std::min(count, player_->HalfSize()), offset);
  } else {
    wave.Write(silence_.data(), std::min(count, silence_.size()), offset);
  }
  // Both paths start the primary again whenever its status is nonzero.
  if (component_.PrimaryStatus() != 0) component_.PlayPrimary();
}

TOggData* TSSound::Decoder(int channel) {
  return Valid(channel) ? channels_[static_cast<size_t>(channel)].get() : nullptr;
}

const TStreamRecord* TSSound::Record(int channel) const {
  return Valid(channel) ? &records_[static_cast<size_t>(channel)] : nullptr;
}

bool TSSound::Load(int channel, std::string_view name, int group, bool force, int option) {
  if (!Valid(channel)) return false;
  const size_t c = static_cast<size_t>(channel);
  group = std::clamp(group, 0, 255);
  // In sound-off mode only the request is kept, its volume is reset to 255, and the call reports
  // success.
  if (soundOff_) {
    TRequest& r = requests_[c];
    r.any = true;
    r.name = std::string(name);
    r.group = group;
    r.option = option;
    r.volume = 255;
    return true;
  }
  const std::string resolved = ResolveGameFile(name);
  // An unresolved name empties the channel but keeps the requested name in the record.
  if (resolved.empty()) {
    ResetChannel(channel);
    records_[c].name = std::string(name);
    return false;
  }
  TStreamRecord& rec = records_[c];
  // If the same resolved file is already open and force is false, playback is left as it is.
  if (!force && !rec.name.empty() && rec.name == resolved && channels_[c]->IsOpen()) return true;
  std::unique_ptr<TMemoryStream> file = OpenGameFile(resolved, OggEntryNeed());
  try {
    // A missing file goes down the same failure path as a stream that cannot be decoded.
    if (!file) throw EOggError("");
    channels_[c]->Open(std::move(file));
  } catch (const EOggError&) {
    // The old stream is gone either way: leave the channel empty.
    ResetChannel(channel);
    return false;
  }
  rec.name = resolved;
  rec.group = group;
  rec.option = option;
  ApplyGroupVolume(channel);
  return true;
}

void TSSound::Play(int channel, bool loop) {
  if (!Valid(channel)) return;
  if (soundOff_) {
    requests_[static_cast<size_t>(channel)].any = true;
    // These are the same codes GetState returns: 3 for looped, 2 for playing once.
    requests_[static_cast<size_t>(channel)].state = loop ? 3 : 2;
    return;
  }
  channels_[static_cast<size_t>(channel)]->Play(loop);
}

void TSSound::Pause(int channel) {
  // In sound-off mode Pause is dropped, not recorded.
  if (!Valid(channel) || soundOff_) return;
  channels_[static_cast<size_t>(channel)]->Pause();
}

void TSSound::Stop(int channel) {
  if (!Valid(channel)) return;
  if (soundOff_) {
    // This clears a recorded play request without marking the request as used, so Restore will not
    // start playback.
    requests_[static_cast<size_t>(channel)].state = 0;
    return;
  }
  channels_[static_cast<size_t>(channel)]->Stop();
}

void TSSound::Fade(int channel, int volume, int ms) {
  if (!Valid(channel)) return;
  const size_t c = static_cast<size_t>(channel);
  volume = std::clamp(volume, 0, 255);
  ms = std::max(ms, 0);
  if (soundOff_) {
    requests_[c].any = true;
    requests_[c].volume = volume;
    return;
  }
  records_[c].volume = volume;
  records_[c].fadeTime = ms;
  ApplyGroupVolume(channel);
  // For example, volume 128 over 500 ms becomes a fade to 128/255 ≈ 0.502 over 0.5 s. The group
  // factor is refreshed first.
  channels_[c]->SetFade(volume / 255.0, ms / 1000.0);
}

void TSSound::Seek(int channel, int ms) {
  if (!Valid(channel) || soundOff_) return;
  records_[static_cast<size_t>(channel)].seekPosition = std::max(ms, 0);
  channels_[static_cast<size_t>(channel)]->Seek(std::max(ms, 0) / 1000.0);
}

int TSSound::GetPosition(int channel) {
  if (!Valid(channel)) return 0;
  // GetPosition's seconds are converted to rounded milliseconds.
  return static_cast<int>(std::lround(channels_[static_cast<size_t>(channel)]->GetPosition() * 1000.0));
}

int TSSound::GetLength(int channel) {
  if (!Valid(channel)) return 0;
  return static_cast<int>(std::lround(channels_[static_cast<size_t>(channel)]->TotalTime() * 1000.0));
}

int TSSound::GetTime(int channel) {
  if (!Valid(channel)) return 0;
  return static_cast<int>(std::lround(channels_[static_cast<size_t>(channel)]->GetTime() * 1000.0));
}

int TSSound::GetState(int channel) {
  // In sound-off mode the state reads 0 even when a decoder is open.
  if (!Valid(channel) || soundOff_) return 0;
  return channels_[static_cast<size_t>(channel)]->GetState();
}

void TSSound::SkipSilence(int channel, int level) {
  if (!Valid(channel) || soundOff_) return;
  records_[static_cast<size_t>(channel)].skipSilence = std::max(level, 0);
  channels_[static_cast<size_t>(channel)]->SkipSilence(level);
}

double TSSound::GetLevel(int channel, int which) {
  if (!Valid(channel)) return 0;
  return channels_[static_cast<size_t>(channel)]->GetLevel(which);
}

void TSSound::SetEQ4(int channel, const int (&points)[4], int ms) {
  if (!Valid(channel)) return;
  double p[4];
  // Each point is clamped to 0–255 and mapped to 0–1.
  for (int i = 0; i < 4; ++i) p[i] = std::clamp(points[i], 0, 255) / 255.0;
  channels_[static_cast<size_t>(channel)]->SetEQ4(p, std::max(ms, 0) / 1000.0);
}

void TSSound::SetEQ8(int channel, const int (&points)[8], int ms) {
  if (!Valid(channel)) return;
  double p[8];
  for (int i = 0; i < 8; ++i) p[i] = std::clamp(points[i], 0, 255) / 255.0;
  channels_[static_cast<size_t>(channel)]->SetEQ8(p, std::max(ms, 0) / 1000.0);
}

bool TSSound::IsEQActive(int channel) {
  return Valid(channel) && channels_[static_cast<size_t>(channel)]->IsEQActive();
}

void TSSound::SetAGC(int channel, int gain, int ms, int limit, int floor) {
  if (!Valid(channel)) return;
  const size_t c = static_cast<size_t>(channel);
  gain = std::clamp(gain, 0, 255);
  limit = std::clamp(limit, 0, 255);
  floor = std::clamp(floor, 0, 255);
  ms = std::max(ms, 0);
  if (soundOff_) {
    requests_[c].any = true;
    requests_[c].agcLimit = limit;
    // Sound-off mode keeps only the limit, which Restore hands to SetAGCLevel.
    return;
  }
  TStreamRecord& r = records_[c];
  // Any zero parameter turns the gain control off and zeroes its fields in the record.
  if (gain == 0 || ms == 0 || limit == 0 || floor == 0) {
    channels_[c]->AGCOff();
    r.agcGain = r.agcTime = r.agcLimit = r.agcFloor = 0;
    return;
  }
  // Limit and floor are scaled to 0–30000; for example, limit 128 gives lround(15058.8) = 15059.
  // The gain becomes a 0–1 factor and the time is converted to seconds.
  channels_[c]->SetAGCParams(static_cast<int>(std::lround(limit / 255.0 * 30000)),
                             static_cast<int>(std::lround(floor / 255.0 * 30000)), static_cast<float>(gain / 255.0),
                             static_cast<float>(ms / 1000.0));
  r.agcGain = gain;
  r.agcTime = ms;
  r.agcLimit = limit;
  r.agcFloor = floor;
}

void TSSound::SetGroup(int channel, int group) {
  if (!Valid(channel)) return;
  records_[static_cast<size_t>(channel)].group = std::clamp(group, 0, 255);
  ApplyGroupVolume(channel);
}

void TSSound::ApplyGroupVolume(int channel) {
  if (!Valid(channel)) return;
  const size_t c = static_cast<size_t>(channel);
  channels_[c]->SetVolume2(groupVolume_[static_cast<size_t>(std::clamp(records_[c].group, 0, 255))] / 255.0);
}

void TSSound::SetGroupVolume(int group, int volume) {
  if (group < 0 || group > 255) return;
  // This only stores the value; ApplyGroupVolume or ApplyGroupVolumes pushes it to the channels.
  groupVolume_[static_cast<size_t>(group)] = std::clamp(volume, 0, 255);
}

int TSSound::GroupVolume(int group) const {
  return group >= 0 && group <= 255 ? groupVolume_[static_cast<size_t>(group)] : 255;
}

void TSSound::SwapChannels(int a, int b) {
  if (!Valid(a) || !Valid(b) || a == b) return;
  const size_t x = static_cast<size_t>(a), y = static_cast<size_t>(b);
  // The mixer must not be inside either decoder while they change slots.
  auto hold = player_->LockMix();
  std::swap(records_[x], records_[y]);
  std::swap(requests_[x], requests_[y]);
  std::swap(channels_[x], channels_[y]);
  // The lock is released before SetChannel because SetChannel takes the same non-recursive mutex.
  // Because each decoder sits in at most one slot, re-attaching a to its new decoder frees that
  // decoder's old slot, b.
  hold.unlock();
  player_->SetChannel(a, channels_[x].get());
  player_->SetChannel(b, channels_[y].get());
}

void TSSound::ResetChannel(int channel) {
  if (!Valid(channel)) return;
  const size_t c = static_cast<size_t>(channel);
  TOggData& d = *channels_[c];
  // The channel is returned to its defaults: closed, full volume, flat equaliser, gain control
  // off, empty record and request. The default group's volume is then applied.
  d.Close();
  d.SetVolume(1.0);
  d.SetVolume1(1.0);
  d.ResetEQ();
  d.AGCOff();
  records_[c] = TStreamRecord{};
  requests_[c] = TRequest{};
  ApplyGroupVolume(channel);
}

void TSSound::ClearAll() {
  for (int i = 0; i < kStreamChannels; ++i) ResetChannel(i);
}

void TSSound::SetActive(bool on) {
  TDDSDChannel* carrier = component_.GetChannel(carrier_);
  // Without a carrier or a valid wave the layer stays inactive.
  if (!carrier || !wave_ || !wave_->Valid()) {
    active_ = false;
    return;
  }
  if (on) {
    if (carrier->GetStatus() != 0) carrier->Stop();
    carrier->SetWaveData(wave_.get());
    // active_ is set before playback starts, so every fill from then on mixes instead of writing
    // silence.
    active_ = true;
    carrier->PlayLoopAt(0);
    component_.PlayPrimary();
  } else {
    // active_ is cleared before the carrier stops, so any further fill writes silence.
    active_ = false;
    carrier->Stop();
    carrier->SetWaveData(nullptr);
  }
}

void TSSound::SaveToStream(TStream& out) {
  for (int i = 0; i < kStreamChannels; ++i) {
    const size_t c = static_cast<size_t>(i);
    TStreamRecord r = records_[c];
    TOggData& d = *channels_[c];
    // The saved copy takes the live state, decoder time and band gains from the decoder in place
    // of the stored ones.
    r.state = static_cast<uint8_t>(d.GetState());
    r.decoderTime = static_cast<float>(d.GetTime());
    for (int b = 0; b < 256; ++b) r.bands[static_cast<size_t>(b)] = d.GetBandGain(b);
    r.Write(out);
  }
}

bool TSSound::LoadFromStream(TStream& in) {
  // ClearAll runs first, so a channel whose record is rejected stays empty. The later records are
  // still read, because every record has a fixed size.
  ClearAll();
  bool ok = true;
  for (int i = 0; i < kStreamChannels; ++i) {
    const size_t c = static_cast<size_t>(i);
    TStreamRecord r;
    if (!r.Read(in)) {
      ok = false;
      continue;
    }
    TOggData& d = *channels_[c];
    records_[c] = r;
    d.SetVolume(r.volume / 255.0);
    SetAGC(i, r.agcGain, r.agcTime, r.agcLimit, r.agcFloor);
    if (r.state == 0) continue;
    // force reopens the file even when the record already names it.
    if (!Load(i, r.name, r.group, true, r.option)) continue;
    TOggData& loaded = *channels_[c];
    // The time is rounded to whole milliseconds; for example, 12.3456 s gives 12346 ms, so the
    // seek goes to 12.346 s.
    loaded.Seek(std::lround(static_cast<double>(r.decoderTime) * 1000.0) / 1000.0);
    // Starting at 0 and fading to the saved volume over 2000 ms brings a restored channel in over
    // two seconds.
    loaded.SetVolume(0);
    records_[c].volume = r.volume;
    Fade(i, r.volume, 2000);
    SetAGC(i, r.agcGain, r.agcTime, r.agcLimit, r.agcFloor);
    for (int b = 0; b < 256; ++b) loaded.SetBandGain(b, r.bands[static_cast<size_t>(b)]);
    // State 1, loaded but not playing, starts nothing.
    if (r.state == 2) loaded.Play(false);
    if (r.state == 3) loaded.Play(true);
  }
  if (!ok) std::fputs("vnrun: a saved stream channel record is out of range\n", stderr);
  return ok;
}

void TSSound::Restore() {
  const bool wasOff = soundOff_;
  // soundOff_ is cleared so that the replayed calls run instead of being recorded again;
  // afterwards the earlier mode is put back.
  soundOff_ = false;
  for (int i = 0; i < kStreamChannels; ++i) {
    const TRequest r = requests_[static_cast<size_t>(i)];
    if (!r.any) continue;
    // force is false, so a file that is already open keeps playing.
    if (!r.name.empty()) Load(i, r.name, r.group, false, r.option);
    Fade(i, r.volume, 0);
    SetGroup(i, r.group);
    if (r.agcLimit > 0) SetAGCLevel(i, r.agcLimit);
    // A recorded Play is replayed only for group 0.
    if (r.group == 0 && (r.state == 2 || r.state == 3)) Play(i, r.state == 3);
    requests_[static_cast<size_t>(i)] = TRequest{};
  }
  soundOff_ = wasOff;
}

}  // namespace vnrun
