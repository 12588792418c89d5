// TMainWindow: the program's outermost layer. It brings the engine up in
// the start-up order, runs one frame per pass of its loop, answers the
// window's events (close, minimise, expose), and shuts down in order. It
// owns the display and sound components, the display package, the engine
// context and the system object; the platform display, audio device and
// dialog host are the caller's (a real window or the headless backend).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/registry_store.h"
#include "graphics/dddd7.h"
#include "objects/engine.h"
#include "platform/clock.h"
#include "platform/desktop_opener.h"
#include "platform/input_state.h"
#include "shell/frame_pacing.h"
#include "shell/ruk_system.h"
#include "shell/run_loop_ops.h"
#include "shell/start_up.h"
#include "shell/task_tray.h"
#include "sound/ddsd.h"
#include "sound/virtual_sound_clock.h"

namespace vnrun {

class TAudioDevice;
class TDialogHost;
class TDirectXPack;
class TPlatformDisplay;
class TTrayIcon;

struct TMainWindowOptions {
  int FrameLimit = 0;             // 0: no limit
  int FrameMs = 0;                // a virtual clock of that step (0: real time)
  bool EndWhenFinished = false;   // end when the game's script has run out
  bool EndOnScriptError = false;  // end (status 1) when the error display comes on
};

class TMainWindow : public TSystemWindow, private TStartUpStages {
 public:
  TMainWindow(TPlatformDisplay& display, TAudioDevice& audio, TDialogHost& dialogs, TFrameClock& clock,
              TMainWindowOptions options);
  ~TMainWindow() override;
  TMainWindow(const TMainWindow&) = delete;
  TMainWindow& operator=(const TMainWindow&) = delete;

  // Start-up, then frames until the game stops, the window closes or an
  // option ends the run; then the shut-down. The process's exit status.
  int Run();

  // Called after every frame, and once before the shut-down with frame -1
  // (the test hooks).
  std::function<void(int frame)> OnFrame;
  // Stand-in steps for tests: answer for a step before the real one runs.
  std::function<bool(TStartUpStep step, bool& handled)> StepOverride;
  // Where the notification-area icon shows (the caller's, set before Run);
  // without one the tray keeps its state only.
  void SetTrayIcon(TTrayIcon* icon) { trayIcon_ = icon; }
  TTaskTray* Tray() { return tray_.get(); }

  TRukSystem* System() { return system_.get(); }
  TEngine& Engine() { return engine_; }
  int Frames() const { return frames_; }
  bool Terminating() const { return terminating_; }
  const TStartUpResult& StartUpResult() const { return startUp_; }

  // The window's events, one at a time (also for tests).
  void HandleEvent(const TWindowEvent& event);
  void CloseRequest();
  // The minimise event of the tray's poll.
  void MinimizeChanged(bool minimized);
  // The popup menu's one item: the application restored and raised.
  void Show1Click();
  // Shown when a packed file fails its checksum; the program then ends.
  void CrcError(const std::string& name);

  // TSystemWindow
  bool IsActive() override;
  void SetCaption(const std::string& sjis) override;
  void Minimize() override;
  void ShowStatusLines(const std::vector<std::string>& sjisLines) override;

 private:
  bool Run(TStartUpStep step, bool& quit) override;
  bool LoadGameSettings();
  // Start-up step 7: the start-up menu; true when the player started.
  bool RunStartupMenu();
  void PumpEvents();
  // The tray's mode from the settings, and its 500 ms minimise poll.
  void UpdateTrayMode();
  void PollTray();
  // While a dialog runs its own loop: the icon's requests and the poll, on
  // the window's state as the dialog's pump left it.
  void ServeTrayInDialog();
  // The minimise label told from inside a dialog, run once it has closed.
  void RunDeferredMinimizeLabel();
  void ShutDown();

  TPlatformDisplay& display_;
  TAudioDevice& audio_;
  TDialogHost& dialogs_;
  TMainWindowOptions options_;
  TFramePacer pacer_;
  // The pacer's time as the input reads time (virtual frame clocks only).
  class TPacerClock : public TPlatformClock {
   public:
    explicit TPacerClock(TFramePacer& pacer) : pacer_(pacer) {}
    uint32_t Milliseconds() override { return static_cast<uint32_t>(pacer_.Now()); }
    void Sleep(uint32_t) override {}

   private:
    TFramePacer& pacer_;
  };
  std::unique_ptr<TPlatformClock> inputClock_;
  TPlatformInput input_;
  TDDDD7 dddd7_;
  TDDSD7 ddsd7_;
  // A virtual frame clock with a device that moves only when told: the
  // sound follows the frames' time.
  std::unique_ptr<TVirtualSoundClock> soundClock_;
  std::unique_ptr<TDirectXPack> pack_;
  TXdgOpener opener_;
  TRegistryStore registry_{TRegistryStore::DefaultPath()};
  TEngine engine_;
  TRunLoopThreadOps ops_;
  std::unique_ptr<TRukSystem> system_;
  TTrayIcon* trayIcon_ = nullptr;
  TTrayPicture iconPicture_;
  std::unique_ptr<TTaskTray> tray_;
  uint64_t nextTrayPoll_ = 0;
  bool iconic_ = false;  // the window as its events last told
  bool inDialog_ = false;
  std::string deferredLabel_;
  TStartUpResult startUp_;
  int startState_ = 0;
  bool idleGuard_ = false;
  bool terminating_ = false;
  bool minimized_ = false;
  bool shutDown_ = false;
  bool mutedNoted_ = false;
  int exitStatus_ = 0;
  int frames_ = 0;
  std::string caption_;
  std::vector<std::string> statusLines_;
};

}  // namespace vnrun
