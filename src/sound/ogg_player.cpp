/*
 * TOggPlayer sums a list of non-owning TOggData slots into one byte buffer split into two halves.
 * MixNext switches to the other half and Mix fills it: each attached channel refills its own half
 * through FillHalf and adds it into 32-bit left and right sums, which are then scaled by the
 * master volume and clamped to 16 bits. mixLock_ guards the slots, the master volume and the whole
 * mix, so every forwarder looks up its slot and calls the channel under that lock. eventLock_
 * guards only the play-cursor callback, which Mix uses to date the block it mixes.
 */
#include "sound/ogg_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/sound_clock.h"

namespace vnrun {

TOggPlayer::TOggPlayer(size_t bufferBytes, int slotCount) {
  // Rounding down to a multiple of 8 keeps each half a whole number of 4-byte stereo frames; for
  // example, 1003 bytes become 1000, giving two halves of 500 bytes, or 125 frames each.
  bufferBytes -= bufferBytes % 8;
  buffer_.assign(bufferBytes, 0);
  // A negative count gives no slots, and every slot starts empty.
  slots_.assign(static_cast<size_t>(std::max(slotCount, 0)), nullptr);
}

void TOggPlayer::Reset() {
  std::lock_guard guard(mixLock_);
  std::fill(slots_.begin(), slots_.end(), nullptr);
  master_ = 255;
  // Zeroing the buffer means a half that is handed out before any mix plays silence.
  std::fill(buffer_.begin(), buffer_.end(), 0);
}

void TOggPlayer::SetChannel(int slot, TOggData* channel) {
  std::lock_guard guard(mixLock_);
  if (slot < 0 || slot >= SlotCount()) return;
  // A channel sits in at most one slot; if it sat in two, it would be filled and summed twice in
  // each mix. A null channel just empties the slot.
  if (channel)
    for (auto& s : slots_)
      if (s == channel) s = nullptr;
  slots_[static_cast<size_t>(slot)] = channel;
}

TOggData* TOggPlayer::Channel(int slot) {
  std::lock_guard guard(mixLock_);
  return SlotLocked(slot);
}

// The caller holds mixLock_. An out-of-range slot gives null, which every forwarder treats as an
// empty slot.
TOggData* TOggPlayer::SlotLocked(int slot) const {
  return slot >= 0 && slot < static_cast<int>(slots_.size()) ? slots_[static_cast<size_t>(slot)] : nullptr;
}

void TOggPlayer::SetMaster(int master) {
  std::lock_guard guard(mixLock_);
  master_ = std::clamp(master, 0, 255);
}

void TOggPlayer::SetOnPlayCursor(TPlayCursorEvent event) {
  std::lock_guard guard(eventLock_);
  onPlayCursor_ = std::move(event);
}

const uint8_t* TOggPlayer::MixNext() {
  const size_t half = HalfSize();
  // current_ alternates between 0 and the half size, and previous_ keeps the other value. Because
  // current_ starts at 0, the first call mixes into the second half; with a 1000-byte buffer,
  // successive calls return offsets 500, 0, 500 and so on.
  previous_ = current_;
  current_ = current_ == 0 ? half : 0;
  Mix(buffer_.data() + current_, half);
  return buffer_.data() + current_;
}

void TOggPlayer::Mix(uint8_t* destination, size_t bytes) {
  // Only whole 4-byte frames are mixed.
  bytes -= bytes % 4;
  int64_t stamp = SoundTickMs();
  {
    std::lock_guard guard(eventLock_);
    size_t cursor = 0, size = 0;
    // The stamp is moved back by the time the cursor has spent in its current half, at 176400
    // bytes per second. For example, cursor 30000 in a 35280-byte buffer has a half of 17640, an
    // offset of 12360, and 70 ms is subtracted. The max with 1 keeps the modulo away from zero
    // when size is 1.
    if (onPlayCursor_ && onPlayCursor_(&cursor, &size) && size > 0) {
      const size_t inHalf = cursor % std::max<size_t>(size / 2, 1);
      stamp -= std::llround(static_cast<double>(inHalf) / kBytesPerSecond * 1000.0);
    }
  }
  std::lock_guard guard(mixLock_);
  stamp_ = stamp;
  const size_t frames = bytes / 4;
  // assign resizes the sums and zeroes them on every mix.
  sumL_.assign(frames, 0);
  sumR_.assign(frames, 0);
  for (TOggData* channel : slots_) {
    // A channel whose FillHalf returns false adds nothing.
    if (!channel || !channel->FillHalf(bytes, stamp)) continue;
    channel->AddCurrentHalf(sumL_.data(), sumR_.data(), frames);
  }
  const int32_t master = master_;
  auto* out = reinterpret_cast<int16_t*>(destination);
  for (size_t i = 0; i < frames; ++i) {
    int32_t l = sumL_[i], r = sumR_[i];
    // 255 is unity, so the multiply is skipped. Otherwise the product is taken in 64 bits so that
    // a large sum cannot overflow.
    if (master != 255) {
      l = static_cast<int32_t>(static_cast<int64_t>(master) * l / 255);
      r = static_cast<int32_t>(static_cast<int64_t>(master) * r / 255);
    }
    // The clamp is symmetric at ±32767, so -32768 is never written.
    out[2 * i] = static_cast<int16_t>(std::clamp(l, -32767, 32767));
    out[2 * i + 1] = static_cast<int16_t>(std::clamp(r, -32767, 32767));
  }
}

// The macro resolves the slot and calls the channel while mixLock_ is held, so the call cannot run
// in the middle of a mix. The do/while(0) form makes it behave as a single statement.
#define VNRUN_SLOT_CALL(slot, call)                \
  do {                                             \
    std::lock_guard guard_(mixLock_);              \
    if (TOggData* c_ = SlotLocked(slot)) c_->call; \
  } while (0)

void TOggPlayer::SetChannelGroupVolume(int slot, double volume) { VNRUN_SLOT_CALL(slot, SetVolume2(volume)); }

void TOggPlayer::SetAllVolume1(double volume) {
  std::lock_guard guard(mixLock_);
  for (TOggData* c : slots_)
    if (c) c->SetVolume1(volume);
}

void TOggPlayer::SetChannelFade(int slot, double volume, double seconds) {
  VNRUN_SLOT_CALL(slot, SetFade(volume, seconds));
}
void TOggPlayer::Seek(int slot, double seconds) { VNRUN_SLOT_CALL(slot, Seek(seconds)); }
void TOggPlayer::Play(int slot, bool loop) { VNRUN_SLOT_CALL(slot, Play(loop)); }
void TOggPlayer::Stop(int slot) { VNRUN_SLOT_CALL(slot, Stop()); }
void TOggPlayer::Pause(int slot) { VNRUN_SLOT_CALL(slot, Pause()); }
void TOggPlayer::SetBandGain(int slot, int band, float gain) { VNRUN_SLOT_CALL(slot, SetBandGain(band, gain)); }
void TOggPlayer::SetBandGainTimed(int slot, int band, float gain, double seconds) {
  VNRUN_SLOT_CALL(slot, SetBandGainTimed(band, gain, seconds));
}
void TOggPlayer::SetEQ4(int slot, const double (&points)[4], double seconds) {
  VNRUN_SLOT_CALL(slot, SetEQ4(points, seconds));
}
void TOggPlayer::SetEQ8(int slot, const double (&points)[8], double seconds) {
  VNRUN_SLOT_CALL(slot, SetEQ8(points, seconds));
}

#undef VNRUN_SLOT_CALL

// For an empty slot, time, state and level give 0, and band gain gives the neutral factor 1.0.
double TOggPlayer::GetChannelTime(int slot) {
  std::lock_guard guard(mixLock_);
  TOggData* c = SlotLocked(slot);
  return c ? c->GetTime() : 0.0;
}

int TOggPlayer::GetChannelState(int slot) {
  std::lock_guard guard(mixLock_);
  TOggData* c = SlotLocked(slot);
  return c ? c->GetState() : 0;
}

double TOggPlayer::GetChannelLevel(int slot, int which) {
  std::lock_guard guard(mixLock_);
  TOggData* c = SlotLocked(slot);
  return c ? c->GetLevel(which) : 0.0;
}

float TOggPlayer::GetBandGain(int slot, int band) {
  std::lock_guard guard(mixLock_);
  TOggData* c = SlotLocked(slot);
  return c ? c->GetBandGain(band) : 1.0f;
}

}  // namespace vnrun
