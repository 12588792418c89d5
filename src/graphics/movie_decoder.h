// TMovieDecoder: one movie file demuxed and decoded by FFmpeg, its pictures
// and its sound each by a reader and a thread of their own (so a file that
// stores one far behind the other never holds either up). Pictures wait in a short queue with the movie time at which
// each shows; the sound is resampled to 44100 Hz 16-bit stereo and queued so that its first sample plays at the time
// decoding started from (the start, or a seek's target). The caller takes both at its pace. FFmpeg's own types stay
// inside the implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/movie_input.h"
#include "platform/display.h"

struct AVFrame;
struct SwsContext;

namespace vnrun {

struct TMovieInfo {
  bool HasVideo = false;
  bool HasAudio = false;
  int Width = 0;  // the picture's size (0 without video)
  int Height = 0;
  int64_t DurationUs = -1;  // -1: the container does not say
};

// A decoded picture with the movie times it shows between.
class TMovieFrame {
 public:
  TMovieFrame() = default;
  ~TMovieFrame();
  TMovieFrame(TMovieFrame&& other) noexcept;
  TMovieFrame& operator=(TMovieFrame&& other) noexcept;
  TMovieFrame(const TMovieFrame&) = delete;
  TMovieFrame& operator=(const TMovieFrame&) = delete;

  bool Empty() const { return frame_ == nullptr; }
  int64_t TimeUs = 0;
  int64_t EndUs = 0;

 private:
  friend class TMovieDecoder;
  AVFrame* frame_ = nullptr;
};

class TMovieDecoder {
 public:
  TMovieDecoder();
  ~TMovieDecoder();
  TMovieDecoder(const TMovieDecoder&) = delete;
  TMovieDecoder& operator=(const TMovieDecoder&) = delete;

  // Opens the container (only the demuxers movies come in) and sets up a
  // decoder for its best picture and sound streams; a stream FFmpeg has no
  // decoder for is left out. False, with the reason, when the file cannot
  // be read, a decoder or the resampler cannot be set up, or no stream is
  // left.
  bool Open(std::unique_ptr<TMovieInput> input, std::string& error);
  const TMovieInfo& Info() const;

  // Before Start: the sound is not decoded (there is no device to hear it).
  void LeaveOutSound();
  // Starts the decode thread (once).
  void Start();
  // Without the thread: decodes up to steps packets on the caller's thread.
  // False once the end of the stream is reached.
  bool DecodeSteps(int steps);

  // Drops everything queued; decoding goes on from the key frame before
  // us, dropping the pictures and sound that come before it.
  void Seek(int64_t us);

  // The newest queued picture whose time has come (TimeUs <= us); older
  // ones are dropped with it. False when none has come.
  bool TakeFrame(int64_t us, TMovieFrame& out);
  // The first queued picture whatever its time (what a paused movie shows).
  bool TakeFirstFrame(TMovieFrame& out);
  // Until a picture later than us is queued or the stream has ended (at
  // most timeoutMs): a run on a virtual clock then sees the same pictures.
  void WaitForVideo(int64_t us, int timeoutMs);
  // The stream has ended and every picture was taken.
  bool VideoDone() const;

  // Up to frames stereo frames of sound; how many were taken.
  size_t TakeAudio(int16_t* out, size_t frames);
  size_t AudioQueued() const;
  // Until frames are queued or the stream has ended (at most timeoutMs).
  void WaitForAudio(size_t frames, int timeoutMs);

  // The end of the stream was reached.
  bool AtEnd() const;
  // Where the last decoded picture stops showing (0 before one).
  int64_t LastVideoEndUs() const;

  // The picture as the overlay takes it: its own planes when the display
  // takes their layout, else converted to BGRA in a buffer of the
  // decoder's that the next call reuses. Caller's thread only.
  bool OverlayOf(const TMovieFrame& frame, const TPlatformDisplay* display, TOverlayFrame& out);

 private:
  struct TImpl;
  // The pictures' and the sound's readers (either may be missing).
  std::unique_ptr<TImpl> video_;
  std::unique_ptr<TImpl> audio_;
  TMovieInfo info_;
  bool started_ = false;
  // The caller's conversion.
  SwsContext* sws_ = nullptr;
  std::vector<uint8_t> bgra_;
};

}  // namespace vnrun
