// One streamed Ogg Vorbis channel: decodes block by block into 44100 Hz 16-bit
// stereo, follows the loop tags of its comments, and applies the equaliser,
// the gain control, a fade and two volume factors.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "foundation/stream.h"
#include "foundation/string_list.h"
#include "sound/agc.h"
#include "sound/equalizer.h"

namespace vnrun {

class EOggError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// 1.0 of the fade in fixed point: 256 * 2822400.
constexpr int64_t kFadeOne = 722534400;
constexpr int kLoopSlots = 16;
constexpr double kBytesPerSecond = 176400.0;

struct TLoopSlot {
  double start = 0;  // seconds
  double end = 0;
  int count = 0;  // -1 endless; 0 an unused slot
};

// Reads the loop tags from the value of the first "COMMENT" comment of a list
// of name=value lines. rate converts "*loopsample" positions to seconds.
std::array<TLoopSlot, kLoopSlots> ParseLoopTags(const TStringList& comments, int rate);

class TOggData {
 public:
  explicit TOggData(size_t bufferBytes);
  ~TOggData();
  TOggData(const TOggData&) = delete;
  TOggData& operator=(const TOggData&) = delete;

  // Takes the stream. Throws EOggError ("ファイルの読み込みに失敗") when it is
  // no Ogg Vorbis stream, not 44100/22050 Hz with one or two channels, or
  // its first block cannot be decoded.
  void Open(std::unique_ptr<TStream> stream);
  void Close();
  void Play(bool loop);
  void Pause();
  void Stop();
  void Seek(double seconds);
  double GetTime();
  // 0 not open, 1 open and not playing, 2 playing once, 3 playing looped.
  int GetState();
  bool IsOpen();

  void SetFade(double volume, double seconds);
  void SetVolume(double volume) { SetFade(volume, 0); }
  double GetFadeCurrent();
  double GetFadeTarget();
  void SetVolume1(double value);
  void SetVolume2(double value);

  double GetLevel(int channel);
  void SkipSilence(int level);
  double GetPosition();

  // Equaliser and gain control (under the channel's lock).
  void SetBandGain(int band, float gain);
  void SetBandGainTimed(int band, float gain, double seconds);
  float GetBandGain(int band);
  float GetBandTarget(int band);
  void SetEQ4(const double (&points)[4], double seconds);
  void SetEQ8(const double (&points)[8], double seconds);
  bool IsEQActive();
  void ResetEQ();
  void SetAGCParams(int limit, int floor, float maximumGain, float rate);
  void SetAGC(double level);
  void AGCOff();

  // Makes the next half of the ring buffer current and fills it with Read;
  // stamp is the mixer's play-cursor time stamp (ms). True when the channel
  // produced data.
  bool FillHalf(size_t bytes, int64_t stamp);
  // The half FillHalf filled last.
  const int16_t* CurrentHalf() const;
  // Adds the half FillHalf filled last, frame by frame, into the two sums;
  // under the channel's lock, since a load on the game's thread clears the
  // ring while the mixer reads it.
  void AddCurrentHalf(int32_t* left, int32_t* right, size_t frames);

  // One block for the mixer. False (and silence) when the channel is not
  // playing; outSilent says out holds silence already, and a block that
  // stays silent is then not written again.
  bool Read(uint8_t* out, size_t bytes, int64_t stamp, bool outSilent = false);

  // Decodes the whole stream once, converted, without loops or volume, into
  // out (the rest zero); for the sound-data cache.
  void DecodeAll(uint8_t* out, size_t bytes);

  int Channels() const { return channels_; }
  int Rate() const { return rate_; }
  int64_t TotalFrames() const { return totalFrames_; }
  int64_t TotalBytes() const { return totalFrames_ > INT64_MAX / 4 ? INT64_MAX : totalFrames_ * 4; }
  double TotalTime() const { return totalTime_; }
  const TStringList& Comments() const { return comments_; }
  const std::array<TLoopSlot, kLoopSlots>& LoopSlots() const { return loops_; }

 private:
  // The caller holds lock_.
  void PauseLocked();
  void SeekRaw(double seconds);
  double TellLocked();
  void DecodeFull(uint8_t* out, size_t bytes);
  // Appends up to bytes converted bytes; 0 at the end of the stream, -1 on error.
  long DecodeBlock(uint8_t* out, size_t bytes);
  void ApplyVolume(int16_t* samples, size_t frames);
  static void ScaleFrame(int16_t* frame, int64_t g);
  void CloseLocked();

  std::mutex lock_;
  bool open_ = false;
  std::unique_ptr<TStream> source_;
  OggVorbis_File vf_{};
  std::vector<uint8_t> ring_;
  size_t currentHalf_ = 0;
  size_t previousHalf_ = 0;
  // What of the ring is known to hold silence: all of it after a clear, or
  // the stretch (start, bytes) a refill of each half left silent. A channel
  // that stays stopped then does not clear its halves at every refill.
  bool ringSilent_ = true;
  std::array<std::pair<size_t, size_t>, 2> silentHalf_{};
  bool filled_ = false;
  bool loop_ = false;
  bool playing_ = false;
  int64_t stamp_ = 0;
  double refillTime_ = 0;  // decoder time at the start of the last refill
  std::array<int, kLoopSlots> loopCounters_{};
  TStringList comments_;
  int channels_ = 0;
  int rate_ = 0;
  int64_t totalFrames_ = 0;
  double totalTime_ = 0;
  int64_t fadeCurrent_ = kFadeOne;
  int64_t fadeTarget_ = kFadeOne;
  int64_t fadeStep_ = 0;
  int volume1_ = 255;
  int volume2_ = 255;
  TEqualizer eq_;
  std::array<TLoopSlot, kLoopSlots> loops_{};
  TAGC agc_;
  std::vector<uint8_t> pending_;  // converted bytes decoded but not yet used
  std::vector<uint8_t> scratch_;
};

}  // namespace vnrun
