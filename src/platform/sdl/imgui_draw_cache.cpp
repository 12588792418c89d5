#include "platform/sdl/imgui_draw_cache.h"

#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vnrun::imgui {

namespace {

using TTriangle = TDrawCache::TTriangle;
using TLists = TDrawCache::TLists;

// More rectangles than this are drawn as their union: each one draws every
// command that reaches it once more.
constexpr size_t kMostRects = 16;
// Rectangles this close are drawn as one.
constexpr int kNear = 8;

bool Same(const TTriangle& a, const TTriangle& b) {
  return std::memcmp(&a, &b, offsetof(TTriangle, V) + sizeof a.V) == 0;
}

bool SameVec(const ImVec2& a, const ImVec2& b) { return a.x == b.x && a.y == b.y; }

// Every triangle the backend will draw, in its order, with its texture and
// clip rectangle; an index out of its buffer makes the lists opaque.
void Collect(ImDrawData* data, TLists& out) {
  out.Triangles.clear();
  out.Opaque = false;
  out.Pos = out.Size = out.Scale = ImVec2(0, 0);
  if (!data) return;
  out.Pos = data->DisplayPos;
  out.Size = data->DisplaySize;
  out.Scale = data->FramebufferScale;
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    const unsigned idxCount = static_cast<unsigned>(list->IdxBuffer.Size);
    const unsigned vtxCount = static_cast<unsigned>(list->VtxBuffer.Size);
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) {
        out.Opaque = true;
        continue;
      }
      for (unsigned e = 0; e + 3 <= cmd.ElemCount; e += 3) {
        TTriangle t;
        t.Texture = cmd.TextureId;
        t.Clip = cmd.ClipRect;
        for (unsigned k = 0; k < 3; ++k) {
          const unsigned i = cmd.IdxOffset + e + k;
          const unsigned v = i < idxCount ? cmd.VtxOffset + list->IdxBuffer[static_cast<int>(i)] : vtxCount;
          if (v >= vtxCount) {
            out.Opaque = true;
            return;
          }
          t.V[k] = list->VtxBuffer[static_cast<int>(v)];
        }
        out.Triangles.push_back(t);
      }
    }
  }
}

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

bool Near(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x - kNear < b.x + b.w && b.x - kNear < a.x + a.w && a.y - kNear < b.y + b.h && b.y - kNear < a.y + a.h;
}

// Adds r to the rectangles, joined with every one it touches.
void AddRect(std::vector<SDL_Rect>& rects, SDL_Rect r) {
  for (size_t i = 0; i < rects.size();) {
    if (Near(rects[i], r)) {
      r = Union(rects[i], r);
      rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(i));
      i = 0;
    } else {
      ++i;
    }
  }
  rects.push_back(r);
  if (rects.size() > kMostRects) {
    SDL_Rect all = rects[0];
    for (const SDL_Rect& o : rects) all = Union(all, o);
    rects.assign(1, all);
  }
}

// The output pixels a triangle can touch: its corners within its clip
// rectangle, a pixel wider all round for the rasteriser's rounding.
bool Covers(const TTriangle& t, const TLists& l, int w, int h, SDL_Rect& out) {
  float x0 = std::min({t.V[0].pos.x, t.V[1].pos.x, t.V[2].pos.x});
  float y0 = std::min({t.V[0].pos.y, t.V[1].pos.y, t.V[2].pos.y});
  float x1 = std::max({t.V[0].pos.x, t.V[1].pos.x, t.V[2].pos.x});
  float y1 = std::max({t.V[0].pos.y, t.V[1].pos.y, t.V[2].pos.y});
  x0 = std::max(x0, t.Clip.x);
  y0 = std::max(y0, t.Clip.y);
  x1 = std::min(x1, t.Clip.z);
  y1 = std::min(y1, t.Clip.w);
  if (!(x1 > x0 && y1 > y0)) return false;  // clipped away, or not a number
  const float sx = l.Scale.x > 0 ? l.Scale.x : 1, sy = l.Scale.y > 0 ? l.Scale.y : 1;
  const float fx0 = std::floor((x0 - l.Pos.x) * sx) - 1, fy0 = std::floor((y0 - l.Pos.y) * sy) - 1;
  const float fx1 = std::ceil((x1 - l.Pos.x) * sx) + 1, fy1 = std::ceil((y1 - l.Pos.y) * sy) + 1;
  const int ix0 = static_cast<int>(std::clamp(fx0, 0.0f, static_cast<float>(w)));
  const int iy0 = static_cast<int>(std::clamp(fy0, 0.0f, static_cast<float>(h)));
  const int ix1 = static_cast<int>(std::clamp(fx1, 0.0f, static_cast<float>(w)));
  const int iy1 = static_cast<int>(std::clamp(fy1, 0.0f, static_cast<float>(h)));
  if (ix1 <= ix0 || iy1 <= iy0) return false;
  out = SDL_Rect{ix0, iy0, ix1 - ix0, iy1 - iy0};
  return true;
}

