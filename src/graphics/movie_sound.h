// TMovieSound: a movie's sound through one looping buffer of the audio
// device, written ahead of its play cursor as the stream channels are. The
// play cursor is the movie's clock: TimeUs answers the movie time of the
// sound being played. When the decoder falls behind, the buffer plays
// silence and the clock waits for the sound instead of running ahead.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio_device.h"

namespace vnrun {

class TMovieDecoder;

class TMovieSound {
 public:
  // leadMs: how far ahead of the play cursor the sound is written.
  TMovieSound(TAudioDevice& device, int leadMs);
  ~TMovieSound();
  TMovieSound(const TMovieSound&) = delete;
  TMovieSound& operator=(const TMovieSound&) = delete;

  bool Valid() const { return buffer_ != nullptr; }
  // Moves the decoder's sound into the buffer up to the lead. waitMs > 0
  // first waits that long at most for the decoder to have it (a virtual
  // clock, whose device only moves when the frame loop says so).
  void Feed(TMovieDecoder& decoder, int waitMs);
  // The movie time of the sound at the play cursor.
  int64_t TimeUs();
  // Everything written has played and the decoder has nothing more.
  bool Drained(const TMovieDecoder& decoder);
  void Play();
  void Pause();
  // Silent again, the cursor at the start, the clock at movie time us. With
  // a decoder, it seeks to us at the same moment, so no sound from before
  // the seek is written after it.
  void Restart(int64_t us, TMovieDecoder* decoder = nullptr);
  // Hundredths of a decibel (-10000..0).
  void SetVolume(int volume);

 private:
  // Counts what the cursor played since the last look and silences it, so
  // that a cursor running past the written sound plays silence.
  void Advance();
  void Write(const int16_t* data, size_t frames);

  std::mutex mutex_;
  std::shared_ptr<TAudioBuffer> buffer_;
  size_t frames_ = 0;  // the buffer's length in frames
  size_t lead_ = 0;    // frames written ahead
  size_t cursor_ = 0;  // the play cursor at the last look (frames)
  int64_t played_ = 0;
  int64_t written_ = 0;
  int64_t skipped_ = 0;  // frames the cursor played past the written sound
  int64_t baseUs_ = 0;
  bool playing_ = false;
  std::vector<int16_t> chunk_;
};

}  // namespace vnrun
