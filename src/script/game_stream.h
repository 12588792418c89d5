// The parts of a saved game that belong to subsystems above the interpreter
// (sound, graphics, screen objects, the shell). The interpreter writes and
// reads the game stream in its fixed order and hands each of these parts to
// a TGameStreamParts, which the objects or shell layer provides.
//
// Loading is two-phase so that a damaged save never half-applies: every
// part is first read into scratch state (TGameStreamLoad::Read), and only
// when the whole stream decoded does Commit put it into the live engine.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vnrun {

class TMemoryStream;
class TRukScript;
class TScriptObjectSpace;
class TStream;

// The engine parts of the game stream, in stream order.
enum class TGamePart : uint8_t {
  Backlog = 4,
  Sound = 5,
  WaitIcons = 6,  // the first wait icon's record, then the second's
  Screen = 7,
  SystemKeys = 8,
  Camera = 9,
  Movie = 10,
  TextDialog = 11,
  Flash = 17,
};

// What a save file carries besides the game stream.
struct TSaveFileHeader {
  std::array<std::string, 4> Texts;  // the settings block's save-header strings
};

class TGameStreamLoad {
 public:
  virtual ~TGameStreamLoad() = default;
  // Reads the part's record into scratch state; false for a malformed
  // record (EStreamError may also escape for a short stream).
  virtual bool Read(TGamePart part, TStream& in) = 0;
  // Puts everything read into the live engine. Called once, after the
  // interpreter has been reset.
  virtual void Commit() = 0;
};

class TGameStreamParts {
 public:
  virtual ~TGameStreamParts() = default;
  // Writes the live part of script's game.
  virtual void Save(TRukScript& script, TGamePart part, TStream& out) = 0;
  // A new load of script's game. The wait icons are read into scratchObjects,
  // the object space the interpreter takes over when the load succeeds.
  virtual std::unique_ptr<TGameStreamLoad> BeginLoad(TRukScript& script, TScriptObjectSpace& scratchObjects) = 0;

  // Writes the save file at path (relative to the game folder): the header
  // texts plus the newest backlog text, a thumbnail of the screen and the
  // game stream. False when it could not be written (the old file stays).
  virtual bool WriteSaveFile(TRukScript& script, const std::string& path, const TSaveFileHeader& header,
                             TMemoryStream& data, bool compress) = 0;
  // The game stream of the save file at path; nullptr when it cannot be read.
  virtual std::unique_ptr<TMemoryStream> ReadSaveFile(TRukScript& script, const std::string& path) = 0;
  // After a load: the whole screen invalidated.
  virtual void AfterLoad(TRukScript& /*script*/) {}
};

}  // namespace vnrun
