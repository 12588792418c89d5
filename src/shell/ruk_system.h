// TRukSystem: the engine core the main window creates once. It owns the
// engine-wide objects (input, sound layer, the game and system threads, the
// backlog store, the label counters, each thread's screen compositor), paces the
// frames and runs the state machine that decides what each frame does: step
// the game, ask a question, show a built-in screen or run a label of
// "SysStartUp.s" on the system thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/label_log.h"
#include "script/run_state.h"

namespace vnrun {

struct TEngine;
class TARGB8888CellDraw;
class TRukGraphic;
class TDirectXPack;
class TFramePacer;
class TInput;
class TMemoryStream;
class TPlatformClock;
class TPlatformInput;
class TPluginKindRegistration;
class TRukDLLCustomObject;
class TRukLogData;
class TRukFileselect;
class TRukLog;
class TRukMenu;
class TRukConfig;
class TRukScript;
class TRukDirectShowPlayer;
class TRukFlashLib;
class TSound;
class TShellGameParts;
class TShellDialogForms;
class TShellRunLoopServices;
class TThreadOps;
class TThreadScreenPort;

enum class TRukSystemState : uint8_t {
  Idle = 0,
  AskExit = 1,
  Stop = 2,
  None3 = 3,
  AskReset = 4,
  Game = 5,
  SystemEvent = 6,
  Menu = 7,
  Log = 8,
  Save = 9,
  Load = 10,
  Config = 11,
};

enum class TRukSystemDisplay : uint8_t { None = 0, Stopped = 1, ScriptError = 3 };

// What the system object needs of the main window.
class TSystemWindow {
 public:
  virtual ~TSystemWindow() = default;
  virtual bool IsActive() = 0;
  // Shift-JIS; the window converts it.
  virtual void SetCaption(const std::string& sjis) = 0;
  virtual void Minimize() = 0;
  // The stopped or script-error display: its lines (Shift-JIS) over the
  // frame just presented.
  virtual void ShowStatusLines(const std::vector<std::string>& sjisLines) = 0;
};

class TRukSystem {
 public:
  // engine: the context the shell owns; its Display, Dialogs and Settings
  // are read here, and Setup fills Sound, Input, Backlog, the two threads,
  // Graphics (each thread's screen compositor) and Screen and CellDraw (the
  // game thread's).
  TRukSystem(TEngine& engine, TSystemWindow& window, TFramePacer& pacer, TThreadOps& ops);
  ~TRukSystem();
  TRukSystem(const TRukSystem&) = delete;
  TRukSystem& operator=(const TRukSystem&) = delete;

  // Input comes from source (both may be null: no input); the sound layer
  // from the display pack's sound component when it is initialised. False
  // when a thread cannot start or a plug-in library the game names does not
  // load (its message and the loader's reason on standard error).
  bool Setup(TPlatformInput* inputSource, TPlatformClock* inputClock);
  void Start();
  // The settings callback of both threads: the live settings applied to
  // the running engine.
  void ApplyConfig();
  // One frame; the state after it, 0 when the frame was skipped.
  int Frame();
  void SetState(TRukSystemState state, int32_t parameter = 0);
  void Reset(const std::string& label = {}, const std::string& fileName = {});
  void SetActive(bool flag);
  void Present(bool full);
  void Paint() { Present(true); }
  void UpdateInput();
  void RunSystemEvent(const std::string& label);
  void EndSystemEvent();
  void ServeAction(TRukSystemRequest action, const std::string& label);
  void ServeMenuResult(int code);
  void QuickSave();
  void QuickLoad();
  void SelectLoad();
  void SceneReturn();
  void Minimize();
  void ToggleThreadMode(int mode);

  // The built-in image names beginning "$$$" (compared after NormalizeName):
  // pictures of the threads' screens, save thumbnails and files from disk.
  bool IsSpecialImageName(const std::string& name);
  // A new stream (a BMP picture, or a file's bytes), or nullptr.
  std::unique_ptr<TMemoryStream> LoadSpecialImage(const std::string& name);

