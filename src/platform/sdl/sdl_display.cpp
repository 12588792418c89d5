/*
 * Puts the game's picture and input on an SDL window. The game draws into a CPU back buffer handed
 * out by Lock; Present uploads the changed rows to a streaming texture, scales it into the
 * rectangle LetterBox gives, draws the video overlay on top and presents. Setup creates the window
 * and renderer once and reuses them, rebuilding only the buffer and texture for each new size.
 * needWhole_ ties the steps together: a new texture or a failed upload makes the next upload send
 * every row. PollEvent pumps SDL only when PumpWanted allows it, and Translate turns SDL events
 * into window events. PushEvent goes the other way, making SDL events from buffer coordinates.
 */
#include "platform/sdl/sdl_display.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/sdl/sdl_video_init.h"
#include "platform/sdl/x11_event_gate.h"
#include "platform/sdl/x11_taskbar.h"

namespace vnrun {

namespace {

// Any 16-bit format whose green mask is 0x07E0 (six green bits) becomes 565, and every other
// 16-bit one becomes 555. Any bit count other than 24 or 16 gets the 4-byte x8r8g8b8 texture.
uint32_t TextureFormatFor(const TSurfaceFormat& f) {
  switch (f.BitCount) {
    case 24:
      return SDL_PIXELFORMAT_BGR24;  // bytes b, g, r in memory
    case 16:
      return f.GMask == 0x07E0 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB555;
    default:
      return SDL_PIXELFORMAT_RGB888;  // x8r8g8b8
  }
}

// Reports a mode's depth the way the game counts it: RGB888 gives 32 instead of SDL's 24, 555
// formats give 15, and any other format gives SDL's own bit count.
int BitsOf(uint32_t sdlFormat) {
  // Windows counts x8r8g8b8 as a 32-bit mode; SDL calls it 24 bits.
  if (SDL_BYTESPERPIXEL(sdlFormat) == 4) return 32;
  if (sdlFormat == SDL_PIXELFORMAT_RGB555 || sdlFormat == SDL_PIXELFORMAT_BGR555) return 15;
  return static_cast<int>(SDL_BITSPERPIXEL(sdlFormat));
}

// Both a missing window and a failed lookup (a negative index) fall back to display 0, so the
// desktop queries still answer before Setup has made a window.
int WindowDisplayIndex(SDL_Window* w) {
  int i = w ? SDL_GetWindowDisplayIndex(w) : 0;
  return i < 0 ? 0 : i;
}

}  // namespace

std::unique_ptr<TPlatformDisplay> CreateSDLDisplay() { return std::make_unique<TSDLDisplay>(); }

// The hints are set before video starts. With "0", closing the window posts no SDL_QUIT, and
// Translate depends on that. "1" asks for linear filtering when the frame is scaled. If start-up
// fails, error_ keeps SDL's message and videoUp_ stays false, so later calls fail or do nothing.
TSDLDisplay::TSDLDisplay() {
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  if (!InitVideoSubsystem()) {
    error_ = SDL_GetError();
    return;
  }
  videoUp_ = true;
}

// Textures go before the renderer that made them, and the renderer before its window. SDL_Quit
// runs only once no subsystem is held by anyone, such as a clipboard still holding video.
TSDLDisplay::~TSDLDisplay() {
  Release();
  if (overlayTexture_) SDL_DestroyTexture(overlayTexture_);
  if (ren_) SDL_DestroyRenderer(ren_);
  if (win_) SDL_DestroyWindow(win_);
  if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // SDL's process-wide helpers (its D-Bus connection) go only with SDL_Quit.
  if (videoUp_ && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

int TSDLDisplay::DesktopWidth() const {
  SDL_DisplayMode m;
  if (!videoUp_ || SDL_GetDesktopDisplayMode(WindowDisplayIndex(win_), &m) != 0) return 0;
  return m.w;
}

int TSDLDisplay::DesktopHeight() const {
  SDL_DisplayMode m;
  if (!videoUp_ || SDL_GetDesktopDisplayMode(WindowDisplayIndex(win_), &m) != 0) return 0;
  return m.h;
}

// When the desktop mode cannot be read this answers 32, while the width and height queries answer
// 0.
int TSDLDisplay::DesktopBitCount() const {
  SDL_DisplayMode m;
  if (!videoUp_ || SDL_GetDesktopDisplayMode(WindowDisplayIndex(win_), &m) != 0) return 32;
  return BitsOf(m.format);
}

// Lists the modes of the display the window is on, which is display 0 before any window exists.
std::vector<TDisplayMode> TSDLDisplay::DisplayModes() const {
  std::vector<TDisplayMode> out;
  if (!videoUp_) return out;
  int display = WindowDisplayIndex(win_);
  int n = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(display, i, &m) == 0) out.push_back({m.w, m.h, BitsOf(m.format), m.refresh_rate});
  }
  return out;
}

// Release comes first, so a failed Setup leaves no texture, no buffer and no lock behind.
bool TSDLDisplay::Setup(const TDisplaySetup& setup) {
  Release();
  if (!videoUp_) return false;
  if (setup.Width < 1 || setup.Height < 1) {
    error_ = "empty back buffer";
    return false;
  }
  // The window is made hidden and only once. Later setups only change its full-screen state, size
  // and position, and the title, icon and taskbar choice stored earlier are applied here.
  if (!win_) {
    win_ = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, setup.Width, setup.Height,
                            SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!win_) {
      error_ = SDL_GetError();
      return false;
    }
    SDL_SetWindowTitle(win_, title_.c_str());
    ApplyIcon();
    if (!taskbarButton_) SetX11TaskbarButtonShown(win_, false);
    gate_.Bind(win_);
  }
  // The window changes below may queue events, so the next PollEvent pumps whatever the gate says.
  pumpDue_ = true;
  if (setup.FullScreen) {
    // Full screen takes the desktop's own mode: the back buffer is scaled into it, and the display
    // mode never changes.
    if (SDL_SetWindowFullscreen(win_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      error_ = SDL_GetError();
      return false;
    }
  } else {
    SDL_SetWindowFullscreen(win_, 0);
    SDL_SetWindowSize(win_, setup.Width, setup.Height);
    SDL_SetWindowPosition(win_, SDL_WINDOWPOS_CENTERED_DISPLAY(WindowDisplayIndex(win_)),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(WindowDisplayIndex(win_)));
  }
  // The renderer outlives each Setup. An accelerated renderer is tried first, with vsync if it was
  // asked for, and a software one is the fallback.
  if (!ren_) {
    uint32_t flags = SDL_RENDERER_ACCELERATED | (vsyncOn_ ? SDL_RENDERER_PRESENTVSYNC : 0);
    ren_ = SDL_CreateRenderer(win_, -1, flags);
    if (!ren_) ren_ = SDL_CreateRenderer(win_, -1, SDL_RENDERER_SOFTWARE);
    if (!ren_) {
      error_ = SDL_GetError();
      return false;
    }
  }
  current_ = setup;
  // Each row is padded to a multiple of 4 bytes. For example, 641 pixels at 3 bytes is 1923 bytes,
  // padded to 1924; at 2 bytes 1282 becomes 1284.
  bufferPitch_ = (setup.Width * setup.Format.BytesPerPixel() + 3) & ~3;
  buffer_.assign(static_cast<size_t>(bufferPitch_) * setup.Height, 0);
  // The texture is made last because its format and size come from current_.
  return CreateTexture();
}

// A fresh texture holds nothing yet, so needWhole_ makes the next Upload ignore its row range and
// send the whole buffer.
bool TSDLDisplay::CreateTexture() {
  if (texture_) {
    SDL_DestroyTexture(texture_);
    texture_ = nullptr;
  }
  texture_ = SDL_CreateTexture(ren_, TextureFormatFor(current_.Format), SDL_TEXTUREACCESS_STREAMING, current_.Width,
                               current_.Height);
  if (!texture_) {
    error_ = SDL_GetError();
    return false;
  }
  needWhole_ = true;
  return true;
}

// The window and renderer stay. An empty buffer_ makes Restore and Upload fail until the next
// Setup.
void TSDLDisplay::Release() {
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
  locked_ = false;
  buffer_.clear();
}

// Hands out the CPU buffer, not texture memory. The call fails with no texture or while locked_ is
// already set.
bool TSDLDisplay::Lock(TSurfaceDesc& desc) {
  if (!texture_ || locked_) return false;
  desc.Width = current_.Width;
  desc.Height = current_.Height;
  desc.Pitch = bufferPitch_;
  desc.Bits = buffer_.data();
  desc.Format = current_.Format;
  locked_ = true;
  return true;
}

// Rebuilds the texture from the kept buffer. This is how a lost device gets its picture back.
bool TSDLDisplay::Restore() {
  if (!ren_ || buffer_.empty()) return false;
  return CreateTexture();
}

// Only rows rowTop up to, but not including, rowBottom are sent; the whole window is then drawn
// again from the texture.
bool TSDLDisplay::Present(int rowTop, int rowBottom) {
  if (!Upload(rowTop, rowBottom) || !Draw()) return false;
  SDL_RenderPresent(ren_);
  // Presenting may wait on the server, and events read on the way stay in
  // the client's queues, out of the gate's sight.
  pumpDue_ = true;
  return true;
}

// The range is clamped to the buffer. With a height of 480, (-5, 100) sends rows 0 to 99, and
// (300, 200) clamps bottom up to top, so nothing is sent. A failed update leaves needWhole_ set,
// so the retry sends every row.
bool TSDLDisplay::Upload(int rowTop, int rowBottom) {
  if (!ren_ || buffer_.empty()) return false;
  if (!texture_ && !CreateTexture()) return false;
  int top = 0, bottom = current_.Height;
  if (!needWhole_) {
    top = std::clamp(rowTop, 0, current_.Height);
    bottom = std::clamp(rowBottom, top, current_.Height);
  }
  if (bottom > top) {
    SDL_Rect rows{0, top, current_.Width, bottom - top};
    if (SDL_UpdateTexture(texture_, &rows, buffer_.data() + static_cast<size_t>(top) * bufferPitch_, bufferPitch_) !=
        0) {
      error_ = SDL_GetError();
      needWhole_ = true;
      return false;
    }
  }
  needWhole_ = false;
  return true;
}

// Upload(0, 0) sends the whole frame here, because needWhole_ makes it ignore the range.
bool TSDLDisplay::Draw() {
  // A texture made afresh holds none of the frame yet.
  if (needWhole_ && !Upload(0, 0)) return false;
  if (!ren_ || !texture_) return false;
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(ren_, &ow, &oh);
  // Uses the renderer's output size, which can differ from the window size on high-DPI screens.
  TRect r = LetterBox(current_.Width, current_.Height, ow, oh);
  SDL_Rect dst{r.X, r.Y, r.W, r.H};
  SDL_SetRenderDrawColor(ren_, 0, 0, 0, 255);
  // Clearing ignores the clip rectangle; filling keeps to it.
  if (SDL_RenderIsClipEnabled(ren_))
    SDL_RenderFillRect(ren_, nullptr);
  else
    SDL_RenderClear(ren_);
  if (SDL_RenderCopy(ren_, texture_, nullptr, &dst) != 0) {
    error_ = SDL_GetError();
    needWhole_ = true;
    return false;
  }
  // The overlay is drawn after the frame so it covers it. The hook runs last and can draw over
  // both before the caller presents.
  DrawOverlay(r);
  overlayChanged_ = false;
  if (overlayHook_) overlayHook_();
  return true;
}

namespace {

uint32_t SDLOverlayFormat(TOverlayFormat format) {
  switch (format) {
    case TOverlayFormat::IYUV:
      return SDL_PIXELFORMAT_IYUV;
    case TOverlayFormat::NV12:
      return SDL_PIXELFORMAT_NV12;
    default:
      return SDL_PIXELFORMAT_ARGB8888;  // bytes b, g, r, a in memory
  }
}

}  // namespace

// BGRA is always accepted. Other formats are accepted only when the renderer lists the matching
// SDL texture format.
bool TSDLDisplay::TakesOverlayFormat(TOverlayFormat format) const {
  if (format == TOverlayFormat::BGRA) return true;
  SDL_RendererInfo info;
  if (!ren_ || SDL_GetRendererInfo(ren_, &info) != 0) return false;
  for (uint32_t i = 0; i < info.num_texture_formats; ++i)
    if (info.texture_formats[i] == SDLOverlayFormat(format)) return true;
  return false;
}

// A frame with no size or no first plane hides the overlay. The texture is rebuilt only when the
// format or the size changes; otherwise it is refilled in place.
bool TSDLDisplay::SetVideoOverlay(const TOverlayFrame& frame, const TRect& rect) {
  if (!ren_ || frame.Width <= 0 || frame.Height <= 0 || !frame.Planes[0]) {
    ClearVideoOverlay();
    return false;
  }
  if (!overlayTexture_ || overlayFormat_ != frame.Format || overlayW_ != frame.Width || overlayH_ != frame.Height) {
    if (overlayTexture_) SDL_DestroyTexture(overlayTexture_);
    overlayTexture_ =
        SDL_CreateTexture(ren_, SDLOverlayFormat(frame.Format), SDL_TEXTUREACCESS_STREAMING, frame.Width, frame.Height);
    if (!overlayTexture_) {
      error_ = SDL_GetError();
      overlayShown_ = false;
      return false;
    }
    overlayFormat_ = frame.Format;
    overlayW_ = frame.Width;
    overlayH_ = frame.Height;
  }
  // IYUV sends three planes (Y, U, V), NV12 sends two (Y and interleaved UV), and BGRA sends one
  // packed plane.
  int failed = 0;
  switch (frame.Format) {
    case TOverlayFormat::IYUV:
      failed = SDL_UpdateYUVTexture(overlayTexture_, nullptr, frame.Planes[0], frame.Pitches[0], frame.Planes[1],
                                    frame.Pitches[1], frame.Planes[2], frame.Pitches[2]);
      break;
    case TOverlayFormat::NV12:
      failed = SDL_UpdateNVTexture(overlayTexture_, nullptr, frame.Planes[0], frame.Pitches[0], frame.Planes[1],
                                   frame.Pitches[1]);
      break;
    default:
      failed = SDL_UpdateTexture(overlayTexture_, nullptr, frame.Planes[0], frame.Pitches[0]);
      break;
  }
  if (failed != 0) {
    error_ = SDL_GetError();
    overlayShown_ = false;
    return false;
  }
  overlayRect_ = rect;
  overlayShown_ = true;
  overlayChanged_ = true;
  return true;
}

// Does nothing while hidden or when the rectangle is the same. Otherwise it only marks a change
// and leaves the pixels alone.
void TSDLDisplay::MoveVideoOverlay(const TRect& rect) {
  if (!overlayShown_ || rect == overlayRect_) return;
  overlayRect_ = rect;
  overlayChanged_ = true;
}

void TSDLDisplay::ClearVideoOverlay() {
  if (!overlayShown_) return;
  overlayShown_ = false;
  overlayChanged_ = true;
}

// ClipOverlay gives the visible part in buffer pixels and the matching source part of the frame;
// when it refuses, nothing is drawn.
void TSDLDisplay::DrawOverlay(const TRect& letterBox) {
  TRect visible, source;
  if (!overlayShown_ || !overlayTexture_ ||
      !ClipOverlay(overlayRect_, current_.Width, current_.Height, overlayW_, overlayH_, visible, source))
    return;
  // Buffer pixels to window pixels, as the game frame is scaled.
  auto wx = [&](int64_t x) { return static_cast<int>(letterBox.X + x * letterBox.W / current_.Width); };
  // The 64-bit product keeps x times the width from overflowing. Example: a 640-wide buffer
  // letterboxed to 1280 at X = 0 maps x = 100 to 200.
  auto wy = [&](int64_t y) { return static_cast<int>(letterBox.Y + y * letterBox.H / current_.Height); };
  const SDL_Rect src{source.X, source.Y, source.W, source.H};
  // The size is the difference of the mapped edges, not a scaled width, so rounding leaves no gap
  // against neighbouring pixels.
  const SDL_Rect dst{wx(visible.X), wy(visible.Y), wx(int64_t{visible.X} + visible.W) - wx(visible.X),
                     wy(int64_t{visible.Y} + visible.H) - wy(visible.Y)};
  SDL_RenderCopy(ren_, overlayTexture_, &src, &dst);
}

// Reads the whole output at 4 bytes per pixel, so the pitch is width * 4.
bool TSDLDisplay::ReadRendererPixels(std::vector<uint32_t>& pixels, int& width, int& height) {
  if (!ren_ || SDL_GetRendererOutputSize(ren_, &width, &height) != 0 || width < 1 || height < 1) return false;
  pixels.assign(static_cast<size_t>(width) * height, 0);
  return SDL_RenderReadPixels(ren_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) == 0;
}

// The title is kept so that a window made later by Setup gets it.
void TSDLDisplay::SetCaption(const std::string& utf8) {
  title_ = utf8;
  if (win_) SDL_SetWindowTitle(win_, utf8.c_str());
}

// An icon whose pixel count is not width × height is ignored. A valid one is kept for windows made
// later.
void TSDLDisplay::SetIcon(int width, int height, const std::vector<uint32_t>& pixels) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return;
  iconW_ = width;
  iconH_ = height;
  icon_ = pixels;
  ApplyIcon();
}

