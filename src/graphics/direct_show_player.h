// TDirectShowPlayer: one movie file played over the game screen. FFmpeg
// decodes it on a thread of its own; its pictures go to the display's video
// overlay at the player's rectangle as the frame loop reaches their times,
// and its sound plays through a buffer of the audio device whose play
// cursor is the movie's clock (a movie without sound runs on the frame
// loop's clock). The operations and states are those of a media graph: a
// stopped, paused or running movie that counts as ended once its last
// picture has shown and its sound has played.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "graphics/movie_decoder.h"

namespace vnrun {

class TAudioDevice;
class TPlatformDisplay;
class TMovieSound;

// What a player plays through; every part may be missing (nothing shows or
// sounds then).
struct TMovieServices {
  TPlatformDisplay* Display = nullptr;
  TAudioDevice* Audio = nullptr;
  // The frame loop's clock in milliseconds (virtual under a frame step).
  std::function<int64_t()> ClockMs;
  // A virtual clock: the device moves only when the frame loop says so,
  // the sound is written by PollSound, and the player waits for the
  // decoder so that every run shows and hears the same.
  bool Virtual = false;
};

// The audio buffer's volume for a player volume 0..255: hundredths of a
// decibel, (V / 255) ^ (1/16) x 10000 - 10000 rounded (255: 0, 0: -10000).
int MovieVolumeToHundredthsDb(int volume);

class TDirectShowPlayer {
 public:
  enum class TGraphState { Stopped = 0, Paused = 1, Running = 2 };

  explicit TDirectShowPlayer(TMovieServices services);
  ~TDirectShowPlayer();
  TDirectShowPlayer(const TDirectShowPlayer&) = delete;
  TDirectShowPlayer& operator=(const TDirectShowPlayer&) = delete;

  // Closes; position (0, 0), size 200 x 200, volume 255.
  void Reset();
  // False when path is not a regular file. A file that cannot be decoded
  // still answers true: nothing shows, State answers 0 and one line goes to
  // standard error. name is what that line calls the movie.
  bool Open(const std::string& path, const std::string& name);
  void Close();
  // Shows the overlay and runs the movie (nothing once it has ended).
  void Play();
  void Pause();
  // Stops and hides the overlay; the position is kept.
  void Stop();
  // Display coordinates. A loaded movie is paused at its current picture,
  // which moves with it.
  void SetPosition(int left, int top);
  void SetSize(int width, int height);
  void SetVolume(int volume);
  void SeekMs(int64_t ms);
  int64_t PositionMs();
  int64_t DurationMs() const;
  // 0 stopped, not loaded or ended; 1 paused; 2 running.
  int State();

  bool IsOpen() const { return open_; }
  bool Loaded() const { return loaded_; }
  int SourceWidth() const { return loaded_ ? info_.Width : 0; }
  int SourceHeight() const { return loaded_ ? info_.Height : 0; }
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Volume() const { return volume_; }

  // Once a frame of the loop: the newest picture whose time has come goes
  // to the overlay, and the end is noticed.
  void Update();
  // Each step of a virtual clock: the sound the next steps play is written.
  void PollSound();

 private:
  int64_t NowMs() const;
  int64_t ClockUs();
  // Notices the sound's end (the clock then runs on the frame loop's) and
  // the movie's.
  void Refresh();
  void ShowPicture();
  void TakePendingPicture();
  void HideOverlay();
  void PauseInPlace();
  void FeedLoop();

  TMovieServices services_;
  bool open_ = false;
  bool loaded_ = false;
  int left_ = 0, top_ = 0, width_ = 200, height_ = 200;
  int volume_ = 255;
  TGraphState state_ = TGraphState::Stopped;
  bool ended_ = false;
  bool visible_ = false;  // shown since Play, until Stop
  bool shownOverlay_ = false;
  bool pendingPicture_ = false;  // the picture at the position is still to come
  int64_t baseUs_ = 0;           // the frame clock's movie time at sinceMs_
  int64_t sinceMs_ = 0;
  bool soundDone_ = false;  // the sound has played out: the frame clock runs
  int64_t endUs_ = 0;       // where the movie ended
  TMovieInfo info_;
  std::unique_ptr<TMovieDecoder> decoder_;
  std::unique_ptr<TMovieSound> sound_;
  TMovieFrame current_;

  // The real clock's writer of the sound.
  std::thread feeder_;
  std::mutex feederMutex_;
  std::condition_variable feederWake_;
  bool feederStop_ = false;
};

}  // namespace vnrun
