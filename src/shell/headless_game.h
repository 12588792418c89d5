// The program without a window, as `vnrun --headless` plays a game: the
// in-memory display, a silent audio device (stepped by the virtual clock
// with a frame step, else draining in real time), the scripted dialog host
// (with its trace when asked), the main window and the test hooks of the
// environment. The end-to-end tests build this same object in-process, so
// what they play and what the program plays cannot drift apart.
#pragma once

#include <functional>
#include <memory>

#include "platform/audio_device.h"
#include "platform/clipboard.h"
#include "platform/desktop_opener.h"
#include "platform/headless/headless_display.h"
#include "platform/scripted_dialog_host.h"
#include "platform/tray_icon.h"
#include "shell/main_window.h"
#include "shell/test_hooks.h"

namespace vnrun {

// The window's options of a headless run: a frame step (0: real time), a
// frame limit (0: none), and the run ends when the game's script has run out
// or the error display comes on.
TMainWindowOptions HeadlessWindowOptions(int frameMs, int frameLimit);

class THeadlessGame {
 public:
  // The game folder must be the current folder and the game folder of the
  // file layer already.
  explicit THeadlessGame(const TMainWindowOptions& options);
  ~THeadlessGame();
  THeadlessGame(const THeadlessGame&) = delete;
  THeadlessGame& operator=(const THeadlessGame&) = delete;

  // Start-up, the frames, the shut-down: the process's exit status.
  int Run();

  // Called after every frame with its number (from 1), and once with -1
  // before the shut-down; after the test hooks.
  std::function<void(int frame)> OnFrame;

  THeadlessDisplay& Display() { return display_; }
  TAudioDevice& Audio() { return *audio_; }
  // Answers queued here are taken by the dialogs the game opens.
  TScriptedDialogHost& Dialogs() { return *scripted_; }
  TMainWindow& Window() { return *window_; }
  // What the game asked the desktop to open: nothing opens without one.
  const TRecordingOpener& Opener() const { return opener_; }
  // The clipboard of the run: this process's own.
  TMemoryClipboard& Clipboard() { return clipboard_; }
  // The notification-area icon: shown nowhere, clicked by tests.
  TNullTrayIcon& Tray() { return tray_; }
  // The frame shown, as 0x00RRGGBB pixels, the movie's overlay over the
  // game's frame; false before the display is set up or in a format
  // without 8 bits a channel.
  bool GrabFrame(TShownFrame& frame) const;

 private:
  THeadlessDisplay display_;
  TRecordingOpener opener_{"a headless run opens nothing"};
  TMemoryClipboard clipboard_;
  TNullTrayIcon tray_;
  std::unique_ptr<TAudioDevice> audio_;
  TScriptedDialogHost* scripted_ = nullptr;
  std::unique_ptr<TDialogHost> dialogs_;
  std::unique_ptr<TMainWindow> window_;
  std::unique_ptr<TTestHooks> hooks_;
};

}  // namespace vnrun
