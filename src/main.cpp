// vnrun [OPTIONS] [GAME_FOLDER]: plays the game in that folder, in a window
// or, with --headless, with no window and silent audio.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/game_folder.h"
#include "foundation/loose_files.h"
#include "foundation/out_of_memory.h"
#include "platform/audio_device.h"
#include "platform/dialog_host.h"
#include "platform/instance_lock.h"
#include "platform/sdl/imgui_dialog_host.h"
#include "platform/sdl/sdl_clipboard.h"
#include "platform/sdl/sdl_display.h"
#include "platform/tray_icon.h"
#include "shell/command_line.h"
#include "shell/frame_pacing.h"
#include "shell/headless_game.h"
#include "shell/main_window.h"
#include "shell/test_hooks.h"

namespace {

// A second vnrun on the same game ends with this status.
constexpr int kAlreadyRunning = 4;

// VNRUN_TEST_FORM_CLICKS: clicks the named controls of whatever form is on
// top, in turn, once it has been drawn a few times, and says on standard
// error where each click went and how many dialogs are open once the top one
// has settled. A control scrolled out of sight is first
// wheeled into it, as a player would: a click where it is not drawn would
// land on whatever lies there.
void ClickFormControls(vnrun::TImGuiDialogHost& host, const vnrun::TSDLDisplay& display,
                       std::vector<std::string> names) {
  constexpr int kSettled = 6;
  struct TState {
    std::deque<std::string> Names;
    int Next = kSettled;
  };
  auto state = std::make_shared<TState>();
  state->Names.assign(names.begin(), names.end());
  host.SetFrameObserver([&host, &display, state](const vnrun::TImGuiDialogHost::TFrame& f) {
    if (f.Pass == 1) state->Next = kSettled;
    if (f.Pass == kSettled) std::fprintf(stderr, "vnrun: test sees %d dialog(s) open\n", f.Depth);
    if (state->Names.empty() || f.Pass < state->Next) return;
    for (const auto& [name, r] : f.Controls) {
      if (name != state->Names.front() || r.W <= 0) continue;
      const int y = r.Y + r.H / 2;
      const vnrun::TRect& v = f.View;
      const bool inPopup = name.find('#') != std::string::npos;
      if (!inPopup && v.H > 0 && (y < v.Y || y >= v.Y + v.H)) {
        host.PushWheel(v.X + v.W / 2, v.Y + v.H / 2, y < v.Y ? 1 : -1);
        state->Next = f.Pass + 4;
        return;
      }
      std::fprintf(stderr, "vnrun: test click on %s (%s)\n", name.c_str(),
                   display.IsSetUp() ? "the game window" : "a window of its own");
      host.PushClick(r.X + r.W / 2, r.Y + r.H / 2);
      state->Names.pop_front();
      state->Next = f.Pass + 8;
      return;
    }
  });
}

// Without a window nothing turns SIGTERM and SIGINT into the display's quit
// request, as SDL does for a window: the handler notes the signal, and the
// frame after it is pushed the request, so that a headless run ends as a
// window does (settings written, status 0) instead of being cut short.
volatile std::sig_atomic_t gEndSignal = 0;

void NoteEndSignal(int) { gEndSignal = 1; }

int RunHeadless(const vnrun::TCommandLine& options) {
  using namespace vnrun;
  THeadlessGame game(HeadlessWindowOptions(options.FrameMs, options.Frames));
  struct sigaction action {};
  action.sa_handler = NoteEndSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  game.OnFrame = [&game](int frame) {
    if (frame >= 0 && gEndSignal) game.Display().PushEvent(MakeWindowEvent(TWindowEventKind::Quit));
  };
  return game.Run();
}

int Run(int argc, char** argv) {
  using namespace vnrun;
  const TCommandLine options = ParseCommandLine(argc, argv);
  if (!options.Error.empty()) {
    std::fprintf(stderr, "vnrun: %s\n%s", options.Error.c_str(), UsageText().c_str());
    return 2;
  }
  if (options.Help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (options.Version) {
    std::fputs(VersionText().c_str(), stdout);
    return 0;
  }

  std::string folder = ResolveGameFolder(options.Folder, ExecutablePath());
  if (!FolderHoldsGame(folder)) {
    std::fprintf(stderr, "vnrun: no game in %s (a game folder holds a \"GameData\" folder)\n", folder.c_str());
    return 2;
  }
  std::error_code ec;
  const std::string canonical = std::filesystem::canonical(folder, ec).string();
  std::unique_ptr<TInstanceLock> lock;
  std::string lockError;
  switch (TInstanceLock::Acquire(ec ? folder : canonical, lock, &lockError)) {
    case TInstanceLockResult::Acquired:
      break;
    case TInstanceLockResult::Busy:
      std::fprintf(stderr, "vnrun: %s is already being played\n", folder.c_str());
      return kAlreadyRunning;
    case TInstanceLockResult::Unavailable:
      // Without a lock file a second start cannot be told apart; play on.
      std::fprintf(stderr, "vnrun: no single-instance lock (%s)\n", lockError.c_str());
      break;
  }
  if (::chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "vnrun: cannot enter %s\n", folder.c_str());
    return 2;
  }
  SetGameFolder(folder);
  std::fprintf(stderr, "vnrun: game folder %s\n", folder.c_str());

  if (options.Headless) return RunHeadless(options);

  TMainWindowOptions windowOptions;
  windowOptions.FrameLimit = options.Frames;
  windowOptions.FrameMs = options.FrameMs;

  TSDLDisplay display;
  if (!display.Available()) {
    std::fprintf(stderr, "vnrun: no window can be opened (%s); --headless runs without one\n",
                 display.LastError().c_str());
    return 1;
  }
  std::unique_ptr<TAudioDevice> audio = CreateSDLAudioDevice();
  std::unique_ptr<TDialogHost> dialogs = CreateWindowDialogHost(&display);
  std::unique_ptr<TTrayIcon> trayIcon = CreateStatusNotifierIcon();
  // Before the window, which refers to it until it is gone.
  TSDLClipboard clipboard;
  TMainWindow window(display, *audio, *dialogs, SteadyFrameClock(), windowOptions);
  window.SetTrayIcon(trayIcon.get());
  window.Engine().Clipboard = &clipboard;
  std::unique_ptr<TTestHooks> hooks = TTestHooks::FromEnvironment();
  if (hooks) {
    hooks->PushMouse = [&display](int kind, int x, int y) { display.PushMouse(kind, x, y); };
    hooks->PushEvent = [&display](const TWindowEvent& e) { display.PushEvent(e); };
    hooks->WatchAudio(*audio);
    if (auto* imgui = dynamic_cast<TImGuiDialogHost*>(dialogs.get()); imgui && !hooks->FormClicks.empty())
      ClickFormControls(*imgui, display, hooks->FormClicks);
    window.OnFrame = [&hooks, &window](int frame) {
      if (frame < 0)
        hooks->Finish();
      else
        hooks->AfterFrame(window);
    };
  }
  return window.Run();
}

}  // namespace

int main(int argc, char** argv) {
  // Threads and functions that may not throw meet it too.
  vnrun::InstallOutOfMemoryExit();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    vnrun::ExitOutOfMemory();
  } catch (const std::system_error& e) {
    // A thread that cannot be started for want of memory.
    if (e.code() == std::errc::resource_unavailable_try_again || e.code() == std::errc::not_enough_memory)
      vnrun::ExitOutOfMemory();
    std::fprintf(stderr, "vnrun: %s\n", e.what());
    return 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vnrun: %s\n", e.what());
    return 3;
  }
}
