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
    Error = SDL_GetError();
    return;
  }
  VideoUp = true;
}

TSDLDisplay::~TSDLDisplay() {
  Release();
  if (Ren) SDL_DestroyRenderer(Ren);
  if (Win) SDL_DestroyWindow(Win);
  if (VideoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // SDL's process-wide helpers (its D-Bus connection) go only with SDL_Quit.
  if (VideoUp && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

int TSDLDisplay::DesktopWidth() const {
  SDL_DisplayMode m;
  if (!VideoUp || SDL_GetDesktopDisplayMode(WindowDisplayIndex(Win), &m) != 0) return 0;
  return m.w;
}

int TSDLDisplay::DesktopHeight() const {
  SDL_DisplayMode m;
  if (!VideoUp || SDL_GetDesktopDisplayMode(WindowDisplayIndex(Win), &m) != 0) return 0;
  return m.h;
}

int TSDLDisplay::DesktopBitCount() const {
  SDL_DisplayMode m;
  if (!VideoUp || SDL_GetDesktopDisplayMode(WindowDisplayIndex(Win), &m) != 0) return 32;
  return BitsOf(m.format);
}

std::vector<TDisplayMode> TSDLDisplay::DisplayModes() const {
  std::vector<TDisplayMode> out;
  if (!VideoUp) return out;
  int display = WindowDisplayIndex(Win);
  int n = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(display, i, &m) == 0) out.push_back({m.w, m.h, BitsOf(m.format), m.refresh_rate});
  }
  return out;
}

bool TSDLDisplay::Setup(const TDisplaySetup& setup) {
  Release();
  if (!VideoUp) return false;
  if (setup.Width < 1 || setup.Height < 1) {
    Error = "empty back buffer";
    return false;
  }
  if (!Win) {
    Win = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, setup.Width, setup.Height,
                           SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!Win) {
      Error = SDL_GetError();
      return false;
    }
  }
  if (setup.FullScreen) {
    if (SDL_SetWindowFullscreen(Win, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      Error = SDL_GetError();
      return false;
    }
  } else {
    SDL_SetWindowFullscreen(Win, 0);
    SDL_SetWindowSize(Win, setup.Width, setup.Height);
    SDL_SetWindowPosition(Win, SDL_WINDOWPOS_CENTERED_DISPLAY(WindowDisplayIndex(Win)),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(WindowDisplayIndex(Win)));
  }
  if (!Ren) {
    uint32_t flags = SDL_RENDERER_ACCELERATED | (VsyncOn ? SDL_RENDERER_PRESENTVSYNC : 0);
    Ren = SDL_CreateRenderer(Win, -1, flags);
    if (!Ren) Ren = SDL_CreateRenderer(Win, -1, SDL_RENDERER_SOFTWARE);
    if (!Ren) {
      Error = SDL_GetError();
      return false;
    }
  }
  Current = setup;
  BufferPitch = (setup.Width * setup.Format.BytesPerPixel() + 3) & ~3;
  Buffer.assign(static_cast<size_t>(BufferPitch) * setup.Height, 0);
  return CreateTexture();
}

bool TSDLDisplay::CreateTexture() {
  if (Texture) {
    SDL_DestroyTexture(Texture);
    Texture = nullptr;
  }
  Texture = SDL_CreateTexture(Ren, TextureFormatFor(Current.Format), SDL_TEXTUREACCESS_STREAMING, Current.Width,
                              Current.Height);
  if (!Texture) {
    Error = SDL_GetError();
    return false;
  }
  NeedWhole = true;
  return true;
}

void TSDLDisplay::Release() {
  if (Texture) SDL_DestroyTexture(Texture);
  Texture = nullptr;
  Locked = false;
  Buffer.clear();
}

bool TSDLDisplay::Lock(TSurfaceDesc& desc) {
  if (!Texture || Locked) return false;
  desc.Width = Current.Width;
  desc.Height = Current.Height;
  desc.Pitch = BufferPitch;
  desc.Bits = Buffer.data();
  desc.Format = Current.Format;
  Locked = true;
  return true;
}

bool TSDLDisplay::Restore() {
  if (!Ren || Buffer.empty()) return false;
  return CreateTexture();
}

bool TSDLDisplay::Present(int rowTop, int rowBottom) {
  if (!Ren || Buffer.empty()) return false;
  if (!Texture && !CreateTexture()) return false;
  int top = 0, bottom = Current.Height;
  if (!NeedWhole) {
    top = std::clamp(rowTop, 0, Current.Height);
    bottom = std::clamp(rowBottom, top, Current.Height);
  }
  if (bottom > top) {
    SDL_Rect rows{0, top, Current.Width, bottom - top};
    if (SDL_UpdateTexture(Texture, &rows, Buffer.data() + static_cast<size_t>(top) * BufferPitch, BufferPitch) != 0) {
      Error = SDL_GetError();
      NeedWhole = true;
      return false;
    }
  }
  NeedWhole = false;
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(Ren, &ow, &oh);
  TRect r = LetterBox(Current.Width, Current.Height, ow, oh);
  SDL_Rect dst{r.X, r.Y, r.W, r.H};
  SDL_SetRenderDrawColor(Ren, 0, 0, 0, 255);
  SDL_RenderClear(Ren);
  if (SDL_RenderCopy(Ren, Texture, nullptr, &dst) != 0) {
    Error = SDL_GetError();
    NeedWhole = true;
    return false;
  }
  if (OverlayHook) OverlayHook();
  SDL_RenderPresent(Ren);
  return true;
}

bool TSDLDisplay::ReadRendererPixels(std::vector<uint32_t>& pixels, int& width, int& height) {
  if (!Ren || SDL_GetRendererOutputSize(Ren, &width, &height) != 0 || width < 1 || height < 1) return false;
  pixels.assign(static_cast<size_t>(width) * height, 0);
  return SDL_RenderReadPixels(Ren, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) == 0;
}

void TSDLDisplay::SetCaption(const std::string& utf8) {
  if (Win) SDL_SetWindowTitle(Win, utf8.c_str());
}

void TSDLDisplay::Show() {
  if (Win) {
    SDL_ShowWindow(Win);
    SDL_RaiseWindow(Win);
  }
}

void TSDLDisplay::Minimize() {
  if (Win) SDL_MinimizeWindow(Win);
}

bool TSDLDisplay::IsActive() const { return Win && (SDL_GetWindowFlags(Win) & SDL_WINDOW_INPUT_FOCUS) != 0; }

void TSDLDisplay::SetVsync(bool on) {
  VsyncOn = on;
  if (Ren) SDL_RenderSetVSync(Ren, on ? 1 : 0);
}

void TSDLDisplay::SetScreenSaverDisabled(bool disabled) {
  if (!VideoUp) return;
  if (disabled)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}

void TSDLDisplay::WindowSize(int& width, int& height) const {
  width = height = 0;
  if (Win) SDL_GetWindowSize(Win, &width, &height);
}

void TSDLDisplay::WindowToBuffer(int wx, int wy, int& bx, int& by) const {
  int ww = 0, wh = 0;
  WindowSize(ww, wh);
  TRect r = LetterBox(Current.Width, Current.Height, ww, wh);
  if (r.W <= 0 || r.H <= 0) {
    bx = wx;
    by = wy;
    return;
  }
  bx = static_cast<int>(static_cast<int64_t>(wx - r.X) * Current.Width / r.W);
  by = static_cast<int>(static_cast<int64_t>(wy - r.Y) * Current.Height / r.H);
}

bool TSDLDisplay::PollEvent(TWindowEvent& event) {
  if (!VideoUp) return false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (RawHook && RawHook(e)) continue;
    if (Translate(e, event)) return true;
  }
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
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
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
