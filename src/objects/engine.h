// TEngine: the engine context. The shell owns the services and one TEngine
// that refers to them; every interpreter carries it (TScriptInitOptions),
// object-kind factories and command handlers receive it through their
// call, so a handler reaches the engine without a process global.
//
// It is declared here, the lowest layer whose code takes it, and holds
// pointers only: this header needs no service's definition. A slot stays
// null until its service exists (headless tests leave most of them null).
#pragma once

#include <cstdint>
#include <functional>

namespace vnrun {

struct TSystemData;
class TSound;
class TDirectXPack;
class TARGB8888CellDraw;
class TARGB8888Manager;
class TWaveDataManager;
class TInput;
class TRukLogData;
class TRukGraphic;
class TCamera;
class TDialogHost;
class TRukScript;
class TRukSystemKey;
class TDesktopOpener;
class TRukDirectShowPlayer;
class TRukFlashLib;
class TClipboard;
class TDialogForms;
class TRegistryStore;

// Each interpreter draws through its own screen compositor and views the
// scene through its own camera; the shell that made them answers which ones
// belong to a thread (null: none made).
class TThreadGraphics {
 public:
  virtual ~TThreadGraphics() = default;
  virtual TRukGraphic* GraphicOf(const TRukScript& thread) = 0;
  virtual TCamera* CameraOf(TRukScript& thread) = 0;
};

struct TEngine {
  TEngine(TSystemData& settings, int32_t& autoPlayTimer) : Settings(settings), AutoPlayTimer(autoPlayTimer) {}

  TSystemData& Settings;                   // the settings record (GSystemData)
  const TSystemData* Defaults = nullptr;   // the defaults of the user settings (GDefaultSystemData)
  int32_t& AutoPlayTimer;                  // ms, shared by every interpreter (GAutoPlayTimer)
  TSound* Sound = nullptr;                 // the sound facade
  TDirectXPack* Display = nullptr;         // the display package
  TARGB8888CellDraw* CellDraw = nullptr;   // the game thread's cell-draw compositor
  TARGB8888Manager* ImageCache = nullptr;  // GImageCache
  TWaveDataManager* SoundCache = nullptr;  // the sound-data cache (GWaveDataManager)
  TInput* Input = nullptr;
  TRukLogData* Backlog = nullptr;       // the backlog store
  TRukGraphic* Screen = nullptr;        // the game thread's screen compositor
  TCamera* Camera = nullptr;            // the game thread's camera
  TDialogHost* Dialogs = nullptr;       // modal dialogs (platform answers headless)
  TDialogForms* DialogForms = nullptr;  // the shell's forms the script dialogs open
  TClipboard* Clipboard = nullptr;      // the desktop's text clipboard (none: nothing is kept)
  TDesktopOpener* Opener = nullptr;     // hands files and addresses to the desktop (none: nothing opens)
  TRukScript* GameThread = nullptr;     // "GameThread"
  TRukScript* SystemThread = nullptr;   // "SystemThread"
  TThreadGraphics* Graphics = nullptr;  // each thread's screen compositor
  // The one movie player and Flash player, whichever thread commands them.
  TRukDirectShowPlayer* Movie = nullptr;
  TRukFlashLib* Flash = nullptr;
  TRegistryStore* Registry = nullptr;  // the per-user registry store (none: every reg command fails)
  // The system-key bindings an interpreter polls each frame (the frame
  // loop's services keep them); unset, an interpreter has none.
  std::function<TRukSystemKey*(TRukScript&)> SystemKeysOf;
};

// The thread's own screen compositor, else the game thread's (Screen).
inline TRukGraphic* ThreadGraphic(TEngine& engine, const TRukScript& thread) {
  if (engine.Graphics)
    if (TRukGraphic* graphic = engine.Graphics->GraphicOf(thread)) return graphic;
  return engine.Screen;
}

// The thread's own camera, else the game thread's (Camera).
inline TCamera* ThreadCamera(TEngine& engine, TRukScript& thread) {
  if (engine.Graphics)
    if (TCamera* camera = engine.Graphics->CameraOf(thread)) return camera;
  return engine.Camera;
}

}  // namespace vnrun
