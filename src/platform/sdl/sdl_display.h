// The SDL2 window backend. Only src/platform/ sees SDL; this header keeps
// SDL's types opaque so that an overlay (Dear ImGui over the SDL renderer)
// compiled inside src/platform/ can reach the window and renderer.
#pragma once

#include <functional>

#include "platform/display.h"
#include "platform/sdl/x11_event_gate.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace vnrun {

class TSDLDisplay : public TPlatformDisplay {
 public:
  TSDLDisplay();
  ~TSDLDisplay() override;
  TSDLDisplay(const TSDLDisplay&) = delete;
  TSDLDisplay& operator=(const TSDLDisplay&) = delete;

  // False when SDL's video subsystem could not start (LastError says why).
  bool Available() const { return videoUp_; }

  int DesktopWidth() const override;
  int DesktopHeight() const override;
  int DesktopBitCount() const override;
  std::vector<TDisplayMode> DisplayModes() const override;

  bool Setup(const TDisplaySetup& setup) override;
  void Release() override;
  bool IsSetUp() const override { return texture_ != nullptr; }
  const TDisplaySetup& CurrentSetup() const override { return current_; }

  bool Lock(TSurfaceDesc& desc) override;
  void Unlock() override { locked_ = false; }
  // LockFrameRows stays the back buffer's lock: SDL_UpdateTexture hands our
  // rows to the renderer's upload as they are, while a locked streaming
  // texture is write-only, so writing into one would save no copy on the
  // accelerated renderers and lose the rows the back buffer must keep.
  bool Present(int rowTop = 0, int rowBottom = INT_MAX) override;
  // Draws the last presented frame and its overlays into the render target,
  // within the renderer's clip rectangle when one is set, without presenting.
  bool Draw();
  bool Restore() override;

  bool TakesOverlayFormat(TOverlayFormat format) const override;
  bool SetVideoOverlay(const TOverlayFrame& frame, const TRect& rect) override;
  void MoveVideoOverlay(const TRect& rect) override;
  void ClearVideoOverlay() override;

  void SetCaption(const std::string& utf8) override;
  void ShowCursor(bool shown) override;
  void WarpMouse(int bufferX, int bufferY) override;
  void SetIcon(int width, int height, const std::vector<uint32_t>& pixels) override;
  void Show() override;
  void Minimize() override;
  void RestoreWindow() override;
  void SetTaskbarButtonShown(bool shown) override;
  bool IsActive() const override;
  bool IsMinimized() const override;
  void SetVsync(bool on) override;
  void SetScreenSaverDisabled(bool disabled) override;
  void WindowSize(int& width, int& height) const override;
  bool PollEvent(TWindowEvent& event) override;
  bool WaitEvent(TWindowEvent& event, int timeoutMs) override;

  // Puts a mouse event into SDL's queue at back-buffer coordinates, as the
  // hand would make it (kind 0 move, 1 left press, 2 left release): the
  // end-to-end tests drive the real window this way.
  void PushMouse(int kind, int bufferX, int bufferY);
  // Any mouse, key or wheel event the same way (points at back-buffer
  // coordinates, keys as virtual-key codes).
  void PushEvent(const TWindowEvent& event);

  // Every SDL event is offered here first; answering true consumes it.
  void SetRawEventHook(std::function<bool(const SDL_Event&)> hook) { rawHook_ = std::move(hook); }
  SDL_Window* Window() const { return win_; }
  SDL_Renderer* Renderer() const { return ren_; }
  // The renderer's current picture as 0xAARRGGBB rows (call from the overlay
  // hook, before the frame is shown). False when reading is not possible.
  bool ReadRendererPixels(std::vector<uint32_t>& pixels, int& width, int& height);

 private:
  bool CreateTexture();
  // The rows that changed into the texture (all of them after it was made).
  bool Upload(int rowTop, int rowBottom);
  void DrawOverlay(const TRect& letterBox);
  bool Translate(const SDL_Event& e, TWindowEvent& out);
  // False when an event pump could bring nothing new.
  bool PumpWanted();

  bool videoUp_ = false;
  SDL_Window* win_ = nullptr;
  SDL_Renderer* ren_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  // The video overlay's texture, in the frame's own layout; it lives with
  // the renderer, so a new set-up keeps it.
  SDL_Texture* overlayTexture_ = nullptr;
  TOverlayFormat overlayFormat_ = TOverlayFormat::BGRA;
  int overlayW_ = 0, overlayH_ = 0;
  TRect overlayRect_;
  bool overlayShown_ = false;
  TDisplaySetup current_;
  bool vsyncOn_ = false;
  bool locked_ = false;
  bool needWhole_ = true;
  int bufferPitch_ = 0;
  std::vector<uint8_t> buffer_;
  std::function<bool(const SDL_Event&)> rawHook_;
  std::string title_;
  int iconW_ = 0, iconH_ = 0;
  std::vector<uint32_t> icon_;
  bool taskbarButton_ = true;
  void ApplyIcon();
  // The pump runs at least this often even when the gate sees nothing: in
  // the spell after the window last had something (SDL delivers a focus
  // change some time after its X event came), and more rarely once all has
  // been quiet that long (a screen-saver nudge, a signal's quit).
  static constexpr uint64_t kPumpAtLeastEveryMs = 50;
  static constexpr uint64_t kActiveSpellMs = 1000;
  static constexpr uint64_t kQuietPumpEveryMs = 250;
  TX11EventGate gate_;
  bool pumpDue_ = true;
  uint64_t lastPump_ = 0;
  uint64_t lastActivity_ = 0;  // when a pump last had a reason other than the time
};

// SDL key code to virtual-key code; 0 for keys the engine has no code for.
int SDLKeyToVirtualKey(int sdlKeycode);
// The SDL key code that gives the virtual-key code; 0 for none.
int VirtualKeyToSDLKey(int virtualKey);

}  // namespace vnrun
