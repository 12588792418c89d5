// The effect layer: whole decoded sounds on the component's channels
// 0 .. ChannelCount - 2, with volume groups and saved channel records.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/stream.h"
#include "sound/ddsd.h"
#include "sound/sound_records.h"

namespace vnrun {

constexpr int kVolumeGroups = 256;

// The component volume (hundredths of a decibel) of a 0..255 volume in a
// group whose factor is 0..255.
int EffectBufferVolume(int volume, int groupFactor);

class TDSound {
 public:
  explicit TDSound(TDDSD7& component);
  ~TDSound();
  TDSound(const TDSound&) = delete;
  TDSound& operator=(const TDSound&) = delete;

  int Count() const { return count_; }
  // Milliseconds within which a second start of a channel is ignored.
  int LockTime = 40;
  // Nonzero: loads record names only, no buffers are made.
  int ForceDirectSoundMode = 0;
  void SetSoundOff(bool off) { soundOff_ = off; }
  bool SoundOff() const { return soundOff_; }

  bool Load(int channel, std::string_view name, int group, bool force, int option);
  // A sound of an animation bank: the stream is decoded in place of a file.
  bool LoadFromStream(int channel, TStream& stream, std::string_view name, int group, bool force);
  void Play(int channel, bool loop, int startMs);
  void Stop(int channel);
  void SetVolume(int channel, int volume);
  void SetPan(int channel, int pan);
  void SetGroup(int channel, int group);
  void SetGroupFactor(int channel);
  void SetAllGroupVolume(int value);
  void SetGroupVolume(int group, int volume);
  int GroupVolume(int group) const;
  void ApplyGroupVolumes();
  int GetState(int channel);
  int GetVolume(int channel) const;
  const TEffectRecord* Record(int channel) const;
  TDDSDWaveData* Wave(int channel) const;
  void FreeChannel(int channel);
  void ClearAll();
  void StopAll();
  void SwapChannels(int a, int b);

  void SaveToStream(TStream& out);
  // False when a record was out of range (that channel stays empty); throws
  // EStreamError when the stream is truncated.
  bool LoadFromStream(TStream& in);
  // Replays what was asked while sound was off.
  void Restore();

 private:
  struct TRequest {
    bool any = false;
    std::string name;
    int state = 0;
    int group = 0;
    int option = 0;
    int volume = 255;
    int pan = 0;
  };
  bool Valid(int channel) const { return channel >= 0 && channel < count_; }
  bool LoadDecoded(int channel, std::shared_ptr<TMemoryStream> sound, std::string_view name);

  TDDSD7& component_;
  int count_;
  bool soundOff_ = false;
  std::vector<TRequest> requests_;
  std::vector<int> groupFactor_;
  std::vector<int64_t> lastStart_;
  std::vector<TEffectRecord> records_;
  std::vector<std::unique_ptr<TDDSDWaveData>> waves_;
  std::array<int, kVolumeGroups> groupVolume_;
};

}  // namespace vnrun