void AddCover(std::vector<SDL_Rect>& rects, const TTriangle& t, const TLists& l, int w, int h) {
  SDL_Rect r;
  if (Covers(t, l, w, h, r)) AddRect(rects, r);
}

}  // namespace

void RenderDrawDataWithin(ImDrawData* data, const SDL_Rect* within) {
  if (!data) return;
  if (!within) {
    ImGui_ImplSDLRenderer_RenderDrawData(data);
    return;
  }
  const ImVec2 scale(data->FramebufferScale.x > 0 ? data->FramebufferScale.x : 1,
                     data->FramebufferScale.y > 0 ? data->FramebufferScale.y : 1);
  const ImVec4 cut(data->DisplayPos.x + within->x / scale.x, data->DisplayPos.y + within->y / scale.y,
                   data->DisplayPos.x + (within->x + within->w) / scale.x,
                   data->DisplayPos.y + (within->y + within->h) / scale.y);
  // The clip rectangles are cut in place for the one call and put back, so
  // the draw data stays what ImGui made. Triangles wholly outside the cut
  // are left out the same way: the software renderer would otherwise set up
  // every triangle of the window to redraw a small rectangle of it. Both
  // keep their buffers from call to call.
  thread_local std::vector<ImVec4> saved;
  thread_local std::vector<unsigned> counts;
  thread_local std::vector<ImDrawIdx> indexes;
  saved.clear();
  counts.clear();
  indexes.clear();
  for (int n = 0; n < data->CmdListsCount; ++n) {
    ImDrawList* list = data->CmdLists[n];
    indexes.insert(indexes.end(), list->IdxBuffer.begin(), list->IdxBuffer.end());
    for (ImDrawCmd& cmd : list->CmdBuffer) {
      saved.push_back(cmd.ClipRect);
      counts.push_back(cmd.ElemCount);
      cmd.ClipRect = ImVec4(std::max(cmd.ClipRect.x, cut.x), std::max(cmd.ClipRect.y, cut.y),
                            std::min(cmd.ClipRect.z, cut.z), std::min(cmd.ClipRect.w, cut.w));
      if (cmd.UserCallback || cmd.ClipRect.z <= cmd.ClipRect.x || cmd.ClipRect.w <= cmd.ClipRect.y) continue;
      if (cmd.IdxOffset + cmd.ElemCount > static_cast<unsigned>(list->IdxBuffer.Size)) continue;
      ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
      const ImDrawVert* vtx = list->VtxBuffer.Data + cmd.VtxOffset;
      const unsigned vertices =
          static_cast<unsigned>(list->VtxBuffer.Size) - std::min<unsigned>(cmd.VtxOffset, list->VtxBuffer.Size);
      unsigned kept = 0;
      for (unsigned i = 0; i + 3 <= cmd.ElemCount; i += 3) {
        if (idx[i] >= vertices || idx[i + 1] >= vertices || idx[i + 2] >= vertices) continue;
        const ImVec2 a = vtx[idx[i]].pos, b = vtx[idx[i + 1]].pos, c = vtx[idx[i + 2]].pos;
        if (std::max({a.x, b.x, c.x}) < cmd.ClipRect.x || std::min({a.x, b.x, c.x}) > cmd.ClipRect.z ||
            std::max({a.y, b.y, c.y}) < cmd.ClipRect.y || std::min({a.y, b.y, c.y}) > cmd.ClipRect.w)
          continue;
        if (kept != i) std::copy_n(idx + i, 3, idx + kept);
        kept += 3;
      }
      cmd.ElemCount = kept;
    }
  }
  ImGui_ImplSDLRenderer_RenderDrawData(data);
  size_t i = 0, at = 0;
  for (int n = 0; n < data->CmdListsCount; ++n) {
    ImDrawList* list = data->CmdLists[n];
    std::copy_n(indexes.begin() + at, list->IdxBuffer.Size, list->IdxBuffer.Data);
    at += list->IdxBuffer.Size;
    for (ImDrawCmd& cmd : list->CmdBuffer) {
      cmd.ClipRect = saved[i];
      cmd.ElemCount = counts[i++];
    }
  }
}

TDrawCache::TDrawCache(SDL_Renderer* renderer, bool viaTexture) : renderer_(renderer) {
  SDL_RendererInfo info{};
  kept_ = !viaTexture && SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  if (!kept_ && !viaTexture) copier_ = TGLXSubPresent::For(renderer_);
}

TDrawCache::~TDrawCache() {
  if (texture_) SDL_DestroyTexture(texture_);
}

bool TDrawCache::Target(int w, int h) {
  if (noTarget_) return false;
  if (texture_ && w == w_ && h == h_) return true;
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE))
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!texture_) {
    noTarget_ = true;
    return false;
  }
  SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  w_ = w;
  h_ = h;
  whole_ = true;
  return true;
}

