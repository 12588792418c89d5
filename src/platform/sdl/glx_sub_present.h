// Shows chosen rectangles of a GL window's back buffer, where GLX can copy a
// part of it to the window (GLX_MESA_copy_sub_buffer). A swap sends the whole
// window and leaves the back buffer undefined; a copy sends only what
// changed and leaves the back buffer as it was, so that the next pass can
// draw just its own changes into it again. Under a software GL (Mesa's
// llvmpipe, what a virtual X server has) a whole present of a game window
// costs milliseconds of CPU, a copy of a line of text next to nothing.
#pragma once

#include <memory>

struct SDL_Renderer;
struct SDL_Rect;

namespace vnrun {

class TGLXSubPresent {
 public:
  // Null unless the renderer draws with GL through GLX into an X window, and
  // the GLX there copies parts of back buffers.
  static std::unique_ptr<TGLXSubPresent> For(SDL_Renderer* renderer);
  ~TGLXSubPresent();
  TGLXSubPresent(const TGLXSubPresent&) = delete;
  TGLXSubPresent& operator=(const TGLXSubPresent&) = delete;

  // Sends what the renderer has drawn so far and copies the rectangles
  // (output pixels, rows counted from the top) to the window. False when it
  // could not: the renderer's context no longer draws into the window.
  bool Copy(const SDL_Rect* rects, int count);

 private:
  struct TImpl;
  explicit TGLXSubPresent(std::unique_ptr<TImpl> impl);
  std::unique_ptr<TImpl> impl_;
};

}  // namespace vnrun
