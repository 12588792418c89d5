// What the dialogs drew last stays where the window keeps it: in the window's
// own pixels (the software renderer), in a GL back buffer that is never
// swapped but copied to the window in parts (GLX_MESA_copy_sub_buffer), or
// else in a texture of the window's size. Under a software renderer drawing
// and presenting the whole window is most of a dialog's cost, yet from pass
// to pass the draw lists mostly come out the same, or differ in one small
// place (a label's text, a hovered button): a pass presents nothing when
// nothing changed, and otherwise draws again only the rectangles that the
// changed triangles and the changed images cover.
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/sdl/glx_sub_present.h"

namespace vnrun::imgui {

// Draws everything the window shows, limited to `within` (nullptr: all of it).
using TCompose = std::function<void(const SDL_Rect* within)>;

class TDrawCache {
 public:
  // viaTexture: keep the picture in the texture even where the renderer
  // keeps the window's pixels (as a GL window does not), to test that path.
  explicit TDrawCache(SDL_Renderer* renderer, bool viaTexture = false);
  ~TDrawCache();
  TDrawCache(const TDrawCache&) = delete;
  TDrawCache& operator=(const TDrawCache&) = delete;

  // The window's picture may be gone (exposed, resized, targets reset, or
  // presented by someone else: a swap leaves the back buffer undefined).
  void Forget() { whole_ = true; }
  // Whether a pass sends the window only the rectangles it drew again.
  bool PresentsParts() const { return kept_ || copier_ != nullptr; }
  // Shows this pass: `fresh` are the rectangles whose image pixels changed,
  // `all` says pixels changed somewhere unknown. Answers whether the draw
  // lists differed from the last pass's.
  bool Show(ImDrawData* data, const std::vector<TRect>& fresh, bool all, const TCompose& compose);
  // Shows the images whose pixels changed since the last pass (`fresh`,
  // `all` as for Show) from that pass's lists, which must still be what
  // compose draws: nothing else can have moved, so there is nothing to
  // compare.
  void ShowImages(const std::vector<TRect>& fresh, bool all, const TCompose& compose);

  // One triangle as the backend draws it: equal triangles in equal order
  // draw equal pixels as long as no texture changed.
  struct TTriangle {
    ImTextureID Texture;
    ImVec4 Clip;
    ImDrawVert V[3];
  };
  // This pass's triangles, with where and how they were placed; opaque: the
  // lists hold what cannot be compared (a callback).
  struct TLists {
    std::vector<TTriangle> Triangles;
    ImVec2 Pos, Size, Scale;
    bool Opaque = false;
  };

 private:
  bool Target(int w, int h);
  // The rectangles, in output pixels, that the draw lists changed; false when
  // the whole window must be drawn.
  bool Damage(std::vector<SDL_Rect>& out, int w, int h) const;
  // Draws the rectangles, and those of `fresh`, or the whole window, and
  // shows what it drew.
  void Draw(std::vector<SDL_Rect>& rects, const std::vector<TRect>& fresh, bool whole, int w, int h,
            const TCompose& compose);
  // Shows what was drawn: the whole window, or only the rectangles.
  void Present(const std::vector<SDL_Rect>& rects, bool whole, int w, int h);

  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  int w_ = 0, h_ = 0;
  bool whole_ = true;
  bool kept_ = false;      // the window keeps its pixels between passes
  bool noTarget_ = false;  // the renderer draws into no texture: every change draws whole
  // The GL back buffer keeps the picture, and copies of rectangles show it.
  std::unique_ptr<TGLXSubPresent> copier_;
  TLists last_, now_;
};

// The backend's drawing, with every clip rectangle cut to `within`.
void RenderDrawDataWithin(ImDrawData* data, const SDL_Rect* within);

}  // namespace vnrun::imgui
