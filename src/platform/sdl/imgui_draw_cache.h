// What the dialogs drew last, kept in a texture of the window's size. Under a
// software renderer drawing the whole ImGui window is most of a dialog's
// cost, yet while the player does nothing the draw lists come out the same
// pass after pass: such a pass presents nothing, and a pass where only an
// image's pixels changed redraws just that image's rectangle.
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace vnrun::imgui {

// Draws everything the window shows, limited to `within` (nullptr: all of it).
using TCompose = std::function<void(const SDL_Rect* within)>;

class TDrawCache {
 public:
  explicit TDrawCache(SDL_Renderer* renderer);
  ~TDrawCache();
  TDrawCache(const TDrawCache&) = delete;
  TDrawCache& operator=(const TDrawCache&) = delete;

  // The window's picture may be gone (exposed, resized, targets reset).
  void Forget() { whole_ = true; }
  // Shows this pass: `fresh` are the rectangles whose image pixels changed,
  // `all` says pixels changed somewhere unknown.
  void Show(ImDrawData* data, const std::vector<TRect>& fresh, bool all, const TCompose& compose);

 private:
  bool Target(int w, int h);

  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  int w_ = 0, h_ = 0;
  bool whole_ = true;
  bool kept_ = false;      // the window keeps its pixels between presents
  bool noTarget_ = false;  // the renderer draws into no texture: every change draws whole
  std::string last_;       // the last pass's draw lists, byte for byte
  std::string now_;
  std::vector<SDL_Rect> sent_;  // the rectangles drawn again this pass
};

// The backend's drawing, with every clip rectangle cut to `within`.
void RenderDrawDataWithin(ImDrawData* data, const SDL_Rect* within);

}  // namespace vnrun::imgui
