/*
 * Wraps a TDirectShowPlayer behind the script's movie commands and keeps a TMovieRecord of its
 * state for saving. With MovieDecoder 0, Open looks for nothing and only keeps the name. Every
 * command goes through Active before reaching the player. Loading a record confines it first, then
 * reopens the named movie and replays position, size, volume, seek and state onto it.
 */
#include "graphics/ruk_direct_show.h"

#include <algorithm>

#include "foundation/system_data.h"
#include "graphics/dddd7.h"
#include "graphics/directx_pack.h"
#include "graphics/movie_files.h"

namespace vnrun {

// Keeps a loaded record in range: an unknown state becomes stopped and volume is clamped to
// 0..255. For example, State 7 becomes 0 and Volume 300 becomes 255. The name is cut the same way
// as on writing.
TMovieRecord ConfinedMovieRecord(TMovieRecord record) {
  if (record.State < 0 || record.State > 2) record.State = 0;
  record.Volume = std::clamp(record.Volume, 0, 255);
  record.Name = MovieRecordName(record.Name);
  return record;
}

TRukDirectShowPlayer::TRukDirectShowPlayer(const TSystemData& settings, TDirectXPack* pack, TMovieServices services)
    : settings_(settings), pack_(pack), services_(std::move(services)) {}

TRukDirectShowPlayer::~TRukDirectShowPlayer() = default;

bool TRukDirectShowPlayer::Skipping() const { return settings_.MovieDecoder == 0; }

void TRukDirectShowPlayer::Reset() {
  player_.reset();
  record_ = TMovieRecord();
}

bool TRukDirectShowPlayer::Open(const std::string& name) {
  Reset();
  if (Skipping()) {
    // Skipped, as if it had played: nothing is looked for or opened.
    record_.Name = MovieRecordName(name);
    return true;
  }
  // A missing file, or one whose path leads out of the game folder, fails the open and creates no
  // player.
  const std::string path = FindMovieFile(name);
  if (path.empty()) return false;
  player_ = std::make_unique<TDirectShowPlayer>(services_);
  player_->Open(path, name);
  record_.Name = MovieRecordName(name);
  // The record starts at the movie's own size. Forward then pushes the record's reset position and
  // this size to the player.
  record_.Width = player_->SourceWidth();
  record_.Height = player_->SourceHeight();
  Forward();
  return true;
}

void TRukDirectShowPlayer::Forward() {
  SetPosition(record_.Left, record_.Top);
  SetSize(record_.Width, record_.Height);
}

void TRukDirectShowPlayer::Play() {
  if (Active()) player_->Play();
}

void TRukDirectShowPlayer::Pause() {
  if (Active()) player_->Pause();
}

void TRukDirectShowPlayer::Stop() {
  if (Active()) player_->Stop();
}

void TRukDirectShowPlayer::SeekMs(int32_t ms) {
  if (Active()) player_->SeekMs(ms);
}

void TRukDirectShowPlayer::SetVolume(int32_t volume) {
  if (!Active()) return;
  // The clamped volume is stored only when the call reaches the player.
  record_.Volume = std::clamp(volume, 0, 255);
  player_->SetVolume(record_.Volume);
}

void TRukDirectShowPlayer::SetSize(int32_t width, int32_t height) {
  if (!Active()) return;
  record_.Width = width;
  record_.Height = height;
  player_->SetSize(width, height);
}

void TRukDirectShowPlayer::SetPosition(int32_t left, int32_t top) {
  if (!Active()) return;
  record_.Left = left;
  record_.Top = top;
  int dx = 0, dy = 0;
  // The offset is half the difference between the display surface and the game screen. For
  // example, 1025 - 800 = 225 gives dx 112.
  if (pack_ && pack_->DDDD7()) {
    // Halves rounded toward zero, as the game frame is centred.
    dx = (pack_->DDDD7()->Width() - settings_.ScreenWidth) / 2;
    dy = (pack_->DDDD7()->Height() - settings_.ScreenHeight) / 2;
  }
  player_->SetPosition(left + dx, top + dy);
}

int32_t TRukDirectShowPlayer::State() { return Active() ? player_->State() : 0; }

int32_t TRukDirectShowPlayer::PositionMs() {
  // Milliseconds above INT32_MAX are capped so they fit the record's field.
  return Active() ? static_cast<int32_t>(std::min<int64_t>(player_->PositionMs(), INT32_MAX)) : 0;
}

int32_t TRukDirectShowPlayer::DurationMs() {
  return Active() ? static_cast<int32_t>(std::min<int64_t>(player_->DurationMs(), INT32_MAX)) : 0;
}

void TRukDirectShowPlayer::SaveToStream(TStream& out) {
  // Position and state are refreshed from the player before writing.
  record_.PositionMs = PositionMs();
  record_.State = State();
  record_.Write(out);
}

void TRukDirectShowPlayer::LoadFromStream(TStream& in) {
  Reset();
  TMovieRecord read;
  read.Read(in);
  read = ConfinedMovieRecord(std::move(read));
  // Open resets record_, so the read record is stored only after the replay. When skipping, or
  // when the file is gone, no player is opened, but the read values are still kept for the next
  // save.
  if (!read.Name.empty() && !Skipping() && Open(read.Name)) {
    // Position goes before size, in the same order as Forward. The seek comes before the state, so
    // play resumes from the saved point.
    SetPosition(read.Left, read.Top);
    SetSize(read.Width, read.Height);
    SetVolume(read.Volume);
    SeekMs(read.PositionMs);
    switch (read.State) {
      case 1:
        Pause();
        break;
      case 2:
        Play();
        break;
      default:
        Stop();
        break;
    }
  }
  record_ = std::move(read);
}

void TRukDirectShowPlayer::Update() {
  if (Active()) player_->Update();
}

void TRukDirectShowPlayer::PollSound() {
  if (Active()) player_->PollSound();
}

}  // namespace vnrun
