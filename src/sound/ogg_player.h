// The stream mixer: sums up to 16 stream channels into one 44100 Hz 16-bit
// stereo double buffer with a master volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "sound/fft.h"
#include "sound/ogg_data.h"

namespace vnrun {

class TOggPlayer {
 public:
  // Reports the streaming buffer's play cursor and size; false when unknown.
  using TPlayCursorEvent = std::function<bool(size_t* cursor, size_t* size)>;

  TOggPlayer(size_t bufferBytes, int slotCount);
  TOggPlayer(const TOggPlayer&) = delete;
  TOggPlayer& operator=(const TOggPlayer&) = delete;

  // Detaches every slot, master 255, buffer zeroed.
  void Reset();
  // Waits for a running mix; a channel attached elsewhere leaves its old slot.
  void SetChannel(int slot, TOggData* channel);
  void RemoveChannel(int slot) { SetChannel(slot, nullptr); }
  TOggData* Channel(int slot);
  int SlotCount() const { return static_cast<int>(slots_.size()); }
  // Holds off mixing while the caller changes the channels behind the slots.
  std::unique_lock<std::mutex> LockMix() { return std::unique_lock(mixLock_); }

  void SetMaster(int master);
  int Master() const { return master_; }
  void SetOnPlayCursor(TPlayCursorEvent event);
  int64_t TimeStamp() const { return stamp_; }

  // Flips the current half, mixes into it and returns it.
  const uint8_t* MixNext();
  const uint8_t* GetCurrentHalf() const { return buffer_.data() + current_; }
  size_t HalfSize() const { return buffer_.size() / 2; }
  void Mix(uint8_t* destination, size_t bytes);

  // Per-slot forwarders; an empty slot does nothing or gives the neutral value.
  void SetChannelGroupVolume(int slot, double volume);
  void SetAllVolume1(double volume);
  void SetChannelFade(int slot, double volume, double seconds);
  void Seek(int slot, double seconds);
  double GetChannelTime(int slot);
  int GetChannelState(int slot);
  double GetChannelLevel(int slot, int which);
  void Play(int slot, bool loop);
  void Stop(int slot);
  void Pause(int slot);
  float GetBandGain(int slot, int band);
  void SetBandGain(int slot, int band, float gain);
  void SetBandGainTimed(int slot, int band, float gain, double seconds);
  void SetEQ4(int slot, const double (&points)[4], double seconds);
  void SetEQ8(int slot, const double (&points)[8], double seconds);

 private:
  TOggData* SlotLocked(int slot) const;

  std::mutex mixLock_;
  int master_ = 255;
  int64_t stamp_ = 0;
  std::vector<uint8_t> buffer_;
  size_t current_ = 0;
  size_t previous_ = 0;
  std::mutex eventLock_;
  TPlayCursorEvent onPlayCursor_;
  std::vector<TOggData*> slots_;
  std::vector<int32_t> sumL_, sumR_;
  TFFT fft_{256};
};

}  // namespace vnrun
