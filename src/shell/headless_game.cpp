/*
 * Builds the headless game and exposes its parts to the runner and to tests. The constructor picks
 * a silent audio device by whether frames run on a virtual step, and it wraps the scripted dialog
 * host. It then hands the main window the in-memory display, opener, tray and clipboard. When the
 * environment asks for test hooks, their mouse, event and frame-grab requests are routed into the
 * display. GrabFrame copies the display's back buffer into 0x00RRGGBB pixels and lays the movie
 * overlay over them.
 */
#include "shell/headless_game.h"

#include <algorithm>

#include <vector>

#include "shell/frame_pacing.h"

namespace vnrun {

TMainWindowOptions HeadlessWindowOptions(int frameMs, int frameLimit) {
  TMainWindowOptions options;
  options.FrameMs = frameMs;
  options.FrameLimit = frameLimit;
  options.EndWhenFinished = true;
  options.EndOnScriptError = true;
  return options;
}

THeadlessGame::THeadlessGame(const TMainWindowOptions& options) {
  // Under a virtual clock the window steps the silent device by the frames'
  // time; otherwise the device drains in real time on its own thread.
  if (options.FrameMs > 0)
    audio_ = std::make_unique<TSteppedAudioDevice>();
  else
    audio_ = CreateNullAudioDevice();
  auto scripted = std::make_unique<TScriptedDialogHost>();
  // The raw pointer is taken before ownership moves into dialogs_, which may be a trace wrapper,
  // so Dialogs() still reaches the scripted host itself.
  scripted_ = scripted.get();
  dialogs_ = WithDialogTraceIfRequested(std::move(scripted));
  // The window keeps references to display_, audio_ and dialogs_, so all three must be built
  // before it.
  window_ = std::make_unique<TMainWindow>(display_, *audio_, *dialogs_, SteadyFrameClock(), options);
  window_->Engine().Opener = &opener_;
  window_->SetTrayIcon(&tray_);
  window_->Engine().Clipboard = &clipboard_;
  hooks_ = TTestHooks::FromEnvironment();
  if (hooks_) {
    hooks_->PushMouse = [this](int kind, int x, int y) {
      TWindowEvent e;
      // Kind 0 is a move, 1 a press, and any other value a release.
      e.Kind = kind == 0   ? TWindowEventKind::MouseMove
               : kind == 1 ? TWindowEventKind::MouseDown
                           : TWindowEventKind::MouseUp;
      // Moves carry button 0, while presses and releases carry button 1.
      e.Button = kind == 0 ? 0 : 1;
      e.X = x;
      e.Y = y;
      display_.PushEvent(e);
    };
    hooks_->PushEvent = [this](const TWindowEvent& e) { display_.PushEvent(e); };
    hooks_->GrabFrame = [this](TShownFrame& frame) { return GrabFrame(frame); };
    hooks_->WatchAudio(*audio_);
  }
  // Frame -1 ends the hooks with Finish instead of AfterFrame, and the hooks always run before the
  // caller's OnFrame.
  window_->OnFrame = [this](int frame) {
    if (hooks_) {
      if (frame < 0)
        hooks_->Finish();
      else
        hooks_->AfterFrame(*window_);
    }
    if (OnFrame) OnFrame(frame);
  };
}

THeadlessGame::~THeadlessGame() {
  // The hooks and the window hold references to the rest.
  hooks_.reset();
  window_.reset();
}

int THeadlessGame::Run() { return window_->Run(); }

bool THeadlessGame::GrabFrame(TShownFrame& frame) const {
  const TDisplaySetup& setup = display_.CurrentSetup();
  const std::vector<uint8_t>& shown = display_.BackBuffer();
  const int bytes = setup.Format.BytesPerPixel();
  // A buffer shorter than pitch times height is rejected: for example, 800x600 at a pitch of 3200
  // needs 1,920,000 bytes.
  if (setup.Width <= 0 || setup.Height <= 0 || (bytes != 4 && bytes != 3) ||
      shown.size() < static_cast<size_t>(display_.Pitch()) * static_cast<size_t>(setup.Height))
    return false;
  frame.Width = setup.Width;
  frame.Height = setup.Height;
  frame.Pixels.resize(static_cast<size_t>(setup.Width) * static_cast<size_t>(setup.Height));
  for (int y = 0; y < setup.Height; ++y) {
    // Rows step by Pitch, which may be wider than Width times bytes.
    const uint8_t* row = shown.data() + static_cast<size_t>(y) * static_cast<size_t>(display_.Pitch());
    for (int x = 0; x < setup.Width; ++x) {
      // For example, the bytes 0x10, 0x20, 0x30 pack to 0x00302010.
      const uint8_t* p = row + static_cast<size_t>(x) * static_cast<size_t>(bytes);
      // Both formats keep blue, green, red in the first three bytes.
      frame.Pixels[static_cast<size_t>(y) * static_cast<size_t>(setup.Width) + static_cast<size_t>(x)] =
          (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
  }
  // The movie's picture lies over the game's frame, as the window shows it.
  if (display_.HasOverlay()) {
    const TRect& r = display_.OverlayRect();
    // The overlay rectangle is clipped to the frame: with X = -10 and W = 50, only columns 0 to 39
    // are visited.
    for (int y = std::max(r.Y, 0); y < std::min(r.Y + r.H, setup.Height); ++y)
      for (int x = std::max(r.X, 0); x < std::min(r.X + r.W, setup.Width); ++x) {
        uint32_t rgb = 0;
        // Where OverlayPixel answers false, the game's pixel stays.
        if (display_.OverlayPixel(x, y, rgb))
          frame.Pixels[static_cast<size_t>(y) * static_cast<size_t>(setup.Width) + static_cast<size_t>(x)] = rgb;
      }
  }
  return true;
}

}  // namespace vnrun
