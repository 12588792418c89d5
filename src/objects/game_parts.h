// The engine's parts of a saved game, read from and written to the services
// of the engine context: backlog, sound, the two wait icons, the screen
// compositor, camera, and the movie and Flash players. The shell adds the parts it owns (system keys, text dialog) by
// overriding the hooks below.
#pragma once

#include <optional>
#include <string>

#include "script/game_stream.h"

namespace vnrun {

struct TEngine;
class TRukSystemKey;

class TEngineGameParts : public TGameStreamParts {
 public:
  explicit TEngineGameParts(TEngine& engine) : engine_(engine) {}

  void Save(TRukScript& script, TGamePart part, TStream& out) override;
  std::unique_ptr<TGameStreamLoad> BeginLoad(TRukScript& script, TScriptObjectSpace& scratchObjects) override;
  bool WriteSaveFile(TRukScript& script, const std::string& path, const TSaveFileHeader& header, TMemoryStream& data,
                     bool compress) override;
  std::unique_ptr<TMemoryStream> ReadSaveFile(TRukScript& script, const std::string& path) override;
  void AfterLoad(TRukScript& script) override;

  // Saves carry this date (days since 30 December 1899) in place of the
  // current one: a saved file then round-trips byte for byte.
  std::optional<double> PinnedDate;

  // The thread's system-key list; without one an empty list is saved and a
  // loaded one is dropped.
  virtual TRukSystemKey* SystemKeys(TRukScript&) { return nullptr; }
  // The thread's text-input dialog record (caption, prompt, text, maximum
  // length); without a dialog the defaults are saved and a loaded record is
  // dropped.
  virtual void SaveTextDialog(TRukScript& script, TStream& out);
  virtual void LoadTextDialog(TRukScript&, TStream&) {}

  TEngine& Engine() { return engine_; }

 private:
  TEngine& engine_;
};

}  // namespace vnrun
