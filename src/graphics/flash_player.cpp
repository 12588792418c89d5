/*
 * Keeps a Flash movie's place, size and frame for the scripts and for saved games, while the
 * control itself never plays. TRukFlashLib passes each call to its TFlashPlayer and copies the
 * values into record_. SaveToStream refreshes state and frame from the player before writing.
 * LoadFromStream replays Open, SetPosition, SetSize, GotoFrame and Play from the record it read.
 */
#include "graphics/flash_player.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "foundation/system_data.h"
#include "graphics/dddd7.h"
#include "graphics/directx_pack.h"
#include "graphics/movie_files.h"

namespace vnrun {

void TFlashPlayer::Reset() {
  // Unload first, so a reset player reports Loaded() false.
  Unload();
  Left = Top = 0;
  Width = 320;
  Height = 240;
  Quality = "AutoHigh";
  Menu = 0;
  FrameRequest = -1;
}

void TFlashPlayer::Unload() {
  controlMade_ = false;
  Path.clear();
}

bool TFlashPlayer::Open(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  Path = path;
  return Load();
}

bool TFlashPlayer::Load() {
  controlMade_ = true;
  std::fprintf(stderr, "vnrun: the Flash movie \"%s\" cannot play: there is no Flash player on Linux\n", Path.c_str());
  return true;
}

void TFlashPlayer::SetPosition(int left, int top) {
  Left = left;
  Top = top;
}

void TFlashPlayer::SetSize(int width, int height) {
  Width = width;
  Height = height;
}

void TFlashPlayer::GotoFrame(int frame) {
  // The range 0..TotalFrames - 1 is empty without frames.
  if (TotalFrames() <= 0) return;
  // std::clamp needs low <= high, and without frames high would be -1, hence the guard above; with
  // 10 frames, 15 becomes 9 and -3 becomes 0.
  FrameRequest = std::clamp(frame, 0, TotalFrames() - 1);
}

TRukFlashLib::TRukFlashLib(const TSystemData& settings, TDirectXPack* pack) : settings_(settings), pack_(pack) {
  Reset();
}

void TRukFlashLib::Reset() {
  record_ = TFlashRecord();
  player_.Reset();
}

bool TRukFlashLib::Open(const std::string& name) {
  const std::string path = FindMovieFile(name);
  if (path.empty()) return false;
  record_.Name = MovieRecordName(name);
  player_.Open(path);
  return true;
}

void TRukFlashLib::SetPosition(int32_t left, int32_t top) {
  record_.Left = left;
  record_.Top = top;
  int dx = 0, dy = 0;
  if (pack_ && pack_->DDDD7()) {
    // Centres the game screen inside the pack's DDDD7 area: a DDDD7 width of 800 and ScreenWidth
    // of 640 give dx = 80, so left 10 reaches the player as 90.
    dx = (pack_->DDDD7()->Width() - settings_.ScreenWidth) / 2;
    dy = (pack_->DDDD7()->Height() - settings_.ScreenHeight) / 2;
  }
  player_.SetPosition(left + dx, top + dy);
}

void TRukFlashLib::SetSize(int32_t width, int32_t height) {
  record_.Width = width;
  record_.Height = height;
  player_.SetSize(width, height);
}

void TRukFlashLib::GotoFrame(int32_t frame) {
  record_.Frame = frame;
  player_.GotoFrame(frame);
}

void TRukFlashLib::Play() { player_.Play(); }

void TRukFlashLib::Stop() { player_.Stop(); }

int32_t TRukFlashLib::State() const {
  if (player_.IsPlaying()) return 2;
  return player_.Loaded() ? 1 : 0;
}

void TRukFlashLib::SaveToStream(TStream& out) {
  record_.State = static_cast<uint8_t>(State());
  record_.Frame = CurrentFrame();
  record_.Write(out);
}

void TRukFlashLib::LoadFromStream(TStream& in) {
  Reset();
  TFlashRecord read;
  read.Read(in);
  // Reset runs first, so a missing movie leaves a reset player; the record read still replaces
  // record_ below, so the next save writes it back unchanged.
  if (!read.Name.empty() && Open(read.Name)) {
    SetPosition(read.Left, read.Top);
    SetSize(read.Width, read.Height);
    GotoFrame(read.Frame);
    if (read.State == 2) Play();
  }
  record_ = std::move(read);
}

}  // namespace vnrun
