// vnrun [OPTIONS] [GAME_FOLDER]: plays the game in that folder, in a window
// or, with --headless, with no window and silent audio.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "foundation/game_folder.h"
#include "foundation/loose_files.h"
#include "foundation/out_of_memory.h"
#include "platform/audio_device.h"
#include "platform/dialog_host.h"
#include "platform/headless/headless_display.h"
#include "platform/instance_lock.h"
#include "platform/scripted_dialog_host.h"
#include "platform/sdl/imgui_dialog_host.h"
#include "platform/sdl/sdl_display.h"
#include "shell/command_line.h"
#include "shell/frame_pacing.h"
#include "shell/main_window.h"
#include "shell/test_hooks.h"

namespace {

// The frame the headless display shows, as 0x00RRGGBB pixels.
bool GrabHeadlessFrame(const vnrun::THeadlessDisplay& display, vnrun::TShownFrame& frame) {
  const vnrun::TDisplaySetup& setup = display.CurrentSetup();
  const std::vector<uint8_t>& shown = display.BackBuffer();
  const int bytes = setup.Format.BytesPerPixel();
  if (setup.Width <= 0 || setup.Height <= 0 || (bytes != 4 && bytes != 3) ||
      shown.size() < static_cast<size_t>(display.Pitch()) * static_cast<size_t>(setup.Height))
    return false;
  frame.Width = setup.Width;
  frame.Height = setup.Height;
  frame.Pixels.resize(static_cast<size_t>(setup.Width) * static_cast<size_t>(setup.Height));
  for (int y = 0; y < setup.Height; ++y) {
    const uint8_t* row = shown.data() + static_cast<size_t>(y) * static_cast<size_t>(display.Pitch());
    for (int x = 0; x < setup.Width; ++x) {
      const uint8_t* p = row + static_cast<size_t>(x) * static_cast<size_t>(bytes);
      // Both formats keep blue, green, red in the first three bytes.
      frame.Pixels[static_cast<size_t>(y) * static_cast<size_t>(setup.Width) + static_cast<size_t>(x)] =
          (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
  }
  return true;
}

// A second vnrun on the same game ends with this status.
constexpr int kAlreadyRunning = 4;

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

  TMainWindowOptions windowOptions;
  windowOptions.FrameLimit = options.Frames;
  windowOptions.FrameMs = options.FrameMs;
  windowOptions.EndWhenFinished = options.Headless;
  windowOptions.EndOnScriptError = options.Headless;

  if (options.Headless) {
    THeadlessDisplay display;
    std::unique_ptr<TAudioDevice> audio;
    TSteppedAudioDevice* stepped = nullptr;
    if (options.FrameMs > 0) {
      auto device = std::make_unique<TSteppedAudioDevice>();
      stepped = device.get();
      audio = std::move(device);
    } else {
      audio = CreateNullAudioDevice();
    }
    std::unique_ptr<TDialogHost> dialogs = WithDialogTraceIfRequested(std::make_unique<TScriptedDialogHost>());
    TMainWindow window(display, *audio, *dialogs, SteadyFrameClock(), windowOptions);
    std::unique_ptr<TTestHooks> hooks = TTestHooks::FromEnvironment();
    if (hooks) {
      hooks->PushMouse = [&display](int kind, int x, int y) {
        TWindowEvent e;
        e.Kind = kind == 0   ? TWindowEventKind::MouseMove
                 : kind == 1 ? TWindowEventKind::MouseDown
                             : TWindowEventKind::MouseUp;
        e.Button = kind == 0 ? 0 : 1;
        e.X = x;
        e.Y = y;
        display.PushEvent(e);
      };
      hooks->GrabFrame = [&display](TShownFrame& frame) { return GrabHeadlessFrame(display, frame); };
      window.OnFrame = [&hooks, &window](int frame) {
        if (frame < 0)
          hooks->Finish();
        else
          hooks->AfterFrame(window);
      };
    }
    // The silent device keeps the virtual time: 44100 frames a second.
    double owed = 0;
    if (stepped) {
      window.OnVirtualFrame = [stepped, &owed](int ms) {
        owed += ms * 44.1;
        const double whole = std::floor(owed);
        owed -= whole;
        stepped->Advance(static_cast<size_t>(whole));
      };
    }
    return window.Run();
  }

  TSDLDisplay display;
  if (!display.Available()) {
    std::fprintf(stderr, "vnrun: no window can be opened (%s); --headless runs without one\n",
                 display.LastError().c_str());
    return 1;
  }
  std::unique_ptr<TAudioDevice> audio = CreateSDLAudioDevice();
  std::unique_ptr<TDialogHost> dialogs = CreateWindowDialogHost(&display);
  TMainWindow window(display, *audio, *dialogs, SteadyFrameClock(), windowOptions);
  std::unique_ptr<TTestHooks> hooks = TTestHooks::FromEnvironment();
  if (hooks) {
    hooks->PushMouse = [&display](int kind, int x, int y) { display.PushMouse(kind, x, y); };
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
