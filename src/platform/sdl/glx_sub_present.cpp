#include "platform/sdl/glx_sub_present.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace vnrun {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// GLX is reached through SDL's GL library, which SDL loaded for the renderer:
// the program links no GL library of its own.
using TQueryExtensionsString = const char* (*)(Display*, int);
using TGetCurrentDrawable = XID (*)();
using TCopySubBuffer = void (*)(Display*, XID, int, int, int, int);

// The names are separated by spaces, and one name may begin another.
bool HasExtension(const char* list, const char* name) {
  const size_t n = std::strlen(name);
  for (const char* p = list; p && *p;) {
    const char* end = std::strchr(p, ' ');
    const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (len == n && std::memcmp(p, name, n) == 0) return true;
    p = end ? end + 1 : nullptr;
  }
  return false;
}

}  // namespace

struct TGLXSubPresent::TImpl {
  SDL_Renderer* Renderer = nullptr;
  Display* XDisplay = nullptr;
  Window XWindow = 0;
  TGetCurrentDrawable CurrentDrawable = nullptr;
  TCopySubBuffer CopySubBuffer = nullptr;
};

std::unique_ptr<TGLXSubPresent> TGLXSubPresent::For(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strcmp(info.name, "opengl") != 0)
    return nullptr;
  SDL_Window* window = SDL_RenderGetWindow(renderer);
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!window || !SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return nullptr;
  // The renderer's context is made current on its window when it is made,
  // and nothing else here draws with GL.
  if (SDL_GL_GetCurrentWindow() != window) return nullptr;
  auto query = reinterpret_cast<TQueryExtensionsString>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
  auto current = reinterpret_cast<TGetCurrentDrawable>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
  auto copy = reinterpret_cast<TCopySubBuffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
  if (!query || !current || !copy) return nullptr;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(wm.info.x11.display, wm.info.x11.window, &attributes) || !attributes.screen) return nullptr;
  // A GL library hands out an entry for every name it might know; only the
  // extension list says whether this screen's GLX does the copy. A context
  // made with EGL has no GLX drawable.
  if (!HasExtension(query(wm.info.x11.display, XScreenNumberOfScreen(attributes.screen)), "GLX_MESA_copy_sub_buffer") ||
      current() != wm.info.x11.window)
    return nullptr;
  auto impl = std::make_unique<TImpl>();
  impl->Renderer = renderer;
  impl->XDisplay = wm.info.x11.display;
  impl->XWindow = wm.info.x11.window;
  impl->CurrentDrawable = current;
  impl->CopySubBuffer = copy;
  return std::unique_ptr<TGLXSubPresent>(new TGLXSubPresent(std::move(impl)));
}

bool TGLXSubPresent::Copy(const SDL_Rect* rects, int count) {
  TImpl& d = *impl_;
  if (d.CurrentDrawable() != d.XWindow || SDL_RenderFlush(d.Renderer) != 0) return false;
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(d.Renderer, &w, &h) != 0) return false;
  for (int i = 0; i < count; ++i) {
    const int x0 = std::clamp(rects[i].x, 0, w), y0 = std::clamp(rects[i].y, 0, h);
    const int x1 = std::clamp(rects[i].x + rects[i].w, x0, w), y1 = std::clamp(rects[i].y + rects[i].h, y0, h);
    // GL counts rows from the bottom.
    if (x1 > x0 && y1 > y0) d.CopySubBuffer(d.XDisplay, d.XWindow, x0, h - y1, x1 - x0, y1 - y0);
  }
  // A copy without shared memory is an image request left in Xlib's queue.
  XFlush(d.XDisplay);
  return true;
}

#else

struct TGLXSubPresent::TImpl {};

std::unique_ptr<TGLXSubPresent> TGLXSubPresent::For(SDL_Renderer*) { return nullptr; }

bool TGLXSubPresent::Copy(const SDL_Rect*, int) { return false; }

#endif

TGLXSubPresent::TGLXSubPresent(std::unique_ptr<TImpl> impl) : impl_(std::move(impl)) {}

TGLXSubPresent::~TGLXSubPresent() = default;

}  // namespace vnrun
