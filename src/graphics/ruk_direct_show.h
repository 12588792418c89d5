// TRukDirectShowPlayer: the movie player the scripts drive. It finds the
// file under the "movie\" folders, centres the picture as the game frame is
// centred on a larger display, and keeps position, size, volume, name and
// play state in the record that goes into saved games.
//
// With the settings value MovieDecoder 0 (the player chose to skip movies)
// every operation does nothing and every query answers 0, except that Open
// answers true without looking for the file, so a script goes on as if the
// movie had ended; the record is always saved and read, and Reset always
// works. MovieDecoder is read at each call.
#pragma once

#include <memory>
#include <string>

#include "graphics/direct_show_player.h"
#include "graphics/movie_records.h"

namespace vnrun {

struct TSystemData;
class TDirectXPack;
class TStream;

class TRukDirectShowPlayer {
 public:
  // pack gives the display's size for centring (none: no centring).
  TRukDirectShowPlayer(const TSystemData& settings, TDirectXPack* pack, TMovieServices services);
  ~TRukDirectShowPlayer();
  TRukDirectShowPlayer(const TRukDirectShowPlayer&) = delete;
  TRukDirectShowPlayer& operator=(const TRukDirectShowPlayer&) = delete;

  // False when neither folder holds the file (or the name leaves the game
  // folder).
  bool Open(const std::string& name);
  void Play();
  void Pause();
  void Stop();
  void SeekMs(int32_t ms);
  // Negative volumes are stored as 0, those above 255 as 255.
  void SetVolume(int32_t volume);
  void SetSize(int32_t width, int32_t height);
  // Game-screen coordinates; the picture goes to the display's, centred.
  void SetPosition(int32_t left, int32_t top);
  int32_t State();
  int32_t PositionMs();
  int32_t DurationMs();
  bool Running() { return State() == 2; }

  void SaveToStream(TStream& out);
  // Reopens the movie the record names at its time, place, size, volume
  // and state. Throws EStreamError when the stream holds less than a record.
  void LoadFromStream(TStream& in);
  // The reset values and no movie.
  void Reset();

  const TMovieRecord& Record() const { return record_; }
  // The frame loop's and the virtual clock's calls (TDirectShowPlayer).
  void Update();
  void PollSound();
  TDirectShowPlayer* Player() { return player_.get(); }

 private:
  bool Skipping() const;
  bool Active() const { return player_ && !Skipping(); }
  void Forward();

  const TSystemData& settings_;
  TDirectXPack* pack_;
  TMovieServices services_;
  TMovieRecord record_;
  std::unique_ptr<TDirectShowPlayer> player_;
};

// A record as it may be applied: a state outside 0..2 is stopped, the
// volume is clamped to 0..255.
TMovieRecord ConfinedMovieRecord(TMovieRecord record);

}  // namespace vnrun