  TRukScript& CurrentThread();
  TRukScript* GameThread() { return game_.get(); }
  TRukScript* SystemThread() { return system_.get(); }
  // The thread's screen compositor (null before Setup).
  TRukGraphic* GraphicOf(const TRukScript& thread);
  TRukSystemState State() const { return state_; }
  int32_t StateParameter() const { return stateParam_; }
  TRukSystemDisplay DisplayMode() const { return displayMode_; }
  bool Running() const { return running_; }
  bool IsSetUp() const { return setUp_; }
  int32_t FramesInState() const { return framesInState_; }
  int32_t FrameCounter() const { return frameCounter_; }
  // Frames handed to the display, for the shell's report and tests.
  int PresentCount() const { return presents_; }
  const std::string& Caption() const { return caption_; }
  // The display could not be set up when the settings were applied.
  bool DisplayFailed() const { return displayFailed_; }
  // The built-in screens (null before Setup).
  TRukMenu* Menu() { return menu_.get(); }
  TRukLog* LogScreen() { return log_.get(); }
  TRukFileselect* FileSelect() { return fileSelect_.get(); }
  // The settings dialog (null before Setup and without a dialog host).
  TRukConfig* Config() { return config_.get(); }
  // The script-error display's text: its heading, then the first lines of
  // the error list.
  static std::vector<std::string> ScriptErrorLines();
  // The settings dialog (state 11), when one exists: shows the page.
  std::function<void(int page)> ShowSettings;
  // Set before Setup: the sound runs on a virtual clock (a stepped device),
  // and the movie player writes its sound at each of the clock's steps
  // (PollMovieSound) instead of on a thread.
  bool VirtualSound = false;
  // A step of the virtual sound clock.
  void PollMovieSound();
  // The movie player runs (the close of the window is refused then).
  bool MovieRunning();

 private:
  void GameStep(int elapsed);
  void DoAskExit();
  void DoStop();
  void DoAskReset();
  void DoConfig();
  void DoMenu(int elapsed);
  void DoLogScreen(int elapsed);
  void DoFileScreen(int elapsed, bool save);
  // The first frame of a built-in screen's state: modes end, the screen
  // opens and its opening time is not counted.
  bool OpeningFrame();
  // A built-in screen was left: the thread's next frame is drawn whole.
  void LeaveScreen();
  void DisplayModePart();
  // Shows the window again when only the movie's overlay changed.
  void PresentOverlay();
  void Redraw();
  // The thread's Reset and its compositor's with it.
  void ResetThread(TRukScript& thread);
  // "$$$...threadimage..." pictures: the thread drawn as the name asks,
  // saved as BMP, then drawn again as usual.
  bool PictureThread(const std::string& name, TMemoryStream& out);
  void UpdateCaption(int elapsed, int interval);
  void FireEvent(TRukScript& thread, const char* name);
  void Centring(int& x, int& y) const;

  TEngine& engine_;
  TSystemWindow& window_;
  TFramePacer& pacer_;
  TThreadOps& ops_;
  bool setUp_ = false;
  bool running_ = false;
  int32_t frameCounter_ = 0;
  std::unique_ptr<TSound> sound_;
  std::unique_ptr<TInput> input_;
  std::unique_ptr<TRukLogData> backlog_;
  std::unique_ptr<TRukDirectShowPlayer> movie_;
  std::unique_ptr<TRukFlashLib> flash_;
  // The game's plug-in libraries and the object kinds they add.
  std::unique_ptr<TRukDLLCustomObject> plugins_;
  std::unique_ptr<TPluginKindRegistration> pluginKinds_;
  TLabelLog readLog_;
  TLabelLog fileLog_;
  std::unique_ptr<TRukScript> game_;
  std::unique_ptr<TRukScript> system_;
  // The interpreters' view of the engine; outlives both threads.
  std::unique_ptr<TShellRunLoopServices> services_;
  std::unique_ptr<TShellGameParts> gameParts_;
  std::unique_ptr<TShellDialogForms> dialogForms_;
  // The built-in screens reach the game thread through the port.
  std::unique_ptr<TThreadScreenPort> screenPort_;
  std::unique_ptr<TRukMenu> menu_;
  std::unique_ptr<TRukLog> log_;
  std::unique_ptr<TRukFileselect> fileSelect_;
  std::unique_ptr<TRukConfig> config_;
  TRukSystemState state_ = TRukSystemState::Idle;
  TRukSystemDisplay displayMode_ = TRukSystemDisplay::None;
  int32_t framesInState_ = 0;
  // The screen of the state opened in its first frame.
  bool screenOpened_ = false;
  int32_t stateParam_ = 0;
  int32_t captionTime_ = 0;
  int32_t workTime_ = 0;
  int presents_ = 0;
  bool displayFailed_ = false;
  std::string caption_;
};

// The close of the main window.
enum class TCloseDecision {
  Allow,     // the window closes
  Refuse,    // nothing happens
  RunLabel,  // FormCloseEventLabel runs as a system event; the window stays
  AskExit,   // the exit question decides
};
// engineTakesEvents: a system event would run (the engine is running and no
// stopped or error display is on); otherwise the label would never run and
// the exit question is asked instead.
TCloseDecision DecideClose(bool terminating, const std::string& closeLabel, bool movieRunning, bool engineTakesEvents);

}  // namespace vnrun
