// The sound component: playback channels over the audio device, static and
// streamed wave buffers, and the thread that refills a streamed buffer's free
// half when the device says its cursor moved on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_device.h"

namespace vnrun {

class EDDSD : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TDDSD7;
class TDDSDChannel;
class TDDSDWaveData;

// Static waves get their own duplicate buffer per channel while this is on.
extern bool GDuplicateSoundBuffers;

// Bits of the debug option: 1 stop the sound after a failed call (logged, then
// the component goes on muted), 2 append every report to "ddsd.debug", 4 throw
// EDDSD.
constexpr int kDDSDDebugHalt = 1;
constexpr int kDDSDDebugLog = 2;
constexpr int kDDSDDebugRaise = 4;

// Reports text: written down under kDDSDDebugLog, raised under
// kDDSDDebugRaise; a report alone never halts. Process-wide like the option.
void DDSDDebugLog(const std::string& text);
// ok false makes a report of message + "(Error Code(%x))" and then halts under
// kDDSDDebugHalt; returns ok.
bool DDSDCheck(bool ok, const std::string& message, uint32_t code = 0x80004005u);
// Where "ddsd.debug" is written (the current folder by default).
void SetDDSDDebugFolder(const std::string& folder);

// The fill event: wave, user value, byte offset, byte count.
using TDDSDFillEvent = std::function<void(TDDSDWaveData&, void*, size_t, size_t)>;

class TDDSDWaveData {
 public:
  // A static buffer (streamed = false) or a streamed one of two halves with its
  // refill thread. Does nothing useful while the component is not initialised
  // (Valid() is then false).
  TDDSDWaveData(TDDSD7& owner, int rate, int bits, bool stereo, size_t size, bool streamed = false);
  ~TDDSDWaveData();
  TDDSDWaveData(const TDDSDWaveData&) = delete;
  TDDSDWaveData& operator=(const TDDSDWaveData&) = delete;

  bool Valid() const { return buffer_ != nullptr; }
  // Copies size bytes at offset, wrapping at the end of the buffer.
  bool Write(const void* data, size_t size, size_t offset);
  void SetOnFill(TDDSDFillEvent event, void* user);

  size_t Size() const { return size_; }
  size_t HalfSize() const { return halfSize_; }
  bool Streamed() const { return streamed_; }
  int Rate() const { return format_.rate; }
  const TAudioFormat& Format() const { return format_; }
  bool ActiveHalf() const { return activeHalf_; }
  TDDSDChannel* Channel() const { return channel_; }
  TAudioBuffer* Buffer() const { return buffer_.get(); }
  TDDSD7& Owner() const { return owner_; }

  // One poll of the notify thread: reads the cursors and refills the free half.
  // Public so a component without refill threads can be stepped by hand.
  void Poll();

 private:
  friend class TDDSDChannel;
  void NotifyLoop();

  TDDSD7& owner_;
  std::shared_ptr<TAudioBuffer> buffer_;
  TAudioFormat format_;
  size_t size_ = 0;
  bool streamed_ = false;
  size_t halfSize_ = 0;
  std::mutex fillLock_;
  TDDSDFillEvent onFill_;
  void* user_ = nullptr;
  TDDSDChannel* channel_ = nullptr;     // the channel playing a streamed wave
  std::vector<TDDSDChannel*> boundTo_;  // every channel bound to this wave
  std::atomic<bool> activeHalf_{false};
  int halfState_ = 0;
  std::atomic<bool> terminated_{false};
  std::shared_ptr<TAudioNotify> wake_;  // signalled by the device (threads only)
  std::thread notify_;
};

class TDDSDChannel {
 public:
  explicit TDDSDChannel(TDDSD7& owner) : owner_(owner) {}
  ~TDDSDChannel();
  TDDSDChannel(const TDDSDChannel&) = delete;
  TDDSDChannel& operator=(const TDDSDChannel&) = delete;

  void SetWaveData(TDDSDWaveData* wave);
  TDDSDWaveData* WaveData() const { return wave_; }
  void Stop();
  void PlayLoop();
  void PlayAt(size_t position);
  void PlayLoopAt(size_t position);
  void SetVolume(int volume);
  int Volume() const { return volume_; }
  void SetPan(int pan);
  int Pan() const { return pan_; }
  uint32_t GetStatus() const;
  TAudioBuffer* Buffer() const { return buffer_.get(); }
  bool Streamed() const { return streamed_; }
  int Frequency() const { return frequency_; }

 private:
  friend class TDDSDWaveData;
  void Unbind();

  TDDSD7& owner_;
  std::shared_ptr<TAudioBuffer> buffer_;
  int pan_ = 0;
  int frequency_ = 0;
  int volume_ = 0;
  double frequencyFactor_ = 1.0;
  TDDSDWaveData* wave_ = nullptr;
  bool streamed_ = false;
};

class TDDSD7 {
 public:
  // The device is not owned and must outlive the component.
  explicit TDDSD7(TAudioDevice* device);
  ~TDDSD7();
  TDDSD7(const TDDSD7&) = delete;
  TDDSD7& operator=(const TDDSD7&) = delete;

  int ChannelCount = 8;
  bool StickyFocus = true;
  // Without refill threads streamed waves refill only through Poll or
  // PollStreams (a virtual clock, tests). Set before the waves are made.
  bool NotifyThreads = true;
  // One poll of every live streamed wave, oldest first.
  void PollStreams();
  void SetDebugOption(int option);
  int DebugOption() const;

  bool Initialize();
  bool Initialized() const { return initialized_; }
  // Reports an invalid index and yields nullptr.
  TDDSDChannel* GetChannel(int index);
  int Count() const { return static_cast<int>(channels_.size()); }
  void SetPrimaryFormat(int rate, int bits, bool stereo);

  // The primary buffer: with a software mixer it only carries a play state.
  void PlayPrimary();
  void StopPrimary();
  uint32_t PrimaryStatus() const { return primaryPlaying_ ? (kAudioStatusPlaying | kAudioStatusLooping) : 0; }

  TAudioDevice* Device() const { return device_; }
  // After a halting report: everything goes on, silently.
  void Mute();

 private:
  friend class TDDSDWaveData;
  void FreeChannels();

  TAudioDevice* device_;
  std::mutex streamsLock_;
  std::vector<TDDSDWaveData*> streams_;  // every live streamed wave
  std::vector<std::unique_ptr<TDDSDChannel>> channels_;
  bool initialized_ = false;
  std::atomic<bool> primaryPlaying_{false};
};

}  // namespace vnrun
