// The Flash player's engine side. No Flash runtime exists on Linux, so
// TFlashPlayer acts as a control that never plays: a movie file that
// exists loads (one line on standard error says it cannot play), has no
// frames, never plays and has no variables. TRukFlashLib is the player the
// scripts drive: it finds the file under the "movie\" folders, centres the
// control's rectangle, and keeps the record that goes into saved games.
#pragma once

#include <functional>
#include <string>

#include "graphics/movie_records.h"

namespace vnrun {

struct TSystemData;
class TDirectXPack;
class TStream;

class TFlashPlayer {
 public:
  TFlashPlayer() { Reset(); }

  // Unloads; position (0, 0), size 320 x 240, quality "AutoHigh", menu
  // flag 0, no frame request.
  void Reset();
  // True when path is a file: it is stored and loaded.
  bool Open(const std::string& path);
  bool Load();
  void Unload();
  void Play() {}
  void Stop() {}
  void SetPosition(int left, int top);
  void SetSize(int width, int height);
  void SetQuality(std::string quality) { Quality = std::move(quality); }
  // Clamped to the movie's frames; a movie without frames ignores it.
  void GotoFrame(int frame);
  int CurrentFrame() const { return 0; }
  int TotalFrames() const { return 0; }
  bool IsPlaying() const { return false; }
  // A control exists and a path is stored.
  bool Loaded() const { return controlMade_ && !Path.empty(); }
  std::string GetVariable(const std::string&) const { return {}; }
  void SetVariable(const std::string&, const std::string&) {}

  int Left = 0, Top = 0, Width = 320, Height = 240;
  std::string Path;
  std::string Quality = "AutoHigh";
  int Menu = 0;
  int FrameRequest = -1;

 private:
  bool controlMade_ = false;
};

class TRukFlashLib {
 public:
  TRukFlashLib(const TSystemData& settings, TDirectXPack* pack);
  virtual ~TRukFlashLib() = default;
  TRukFlashLib(const TRukFlashLib&) = delete;
  TRukFlashLib& operator=(const TRukFlashLib&) = delete;

  // A zero record and the player's reset.
  virtual void Reset();

  // False when neither folder holds the file (or the name leaves the game
  // folder).
  bool Open(const std::string& name);
  // Game-screen coordinates, centred as the movie player's.
  void SetPosition(int32_t left, int32_t top);
  void SetSize(int32_t width, int32_t height);
  void GotoFrame(int32_t frame);
  void Play();
  void Stop();
  std::string GetVariable(const std::string& name) const { return player_.GetVariable(name); }
  void SetVariable(const std::string& name, const std::string& value) { player_.SetVariable(name, value); }
  int32_t TotalFrames() const { return player_.TotalFrames(); }
  int32_t CurrentFrame() const { return player_.CurrentFrame(); }
  bool IsPlaying() const { return player_.IsPlaying(); }
  // 2 playing, 1 loaded, else 0.
  int32_t State() const;

  void SaveToStream(TStream& out);
  // Throws EStreamError when the stream holds less than a record.
  void LoadFromStream(TStream& in);

  const TFlashRecord& Record() const { return record_; }
  const TFlashPlayer& Player() const { return player_; }
  // The control's command event (command, arguments): installed by the
  // shell; a control that never plays never raises it.
  std::function<void(const std::string& command, const std::string& arguments)> OnCommand;

 private:
  const TSystemData& settings_;
  TDirectXPack* pack_;
  TFlashRecord record_;
  TFlashPlayer player_;
};

}  // namespace vnrun
