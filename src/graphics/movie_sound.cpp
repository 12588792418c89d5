/*
 * Drives a one-second looping device buffer as a ring. Advance measures how far the device cursor
 * moved, zeroes those frames behind it and adds them to played_. Write places decoded frames at
 * written_ modulo the buffer length. Feed keeps written_ lead_ frames ahead of played_; when the
 * cursor overtakes written_, the gap counts as skipped, and TimeUs subtracts it.
 */
#include "graphics/movie_sound.h"

#include <algorithm>

#include "graphics/movie_decoder.h"

namespace vnrun {

namespace {

constexpr size_t kBufferFrames = kAudioRate;  // one second

}  // namespace

TMovieSound::TMovieSound(TAudioDevice& device, int leadMs) {
  TAudioFormat format;
  buffer_ = device.CreateBuffer(format, kBufferFrames * static_cast<size_t>(format.BlockAlign()));
  frames_ = kBufferFrames;
  // A leadMs below 10 counts as 10. The lead is converted to frames and held between 441 frames
  // and half the buffer.
  lead_ = std::clamp<size_t>(static_cast<size_t>(std::max(leadMs, 10)) * kAudioRate / 1000, 441, kBufferFrames / 2);
}

TMovieSound::~TMovieSound() {
  if (buffer_) buffer_->Stop();
}

void TMovieSound::Advance() {
  size_t play = 0;
  buffer_->GetPosition(&play, nullptr);
  // Bytes to frames: each frame is two 16-bit samples.
  play /= 4;
  // This is the modular distance from the last cursor. For example, with frames 100, cursor_ 90
  // and play 5, the distance is 15. A full lap between looks reads as 0.
  const size_t delta = (play + frames_ - cursor_) % frames_;
  if (delta) {
    const std::vector<uint8_t> zeros(delta * 4, 0);
    buffer_->Write(cursor_ * 4, zeros.data(), zeros.size());
  }
  played_ += static_cast<int64_t>(delta);
  cursor_ = play;
}

void TMovieSound::Write(const int16_t* data, size_t frames) {
  buffer_->Write(static_cast<size_t>(written_ % static_cast<int64_t>(frames_)) * 4, data, frames * 4);
  written_ += static_cast<int64_t>(frames);
}

void TMovieSound::Feed(TMovieDecoder& decoder, int waitMs) {
  if (!buffer_) return;
  std::lock_guard lock(mutex_);
  Advance();
  // The cursor ran past the written sound, so those frames played as silence. They are counted as
  // skipped, and writing resumes at the cursor.
  if (played_ > written_) {
    skipped_ += played_ - written_;
    written_ = played_;
  }
  const int64_t want = played_ + static_cast<int64_t>(lead_) - written_;
  if (want <= 0) return;
  if (waitMs > 0) decoder.WaitForAudio(static_cast<size_t>(want), waitMs);
  // Two samples per frame.
  chunk_.resize(static_cast<size_t>(want) * 2);
  const size_t n = decoder.TakeAudio(chunk_.data(), static_cast<size_t>(want));
  if (n) Write(chunk_.data(), n);
}

int64_t TMovieSound::TimeUs() {
  if (!buffer_) return baseUs_;
  std::lock_guard lock(mutex_);
  Advance();
  // Only frames that were both played and written count, minus the frames that were silence.
  const int64_t heard = std::min(played_, written_) - skipped_;
  return baseUs_ + heard * 1000000 / kAudioRate;
}

bool TMovieSound::Drained(const TMovieDecoder& decoder) {
  if (!buffer_) return true;
  std::lock_guard lock(mutex_);
  Advance();
  return played_ >= written_ && decoder.AtEnd() && decoder.AudioQueued() == 0;
}

void TMovieSound::Play() {
  if (!buffer_) return;
  std::lock_guard lock(mutex_);
  playing_ = true;
  buffer_->Play(true);
}

void TMovieSound::Pause() {
  if (!buffer_) return;
  std::lock_guard lock(mutex_);
  playing_ = false;
  buffer_->Stop();
}

void TMovieSound::Restart(int64_t us, TMovieDecoder* decoder) {
  std::lock_guard lock(mutex_);
  // The decoder seeks under the same lock that Feed takes, so Feed cannot write sound from before
  // the seek after it.
  if (decoder) decoder->Seek(us);
  if (!buffer_) return;
  buffer_->Stop();
  // The whole buffer is zeroed so that nothing written before the restart plays after it.
  const std::vector<uint8_t> zeros(frames_ * 4, 0);
  buffer_->Write(0, zeros.data(), zeros.size());
  buffer_->SetPosition(0);
  cursor_ = 0;
  played_ = written_ = skipped_ = 0;
  baseUs_ = us;
  if (playing_) buffer_->Play(true);
}

void TMovieSound::SetVolume(int volume) {
  if (buffer_) buffer_->SetVolume(std::clamp(volume, -10000, 0));
}

}  // namespace vnrun