// The surface wraps icon_ without copying it; SDL takes what it needs during SDL_SetWindowIcon,
// and the surface is freed right after.
void TSDLDisplay::ApplyIcon() {
  if (!win_ || icon_.empty()) return;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(icon_.data(), iconW_, iconH_, 32, iconW_ * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  SDL_SetWindowIcon(win_, surface);
  SDL_FreeSurface(surface);
}

void TSDLDisplay::Show() {
  if (win_) {
    SDL_ShowWindow(win_);
    SDL_RaiseWindow(win_);
  }
}

void TSDLDisplay::Minimize() {
  if (win_) SDL_MinimizeWindow(win_);
}

void TSDLDisplay::RestoreWindow() {
  if (!win_) return;
  SDL_RestoreWindow(win_);
  // Raising also asks the window manager to activate the window, which
  // brings it back when SDL did not see it go.
  SDL_RaiseWindow(win_);
}

// The choice is remembered so that Setup applies it to a window made later.
void TSDLDisplay::SetTaskbarButtonShown(bool shown) {
  taskbarButton_ = shown;
  if (win_) SetX11TaskbarButtonShown(win_, shown);
}

bool TSDLDisplay::IsActive() const { return win_ && (SDL_GetWindowFlags(win_) & SDL_WINDOW_INPUT_FOCUS) != 0; }

// SDL sets the flag as it queues the window's event, whoever takes it.
bool TSDLDisplay::IsMinimized() const { return win_ && (SDL_GetWindowFlags(win_) & SDL_WINDOW_MINIMIZED) != 0; }

// The choice is remembered so that a renderer made later starts with it.
void TSDLDisplay::SetVsync(bool on) {
  vsyncOn_ = on;
  if (ren_) SDL_RenderSetVSync(ren_, on ? 1 : 0);
}

void TSDLDisplay::SetScreenSaverDisabled(bool disabled) {
  if (!videoUp_) return;
  if (disabled)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}

void TSDLDisplay::WindowSize(int& width, int& height) const {
  width = height = 0;
  if (win_) SDL_GetWindowSize(win_, &width, &height);
}

// Kind 0 is a move, 1 is a press, and any other value is a release; the button is always the left
// one.
void TSDLDisplay::PushMouse(int kind, int bufferX, int bufferY) {
  TWindowEvent e;
  e.Kind = kind == 0   ? TWindowEventKind::MouseMove
           : kind == 1 ? TWindowEventKind::MouseDown
                       : TWindowEventKind::MouseUp;
  e.Button = 1;
  e.X = bufferX;
  e.Y = bufferY;
  PushEvent(e);
}

void TSDLDisplay::ShowCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

// Maps buffer pixels to window coordinates through the letterbox, the same way PushEvent does, and
// does nothing when either size is empty.
void TSDLDisplay::WarpMouse(int bufferX, int bufferY) {
  if (!win_) return;
  int ww = 0, wh = 0;
  WindowSize(ww, wh);
  const TRect r = LetterBox(current_.Width, current_.Height, ww, wh);
  if (r.W <= 0 || r.H <= 0 || current_.Width <= 0 || current_.Height <= 0) return;
  SDL_WarpMouseInWindow(win_, r.X + static_cast<int>(static_cast<int64_t>(bufferX) * r.W / current_.Width),
                        r.Y + static_cast<int>(static_cast<int64_t>(bufferY) * r.H / current_.Height));
}

// When the letterbox or buffer is empty, the coordinates pass through unscaled. Zeroing the event
// leaves every field not set below at 0.
void TSDLDisplay::PushEvent(const TWindowEvent& event) {
  if (!win_) return;
  int ww = 0, wh = 0;
  WindowSize(ww, wh);
  TRect r = LetterBox(current_.Width, current_.Height, ww, wh);
  int wx = event.X, wy = event.Y;
  if (r.W > 0 && r.H > 0 && current_.Width > 0 && current_.Height > 0) {
    wx = r.X + static_cast<int>(static_cast<int64_t>(event.X) * r.W / current_.Width);
    wy = r.Y + static_cast<int>(static_cast<int64_t>(event.Y) * r.H / current_.Height);
  }
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  const Uint32 window = SDL_GetWindowID(win_);
  switch (event.Kind) {
    case TWindowEventKind::MouseMove:
      e.type = SDL_MOUSEMOTION;
      e.motion.windowID = window;
      e.motion.x = wx;
      e.motion.y = wy;
      break;
    case TWindowEventKind::MouseDown:
    case TWindowEventKind::MouseUp: {
      const bool down = event.Kind == TWindowEventKind::MouseDown;
      e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.windowID = window;
      // Button 2 becomes right, 3 becomes middle, and anything else becomes left, the reverse of
      // Translate's numbering.
      e.button.button = event.Button == 2 ? SDL_BUTTON_RIGHT : event.Button == 3 ? SDL_BUTTON_MIDDLE : SDL_BUTTON_LEFT;
      e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = wx;
      e.button.y = wy;
      break;
    }
    case TWindowEventKind::KeyDown:
    case TWindowEventKind::KeyUp: {
      const int key = VirtualKeyToSDLKey(event.Key);
      // A key with no SDL equivalent is dropped and no event is pushed.
      if (key == 0) return;
      const bool down = event.Kind == TWindowEventKind::KeyDown;
      e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.windowID = window;
      e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.sym = key;
      e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
      break;
    }
    case TWindowEventKind::MouseWheel:
      e.type = SDL_MOUSEWHEEL;
      e.wheel.windowID = window;
      // Only the vertical amount is carried, and it comes in the event's Y.
      e.wheel.y = event.Y;
      e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
      break;
    default:
      return;
  }
  SDL_PushEvent(&e);
}

// Pumps whenever a pump is due, the gate is not bound, SDL already holds events, or the gate
// reports activity; each of these also marks activity. Otherwise it pumps only when enough time
// has passed since the last pump: kPumpAtLeastEveryMs within kActiveSpellMs of activity, and
// kQuietPumpEveryMs after that.
bool TSDLDisplay::PumpWanted() {
  const uint64_t now = SDL_GetTicks64();
  if (pumpDue_ || !gate_.Bound() || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || !gate_.Quiet()) {
    lastActivity_ = now;
    return true;
  }
  // The pump also serves what no socket shows (a focus change SDL holds
  // back, the screen saver's nudge, a signal's quit): it runs now and then
  // whatever the gate says, often while the window is busy, rarely once it
  // has long been still.
  const uint64_t every = now - lastActivity_ < kActiveSpellMs ? kPumpAtLeastEveryMs : kQuietPumpEveryMs;
  return now - lastPump_ >= every;
}

// The raw hook sees each event first and can consume it. Events that Translate turns down are
// dropped. The pump is counted done, and the gate told, only once the queue is empty.
bool TSDLDisplay::PollEvent(TWindowEvent& event) {
  if (!videoUp_ || !PumpWanted()) return false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (rawHook_ && rawHook_(e)) continue;
    if (Translate(e, event)) {
      // The caller drains the queue: the next call goes on pumping.
      pumpDue_ = true;
      return true;
    }
  }
  pumpDue_ = false;
  lastPump_ = SDL_GetTicks64();
  gate_.Pumped();
  return false;
}

