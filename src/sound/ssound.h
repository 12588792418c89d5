// The stream layer: up to 16 Ogg Vorbis channels mixed into one looping
// streaming buffer on the component's last channel.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/stream.h"
#include "sound/ddsd.h"
#include "sound/ogg_data.h"
#include "sound/ogg_player.h"
#include "sound/sound_records.h"

namespace vnrun {

constexpr int kStreamChannels = 16;
constexpr size_t kMinStreamLength = 16384;

class TSSound {
 public:
  // streamLength: bytes of the streaming buffer (at least 16384, whole
  // multiples of 8).
  TSSound(TDDSD7& component, size_t streamLength);
  ~TSSound();
  TSSound(const TSSound&) = delete;
  TSSound& operator=(const TSSound&) = delete;

  int Count() const { return kStreamChannels; }
  size_t StreamLength() const { return streamLength_; }
  void SetSoundOff(bool off) { soundOff_ = off; }

  bool Load(int channel, std::string_view name, int group, bool force, int option);
  void Play(int channel, bool loop);
  void Pause(int channel);
  void Stop(int channel);
  void Fade(int channel, int volume, int ms);
  void Seek(int channel, int ms);
  int GetPosition(int channel);
  int GetLength(int channel);
  int GetTime(int channel);
  int GetState(int channel);
  void SkipSilence(int channel, int level);
  double GetLevel(int channel, int which);
  void SetEQ4(int channel, const int (&points)[4], int ms);
  void SetEQ8(int channel, const int (&points)[8], int ms);
  bool IsEQActive(int channel);
  void SetAGC(int channel, int gain, int ms, int limit, int floor);
  void SetAGCLevel(int channel, int level) { SetAGC(channel, 255, 50, level, 7); }
  void SetGroup(int channel, int group);
  void ApplyGroupVolume(int channel);
  void SetGroupVolume(int group, int volume);
  int GroupVolume(int group) const;
  void SwapChannels(int a, int b);
  void ResetChannel(int channel);
  void ClearAll();
  void SetActive(bool on);
  bool Active() const { return active_; }

  const TStreamRecord* Record(int channel) const;
  TOggData* Decoder(int channel);
  TOggPlayer& Player() { return *player_; }
  TDDSDWaveData* StreamWave() { return wave_.get(); }

  void SaveToStream(TStream& out);
  // False when a record was out of range (that channel stays empty); throws
  // EStreamError when the stream is truncated.
  bool LoadFromStream(TStream& in);
  void Restore();

 private:
  struct TRequest {
    bool any = false;
    std::string name;
    int state = 0;
    int group = 0;
    int option = 0;
    int volume = 255;
    int agcLimit = 0;
  };
  bool Valid(int channel) const { return channel >= 0 && channel < kStreamChannels; }
  void Fill(TDDSDWaveData& wave, size_t offset, size_t count);
  void AttachAll();

  TDDSD7& component_;
  size_t streamLength_;
  bool soundOff_ = false;
  std::atomic<bool> active_{false};
  int carrier_;
  std::array<TRequest, kStreamChannels> requests_;
  std::array<TStreamRecord, kStreamChannels> records_;
  std::array<int, 256> groupVolume_;
  std::array<std::unique_ptr<TOggData>, kStreamChannels> channels_;
  std::unique_ptr<TOggPlayer> player_;
  std::vector<uint8_t> silence_;
  // Last: its polling thread ends before the mixer and decoders go.
  std::unique_ptr<TDDSDWaveData> wave_;
};

}  // namespace vnrun
