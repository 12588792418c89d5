#include "graphics/direct_show_player.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>

#include "foundation/sjis_utf8.h"
#include "foundation/thread_name.h"
#include "graphics/movie_sound.h"
#include "platform/display.h"

namespace vnrun {

namespace {

// How long a virtual clock waits for the decoder at most; a real clock
// never waits.
constexpr int kVirtualWaitMs = 5000;
// Sound written ahead of the play cursor: a real device plays on while
// threads are late; a virtual one moves only 10 ms between polls.
constexpr int kRealLeadMs = 250;
constexpr int kVirtualLeadMs = 60;
constexpr int kFeedEveryMs = 10;

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int MovieVolumeToHundredthsDb(int volume) {
  const double v = std::clamp(volume, 0, 255) / 255.0;
  return static_cast<int>(std::lround(std::pow(v, 1.0 / 16.0) * 10000.0 - 10000.0));
}

TDirectShowPlayer::TDirectShowPlayer(TMovieServices services) : services_(std::move(services)) {}

TDirectShowPlayer::~TDirectShowPlayer() { Close(); }

void TDirectShowPlayer::Reset() {
  Close();
  left_ = top_ = 0;
  width_ = height_ = 200;
  volume_ = 255;
}

int64_t TDirectShowPlayer::NowMs() const { return services_.ClockMs ? services_.ClockMs() : 0; }

bool TDirectShowPlayer::Open(const std::string& path, const std::string& name) {
  Close();
  if (!IsRegularFile(path)) return false;
  open_ = true;
  auto decoder = std::make_unique<TMovieDecoder>();
  std::string error;
  if (!decoder->Open(OpenMovieFile(path), error)) {
    // As a file the media graph cannot render: nothing shows.
    std::fprintf(stderr, "vnrun: the movie \"%s\" cannot play: %s\n", SJISToUTF8(name).c_str(), error.c_str());
    return true;
  }
  decoder_ = std::move(decoder);
  if (!services_.Audio) decoder_->LeaveOutSound();
  info_ = decoder_->Info();
  if (info_.HasAudio) {
    sound_ = std::make_unique<TMovieSound>(*services_.Audio, services_.Virtual ? kVirtualLeadMs : kRealLeadMs);
    sound_->SetVolume(MovieVolumeToHundredthsDb(volume_));
  }
  decoder_->Start();
  loaded_ = true;
  state_ = TGraphState::Stopped;
  pendingPicture_ = true;
  baseUs_ = 0;
  sinceMs_ = NowMs();
  if (sound_ && !services_.Virtual) {
    feederStop_ = false;
    feeder_ = std::thread([this] {
      NameThisThread("vnrun-moviefeed");
      FeedLoop();
    });
  }
  // The first picture, so that a paused movie has one to show.
  if (services_.Virtual) decoder_->WaitForVideo(INT64_MIN, kVirtualWaitMs);
  return true;
}

void TDirectShowPlayer::FeedLoop() {
  std::unique_lock lock(feederMutex_);
  while (!feederStop_) {
    lock.unlock();
    sound_->Feed(*decoder_, 0);
    lock.lock();
    feederWake_.wait_for(lock, std::chrono::milliseconds(kFeedEveryMs), [this] { return feederStop_; });
  }
}

void TDirectShowPlayer::Close() {
  if (feeder_.joinable()) {
    {
      std::lock_guard lock(feederMutex_);
      feederStop_ = true;
    }
    feederWake_.notify_all();
    feeder_.join();
  }
  HideOverlay();
  sound_.reset();
  current_ = TMovieFrame();
  decoder_.reset();
  info_ = TMovieInfo();
  open_ = loaded_ = false;
  ended_ = visible_ = soundDone_ = pendingPicture_ = false;
  state_ = TGraphState::Stopped;
  baseUs_ = endUs_ = 0;
}

int64_t TDirectShowPlayer::ClockUs() {
  if (ended_) return endUs_;
  if (sound_ && !soundDone_) return sound_->TimeUs();
  return baseUs_ + (state_ == TGraphState::Running ? (NowMs() - sinceMs_) * 1000 : 0);
}

void TDirectShowPlayer::Refresh() {
  if (!loaded_ || ended_ || !decoder_->AtEnd()) return;
  if (sound_ && !soundDone_ && sound_->Drained(*decoder_)) {
    // The sound has played out: the pictures left run on the frame clock.
    baseUs_ = sound_->TimeUs();
    sinceMs_ = NowMs();
    soundDone_ = true;
  }
  if (sound_ && !soundDone_) return;
  const int64_t now = ClockUs();
  if (info_.HasVideo && (!decoder_->VideoDone() || now < decoder_->LastVideoEndUs())) return;
  endUs_ = std::max(now, info_.HasVideo ? decoder_->LastVideoEndUs() : now);
  ended_ = true;
}

void TDirectShowPlayer::ShowPicture() {
  if (!services_.Display || !visible_ || current_.Empty()) return;
  if (width_ <= 0 || height_ <= 0) {
    HideOverlay();
    return;
  }
  TOverlayFrame frame;
  if (decoder_ && decoder_->OverlayOf(current_, services_.Display, frame))
    shownOverlay_ = services_.Display->SetVideoOverlay(frame, TRect{left_, top_, width_, height_});
}

void TDirectShowPlayer::HideOverlay() {
  if (shownOverlay_ && services_.Display) services_.Display->ClearVideoOverlay();
  shownOverlay_ = false;
}

void TDirectShowPlayer::TakePendingPicture() {
  // Paused or stopped after an open or a seek: the picture at the position.
  if (services_.Virtual) decoder_->WaitForVideo(INT64_MIN, kVirtualWaitMs);
  TMovieFrame next;
  if (decoder_->TakeFirstFrame(next)) {
    pendingPicture_ = false;
    current_ = std::move(next);
    ShowPicture();
  }
}

void TDirectShowPlayer::Update() {
  if (!loaded_) return;
  TMovieFrame next;
  if (pendingPicture_ && state_ != TGraphState::Running) {
    TakePendingPicture();
  } else if (state_ == TGraphState::Running && !ended_) {
    const int64_t now = ClockUs();
    if (services_.Virtual) decoder_->WaitForVideo(now, kVirtualWaitMs);
    // Pictures whose time passed between two frames are dropped; the
    // sound never is.
    if (decoder_->TakeFrame(now, next)) {
      pendingPicture_ = false;
      current_ = std::move(next);
      ShowPicture();
    }
  }
  Refresh();
}

void TDirectShowPlayer::PollSound() {
  if (sound_ && state_ == TGraphState::Running && !ended_) sound_->Feed(*decoder_, kVirtualWaitMs);
}

void TDirectShowPlayer::Play() {
  if (!loaded_) return;
  visible_ = true;
  if (pendingPicture_ && current_.Empty()) TakePendingPicture();
  if (state_ != TGraphState::Running && !ended_) {
    if (sound_) {
      // The sound the first steps play is there before the device moves.
      if (services_.Virtual) sound_->Feed(*decoder_, kVirtualWaitMs);
      sound_->Play();
    }
    baseUs_ = ClockUs();
    sinceMs_ = NowMs();
    state_ = TGraphState::Running;
  }
  if (!shownOverlay_) ShowPicture();
}

void TDirectShowPlayer::Pause() {
  if (!loaded_ || state_ == TGraphState::Paused) return;
  baseUs_ = ClockUs();
  sinceMs_ = NowMs();
  if (sound_) sound_->Pause();
  state_ = TGraphState::Paused;
}

void TDirectShowPlayer::Stop() {
  if (!loaded_) return;
  Pause();
  state_ = TGraphState::Stopped;
  visible_ = false;
  HideOverlay();
}

void TDirectShowPlayer::PauseInPlace() {
  // Stop and Pause, without hiding what shows: the paused picture moves.
  Pause();
  if (shownOverlay_) ShowPicture();
}

void TDirectShowPlayer::SetPosition(int left, int top) {
  left_ = left;
  top_ = top;
  if (loaded_) PauseInPlace();
}

void TDirectShowPlayer::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
  if (!loaded_) return;
  Pause();
  ShowPicture();
}

void TDirectShowPlayer::SetVolume(int volume) {
  volume_ = std::clamp(volume, 0, 255);
  if (sound_) sound_->SetVolume(MovieVolumeToHundredthsDb(volume_));
}

void TDirectShowPlayer::SeekMs(int64_t ms) {
  if (!loaded_) return;
  const int64_t us = std::max<int64_t>(ms, 0) * 1000;
  ended_ = soundDone_ = false;
  if (sound_)
    sound_->Restart(us, decoder_.get());
  else
    decoder_->Seek(us);
  baseUs_ = us;
  sinceMs_ = NowMs();
  pendingPicture_ = true;
  if (sound_ && services_.Virtual && state_ == TGraphState::Running) sound_->Feed(*decoder_, kVirtualWaitMs);
}

int64_t TDirectShowPlayer::PositionMs() {
  if (!loaded_) return 0;
  Refresh();
  return std::max<int64_t>(ClockUs(), 0) / 1000;
}

int64_t TDirectShowPlayer::DurationMs() const {
  if (!loaded_) return 0;
  // The container's length; once the stream has ended, its own length when
  // that is longer (a container may not say, or may guess short).
  const int64_t stated = std::max<int64_t>(info_.DurationUs, 0);
  if (!decoder_->AtEnd()) return stated / 1000;
  return std::max({stated, decoder_->LastVideoEndUs(), endUs_}) / 1000;
}

int TDirectShowPlayer::State() {
  if (!loaded_) return 0;
  Refresh();
  if (ended_) return 0;
  return static_cast<int>(state_);
}

}  // namespace vnrun