// Skips PumpWanted and blocks up to timeoutMs, then drains queued events until one translates.
// Events the hook takes or Translate turns down along the way are lost.
bool TSDLDisplay::WaitEvent(TWindowEvent& event, int timeoutMs) {
  if (!videoUp_) return false;
  SDL_Event e;
  if (!SDL_WaitEventTimeout(&e, timeoutMs)) return false;
  do {
    if (rawHook_ && rawHook_(e)) continue;
    if (Translate(e, event)) return true;
  } while (SDL_PollEvent(&e));
  return false;
}

// Returns false for events the game does not take. out is reset first, so fields a case leaves
// unset read as defaults.
bool TSDLDisplay::Translate(const SDL_Event& e, TWindowEvent& out) {
  out = TWindowEvent{};
  switch (e.type) {
    case SDL_QUIT:
      // Only SDL's handlers of SIGTERM and SIGINT send it: closing the last
      // window does not, by the constructor's hint.
      out.Kind = TWindowEventKind::Quit;
      // Noting the request keeps it visible after the event itself has been taken.
      quitRequested_ = true;
      return true;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          out.Kind = TWindowEventKind::Close;
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          out.Kind = TWindowEventKind::FocusGained;
          return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          out.Kind = TWindowEventKind::FocusLost;
          return true;
        case SDL_WINDOWEVENT_EXPOSED:
          out.Kind = TWindowEventKind::Exposed;
          return true;
        case SDL_WINDOWEVENT_MINIMIZED:
          out.Kind = TWindowEventKind::Minimized;
          return true;
        case SDL_WINDOWEVENT_RESTORED:
          out.Kind = TWindowEventKind::Restored;
          return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          out.Kind = TWindowEventKind::Resized;
          out.Width = e.window.data1;
          out.Height = e.window.data2;
          return true;
        default:
          return false;
      }
    case SDL_RENDER_DEVICE_RESET:
      // A reset device took the overlay's picture too (a change of targets
      // leaves streaming textures alone): it shows again with the movie's
      // next picture.
      if (overlayTexture_) SDL_DestroyTexture(overlayTexture_);
      overlayTexture_ = nullptr;
      overlayShown_ = false;
      [[fallthrough]];
    case SDL_RENDER_TARGETS_RESET:
      // Texture contents are gone: rebuild, and send the whole frame next.
      Restore();
      out.Kind = TWindowEventKind::DeviceLost;
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.Kind = e.type == SDL_KEYDOWN ? TWindowEventKind::KeyDown : TWindowEventKind::KeyUp;
      out.Key = SDLKeyToVirtualKey(e.key.keysym.sym);
      out.Repeat = e.key.repeat != 0;
      // Keys that SDLKeyToVirtualKey maps to 0 are dropped.
      return out.Key != 0;
    case SDL_MOUSEMOTION:
      out.Kind = TWindowEventKind::MouseMove;
      WindowToBuffer(e.motion.x, e.motion.y, out.X, out.Y);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      out.Kind = e.type == SDL_MOUSEBUTTONDOWN ? TWindowEventKind::MouseDown : TWindowEventKind::MouseUp;
      out.Button = e.button.button == SDL_BUTTON_LEFT     ? 1
                   : e.button.button == SDL_BUTTON_RIGHT  ? 2
                   : e.button.button == SDL_BUTTON_MIDDLE ? 3
                                                          : 0;
      WindowToBuffer(e.button.x, e.button.y, out.X, out.Y);
      // Buttons other than left, right and middle map to 0 and are dropped.
      return out.Button != 0;
    case SDL_MOUSEWHEEL:
      out.Kind = TWindowEventKind::MouseWheel;
      // A flipped wheel is negated, so a given sign means the same direction whatever the system
      // setting. A step of 0, such as a purely sideways scroll, is dropped.
      out.Y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      return out.Y != 0;
    case SDL_TEXTINPUT:
      out.Kind = TWindowEventKind::TextInput;
      out.Text = e.text.text;
      return true;
    default:
      return false;
  }
}

}  // namespace vnrun
