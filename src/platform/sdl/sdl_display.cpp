#include "platform/sdl/sdl_display.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace vnrun {

namespace {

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

int BitsOf(uint32_t sdlFormat) {
  // Windows counts x8r8g8b8 as a 32-bit mode; SDL calls it 24 bits.
  if (SDL_BYTESPERPIXEL(sdlFormat) == 4) return 32;
  if (sdlFormat == SDL_PIXELFORMAT_RGB555 || sdlFormat == SDL_PIXELFORMAT_BGR555) return 15;
  return static_cast<int>(SDL_BITSPERPIXEL(sdlFormat));
}

int WindowDisplayIndex(SDL_Window* w) {
  int i = w ? SDL_GetWindowDisplayIndex(w) : 0;
  return i < 0 ? 0 : i;
}

}  // namespace

std::unique_ptr<TPlatformDisplay> CreateSDLDisplay() { return std::make_unique<TSDLDisplay>(); }

TSDLDisplay::TSDLDisplay() {
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Error_ = SDL_GetError();
    return;
  }
  VideoUp_ = true;
}

TSDLDisplay::~TSDLDisplay() {
  Release();
  if (OverlayTexture_) SDL_DestroyTexture(OverlayTexture_);
  if (Ren_) SDL_DestroyRenderer(Ren_);
  if (Win_) SDL_DestroyWindow(Win_);
  if (VideoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // SDL's process-wide helpers (its D-Bus connection) go only with SDL_Quit.
  if (VideoUp_ && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

int TSDLDisplay::DesktopWidth() const {
  SDL_DisplayMode m;
  if (!VideoUp_ || SDL_GetDesktopDisplayMode(WindowDisplayIndex(Win_), &m) != 0) return 0;
  return m.w;
}

int TSDLDisplay::DesktopHeight() const {
  SDL_DisplayMode m;
  if (!VideoUp_ || SDL_GetDesktopDisplayMode(WindowDisplayIndex(Win_), &m) != 0) return 0;
  return m.h;
}

int TSDLDisplay::DesktopBitCount() const {
  SDL_DisplayMode m;
  if (!VideoUp_ || SDL_GetDesktopDisplayMode(WindowDisplayIndex(Win_), &m) != 0) return 32;
  return BitsOf(m.format);
}

std::vector<TDisplayMode> TSDLDisplay::DisplayModes() const {
  std::vector<TDisplayMode> out;
  if (!VideoUp_) return out;
  int display = WindowDisplayIndex(Win_);
  int n = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(display, i, &m) == 0) out.push_back({m.w, m.h, BitsOf(m.format), m.refresh_rate});
  }
  return out;
}

bool TSDLDisplay::Setup(const TDisplaySetup& setup) {
  Release();
  if (!VideoUp_) return false;
  if (setup.Width < 1 || setup.Height < 1) {
    Error_ = "empty back buffer";
    return false;
  }
  if (!Win_) {
    Win_ = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, setup.Width, setup.Height,
                            SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!Win_) {
      Error_ = SDL_GetError();
      return false;
    }
    SDL_SetWindowTitle(Win_, Title_.c_str());
    ApplyIcon();
  }
  if (setup.FullScreen) {
    if (SDL_SetWindowFullscreen(Win_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      Error_ = SDL_GetError();
      return false;
    }
  } else {
    SDL_SetWindowFullscreen(Win_, 0);
    SDL_SetWindowSize(Win_, setup.Width, setup.Height);
    SDL_SetWindowPosition(Win_, SDL_WINDOWPOS_CENTERED_DISPLAY(WindowDisplayIndex(Win_)),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(WindowDisplayIndex(Win_)));
  }
  if (!Ren_) {
    uint32_t flags = SDL_RENDERER_ACCELERATED | (VsyncOn_ ? SDL_RENDERER_PRESENTVSYNC : 0);
    Ren_ = SDL_CreateRenderer(Win_, -1, flags);
    if (!Ren_) Ren_ = SDL_CreateRenderer(Win_, -1, SDL_RENDERER_SOFTWARE);
    if (!Ren_) {
      Error_ = SDL_GetError();
      return false;
    }
  }
  Current_ = setup;
  BufferPitch_ = (setup.Width * setup.Format.BytesPerPixel() + 3) & ~3;
  Buffer_.assign(static_cast<size_t>(BufferPitch_) * setup.Height, 0);
  return CreateTexture();
}

bool TSDLDisplay::CreateTexture() {
  if (Texture_) {
    SDL_DestroyTexture(Texture_);
    Texture_ = nullptr;
  }
  Texture_ = SDL_CreateTexture(Ren_, TextureFormatFor(Current_.Format), SDL_TEXTUREACCESS_STREAMING, Current_.Width,
                               Current_.Height);
  if (!Texture_) {
    Error_ = SDL_GetError();
    return false;
  }
  NeedWhole_ = true;
  return true;
}

void TSDLDisplay::Release() {
  if (Texture_) SDL_DestroyTexture(Texture_);
  Texture_ = nullptr;
  Locked_ = false;
  Buffer_.clear();
}

bool TSDLDisplay::Lock(TSurfaceDesc& desc) {
  if (!Texture_ || Locked_) return false;
  desc.Width = Current_.Width;
  desc.Height = Current_.Height;
  desc.Pitch = BufferPitch_;
  desc.Bits = Buffer_.data();
  desc.Format = Current_.Format;
  Locked_ = true;
  return true;
}

bool TSDLDisplay::Restore() {
  if (!Ren_ || Buffer_.empty()) return false;
  return CreateTexture();
}

bool TSDLDisplay::Present(int rowTop, int rowBottom) {
  if (!Ren_ || Buffer_.empty()) return false;
  if (!Texture_ && !CreateTexture()) return false;
  int top = 0, bottom = Current_.Height;
  if (!NeedWhole_) {
    top = std::clamp(rowTop, 0, Current_.Height);
    bottom = std::clamp(rowBottom, top, Current_.Height);
  }
  if (bottom > top) {
    SDL_Rect rows{0, top, Current_.Width, bottom - top};
    if (SDL_UpdateTexture(Texture_, &rows, Buffer_.data() + static_cast<size_t>(top) * BufferPitch_, BufferPitch_) !=
        0) {
      Error_ = SDL_GetError();
      NeedWhole_ = true;
      return false;
    }
  }
  NeedWhole_ = false;
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(Ren_, &ow, &oh);
  TRect r = LetterBox(Current_.Width, Current_.Height, ow, oh);
  SDL_Rect dst{r.X, r.Y, r.W, r.H};
  SDL_SetRenderDrawColor(Ren_, 0, 0, 0, 255);
  SDL_RenderClear(Ren_);
  if (SDL_RenderCopy(Ren_, Texture_, nullptr, &dst) != 0) {
    Error_ = SDL_GetError();
    NeedWhole_ = true;
    return false;
  }
  DrawOverlay(r);
  OverlayChanged_ = false;
  if (OverlayHook_) OverlayHook_();
  SDL_RenderPresent(Ren_);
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

bool TSDLDisplay::TakesOverlayFormat(TOverlayFormat format) const {
  if (format == TOverlayFormat::BGRA) return true;
  SDL_RendererInfo info;
  if (!Ren_ || SDL_GetRendererInfo(Ren_, &info) != 0) return false;
  for (uint32_t i = 0; i < info.num_texture_formats; ++i)
    if (info.texture_formats[i] == SDLOverlayFormat(format)) return true;
  return false;
}

bool TSDLDisplay::SetVideoOverlay(const TOverlayFrame& frame, const TRect& rect) {
  if (!Ren_ || frame.Width <= 0 || frame.Height <= 0 || !frame.Planes[0]) {
    ClearVideoOverlay();
    return false;
  }
  if (!OverlayTexture_ || OverlayFormat_ != frame.Format || OverlayW_ != frame.Width || OverlayH_ != frame.Height) {
    if (OverlayTexture_) SDL_DestroyTexture(OverlayTexture_);
    OverlayTexture_ =
        SDL_CreateTexture(Ren_, SDLOverlayFormat(frame.Format), SDL_TEXTUREACCESS_STREAMING, frame.Width, frame.Height);
    if (!OverlayTexture_) {
      Error_ = SDL_GetError();
      OverlayShown_ = false;
      return false;
    }
    OverlayFormat_ = frame.Format;
    OverlayW_ = frame.Width;
    OverlayH_ = frame.Height;
  }
  int failed = 0;
  switch (frame.Format) {
    case TOverlayFormat::IYUV:
      failed = SDL_UpdateYUVTexture(OverlayTexture_, nullptr, frame.Planes[0], frame.Pitches[0], frame.Planes[1],
                                    frame.Pitches[1], frame.Planes[2], frame.Pitches[2]);
      break;
    case TOverlayFormat::NV12:
      failed = SDL_UpdateNVTexture(OverlayTexture_, nullptr, frame.Planes[0], frame.Pitches[0], frame.Planes[1],
                                   frame.Pitches[1]);
      break;
    default:
      failed = SDL_UpdateTexture(OverlayTexture_, nullptr, frame.Planes[0], frame.Pitches[0]);
      break;
  }
  if (failed != 0) {
    Error_ = SDL_GetError();
    OverlayShown_ = false;
    return false;
  }
  OverlayRect_ = rect;
  OverlayShown_ = true;
  OverlayChanged_ = true;
  return true;
}

void TSDLDisplay::MoveVideoOverlay(const TRect& rect) {
  if (!OverlayShown_ || rect == OverlayRect_) return;
  OverlayRect_ = rect;
  OverlayChanged_ = true;
}

void TSDLDisplay::ClearVideoOverlay() {
  if (!OverlayShown_) return;
  OverlayShown_ = false;
  OverlayChanged_ = true;
}

void TSDLDisplay::DrawOverlay(const TRect& letterBox) {
  TRect visible, source;
  if (!OverlayShown_ || !OverlayTexture_ ||
      !ClipOverlay(OverlayRect_, Current_.Width, Current_.Height, OverlayW_, OverlayH_, visible, source))
    return;
  // Buffer pixels to window pixels, as the game frame is scaled.
  auto wx = [&](int64_t x) { return static_cast<int>(letterBox.X + x * letterBox.W / Current_.Width); };
  auto wy = [&](int64_t y) { return static_cast<int>(letterBox.Y + y * letterBox.H / Current_.Height); };
  const SDL_Rect src{source.X, source.Y, source.W, source.H};
  const SDL_Rect dst{wx(visible.X), wy(visible.Y), wx(int64_t{visible.X} + visible.W) - wx(visible.X),
                     wy(int64_t{visible.Y} + visible.H) - wy(visible.Y)};
  SDL_RenderCopy(Ren_, OverlayTexture_, &src, &dst);
}

bool TSDLDisplay::ReadRendererPixels(std::vector<uint32_t>& pixels, int& width, int& height) {
  if (!Ren_ || SDL_GetRendererOutputSize(Ren_, &width, &height) != 0 || width < 1 || height < 1) return false;
  pixels.assign(static_cast<size_t>(width) * height, 0);
  return SDL_RenderReadPixels(Ren_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) == 0;
}

void TSDLDisplay::SetCaption(const std::string& utf8) {
  Title_ = utf8;
  if (Win_) SDL_SetWindowTitle(Win_, utf8.c_str());
}

void TSDLDisplay::SetIcon(int width, int height, const std::vector<uint32_t>& pixels) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return;
  IconW_ = width;
  IconH_ = height;
  Icon_ = pixels;
  ApplyIcon();
}

void TSDLDisplay::ApplyIcon() {
  if (!Win_ || Icon_.empty()) return;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(Icon_.data(), IconW_, IconH_, 32, IconW_ * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  SDL_SetWindowIcon(Win_, surface);
  SDL_FreeSurface(surface);
}

void TSDLDisplay::Show() {
  if (Win_) {
    SDL_ShowWindow(Win_);
    SDL_RaiseWindow(Win_);
  }
}

void TSDLDisplay::Minimize() {
  if (Win_) SDL_MinimizeWindow(Win_);
}

bool TSDLDisplay::IsActive() const { return Win_ && (SDL_GetWindowFlags(Win_) & SDL_WINDOW_INPUT_FOCUS) != 0; }

void TSDLDisplay::SetVsync(bool on) {
  VsyncOn_ = on;
  if (Ren_) SDL_RenderSetVSync(Ren_, on ? 1 : 0);
}

void TSDLDisplay::SetScreenSaverDisabled(bool disabled) {
  if (!VideoUp_) return;
  if (disabled)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}

void TSDLDisplay::WindowSize(int& width, int& height) const {
  width = height = 0;
  if (Win_) SDL_GetWindowSize(Win_, &width, &height);
}

void TSDLDisplay::WindowToBuffer(int wx, int wy, int& bx, int& by) const {
  int ww = 0, wh = 0;
  WindowSize(ww, wh);
  TRect r = LetterBox(Current_.Width, Current_.Height, ww, wh);
  if (r.W <= 0 || r.H <= 0) {
    bx = wx;
    by = wy;
    return;
  }
  bx = static_cast<int>(static_cast<int64_t>(wx - r.X) * Current_.Width / r.W);
  by = static_cast<int>(static_cast<int64_t>(wy - r.Y) * Current_.Height / r.H);
}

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

void TSDLDisplay::PushEvent(const TWindowEvent& event) {
  if (!Win_) return;
  int ww = 0, wh = 0;
  WindowSize(ww, wh);
  TRect r = LetterBox(Current_.Width, Current_.Height, ww, wh);
  int wx = event.X, wy = event.Y;
  if (r.W > 0 && r.H > 0 && Current_.Width > 0 && Current_.Height > 0) {
    wx = r.X + static_cast<int>(static_cast<int64_t>(event.X) * r.W / Current_.Width);
    wy = r.Y + static_cast<int>(static_cast<int64_t>(event.Y) * r.H / Current_.Height);
  }
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  const Uint32 window = SDL_GetWindowID(Win_);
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
      e.wheel.y = event.Y;
      e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
      break;
    default:
      return;
  }
  SDL_PushEvent(&e);
}

bool TSDLDisplay::PollEvent(TWindowEvent& event) {
  if (!VideoUp_) return false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (RawHook_ && RawHook_(e)) continue;
    if (Translate(e, event)) return true;
  }
  return false;
}

bool TSDLDisplay::WaitEvent(TWindowEvent& event, int timeoutMs) {
  if (!VideoUp_) return false;
  SDL_Event e;
  if (!SDL_WaitEventTimeout(&e, timeoutMs)) return false;
  do {
    if (RawHook_ && RawHook_(e)) continue;
    if (Translate(e, event)) return true;
  } while (SDL_PollEvent(&e));
  return false;
}

bool TSDLDisplay::Translate(const SDL_Event& e, TWindowEvent& out) {
  out = TWindowEvent{};
  switch (e.type) {
    case SDL_QUIT:
      out.Kind = TWindowEventKind::Close;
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
      if (OverlayTexture_) SDL_DestroyTexture(OverlayTexture_);
      OverlayTexture_ = nullptr;
      OverlayShown_ = false;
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
      return out.Button != 0;
    case SDL_MOUSEWHEEL:
      out.Kind = TWindowEventKind::MouseWheel;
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
