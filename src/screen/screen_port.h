// TScreenPort: what the built-in screens (system menu, backlog, save and
// load) need of the script thread they serve and of the engine around it.
// The screens live below the interpreter; the shell implements this port
// over the game thread (TThreadScreenPort), tests over a few fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vnrun {

struct TSystemData;
class TARGB8888;
class TARGB8888CellDraw;
class TDialogHost;
class TInput;
class TRukLogData;
class TRukSystemKey;
class TSound;

// The bits of the thread's lock word the screens read; a set bit refuses
// the action. The interpreter's lock word uses the same values.
namespace screenlock {
inline constexpr int32_t kScreen = 1, kSave = 2, kLoad = 4, kConfig = 8, kLog = 16, kView = 32, kReset = 1024;
}

class TScreenPort {
 public:
  virtual ~TScreenPort() = default;

  // ---- the engine around the thread (any but the settings may be null) ----
  virtual TSystemData& Settings() = 0;
  // The engine's auto-play timer (ms), which the screens' windows take as
  // every message window does.
  virtual int32_t& AutoPlayTimer() = 0;
  virtual TSound* Sound() = 0;
  virtual TInput* Input() = 0;
  virtual TRukLogData* Backlog() = 0;
  virtual TDialogHost* Dialogs() = 0;
  // The compositor the thread's frames are composed in; the screens queue
  // their own frame there.
  virtual TARGB8888CellDraw* CellDraw() = 0;

  // ---- the thread ----
  virtual int32_t LockWord() = 0;
  virtual bool CanSkip() = 0;
  virtual bool CanAuto() = 0;
  virtual bool CanLogSkip() = 0;
  virtual bool CanSceneReturn() = 0;
  virtual bool CanSceneSkip() = 0;
  // Runs script statements on the thread at once.
  virtual void ExecuteLine(std::string_view statements) = 0;
  // A variable's integer; false (no report) when no scope holds the name.
  virtual bool ReadVariable(std::string_view name, int32_t& value) = 0;
  virtual void WriteVariable(std::string_view name, int32_t value) = 0;
  // Draws the thread's frame as it stands, nothing advanced, and gives the
  // picture the player would see (null when there is none).
  virtual const TARGB8888* RedrawFrame() = 0;
  // The thread's system-key bindings (null when it has none).
  virtual const TRukSystemKey* SystemKeys() = 0;
  // The layout names the script set: 0 save, 1 load, 2 menu, 3 backlog.
  virtual std::string ScreenScript(int index) = 0;
};

}  // namespace vnrun