// Outside the triangles that differ, both passes draw the same triangles in
// the same order, so the window already shows this pass's pixels there. The
// lists are compared as one run: what leads and trails unchanged is skipped,
// and a middle of equal length is compared pair by pair, so two separate
// changes damage two small rectangles.
bool TDrawCache::Damage(std::vector<SDL_Rect>& out, int w, int h) const {
  const TLists& a = last_;
  const TLists& b = now_;
  if (a.Opaque || b.Opaque || !SameVec(a.Pos, b.Pos) || !SameVec(a.Size, b.Size) || !SameVec(a.Scale, b.Scale))
    return false;
  const size_t na = a.Triangles.size(), nb = b.Triangles.size();
  size_t lead = 0;
  while (lead < na && lead < nb && Same(a.Triangles[lead], b.Triangles[lead])) ++lead;
  size_t trail = 0;
  while (trail < na - lead && trail < nb - lead && Same(a.Triangles[na - 1 - trail], b.Triangles[nb - 1 - trail]))
    ++trail;
  const size_t ma = na - lead - trail, mb = nb - lead - trail;
  if (ma == mb) {
    for (size_t i = lead; i < lead + ma; ++i) {
      if (Same(a.Triangles[i], b.Triangles[i])) continue;
      AddCover(out, a.Triangles[i], a, w, h);
      AddCover(out, b.Triangles[i], b, w, h);
    }
  } else {
    for (size_t i = lead; i < lead + ma; ++i) AddCover(out, a.Triangles[i], a, w, h);
    for (size_t i = lead; i < lead + mb; ++i) AddCover(out, b.Triangles[i], b, w, h);
  }
  return true;
}

bool TDrawCache::Show(ImDrawData* data, const std::vector<TRect>& fresh, bool all, const TCompose& compose) {
  Collect(data, now_);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  std::vector<SDL_Rect> rects;
  const bool comparable = Damage(rects, w, h);
  const bool changed = whole_ || !comparable || !rects.empty() || now_.Triangles.size() != last_.Triangles.size();
  std::swap(last_, now_);
  Draw(rects, fresh, all || !comparable, w, h, compose);
  return changed;
}

void TDrawCache::ShowImages(const std::vector<TRect>& fresh, bool all, const TCompose& compose) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  std::vector<SDL_Rect> rects;
  Draw(rects, fresh, all, w, h, compose);
}

void TDrawCache::Draw(std::vector<SDL_Rect>& rects, const std::vector<TRect>& fresh, bool whole, int w, int h,
                      const TCompose& compose) {
  whole = whole || whole_;
  for (const TRect& r : fresh) {
    SDL_Rect within{std::clamp(r.X, 0, w), std::clamp(r.Y, 0, h), 0, 0};
    within.w = std::clamp(r.X + r.W, within.x, w) - within.x;
    within.h = std::clamp(r.Y + r.H, within.y, h) - within.y;
    if (within.w > 0 && within.h > 0) AddRect(rects, within);
  }
  if (!whole && rects.empty()) return;  // the window still shows this
  if (w <= 0 || h <= 0) {
    whole_ = true;
    return;
  }
  // Many rectangles covering much of the window cost more than one pass.
  int64_t area = 0;
  for (const SDL_Rect& r : rects) area += static_cast<int64_t>(r.w) * r.h;
  if (area * 2 > static_cast<int64_t>(w) * h) whole = true;
  // The software renderer draws straight into the window's own pixels, which
  // stay between presents, and a back buffer that is only ever copied from
  // keeps its pixels too; any other needs the texture to keep them.
  const bool viaTexture = !kept_ && !copier_;
  if (viaTexture && !Target(w, h)) {
    compose(nullptr);
    SDL_RenderPresent(renderer_);
    whole_ = false;
    return;
  }
  whole = whole || whole_;
  if (viaTexture) SDL_SetRenderTarget(renderer_, texture_);
  if (whole) {
    compose(nullptr);
  } else {
    for (const SDL_Rect& within : rects) {
      SDL_RenderSetClipRect(renderer_, &within);
      compose(&within);
      SDL_RenderSetClipRect(renderer_, nullptr);
    }
  }
  if (viaTexture) {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  }
  whole_ = false;
  Present(rects, whole, w, h);
}

void TDrawCache::Present(const std::vector<SDL_Rect>& rects, bool whole, int w, int h) {
  if (copier_) {
    const SDL_Rect all{0, 0, w, h};
    if (whole ? copier_->Copy(&all, 1) : copier_->Copy(rects.data(), static_cast<int>(rects.size()))) return;
    // The back buffer holds the whole picture: it is swapped once, and the
    // texture keeps the picture from then on, since a swap leaves the back
    // buffer undefined.
    copier_.reset();
    whole_ = true;
    SDL_RenderPresent(renderer_);
    return;
  }
  // The window's own pixels changed only where they were drawn again: only
  // those go to the window system, not the whole window.
  SDL_Window* window = kept_ && !whole ? SDL_RenderGetWindow(renderer_) : nullptr;
  if (!window || SDL_RenderFlush(renderer_) != 0 ||
      SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size())) != 0)
    SDL_RenderPresent(renderer_);
}

}  // namespace vnrun::imgui
