#include "platform/sdl/imgui_draw_cache.h"

#include <imgui_impl_sdlrenderer.h>

#include <algorithm>

namespace vnrun::imgui {

namespace {

template <typename T>
void Append(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Everything the backend reads from the draw data; equal bytes draw equal
// pixels as long as no texture changed.
void Signature(ImDrawData* data, std::string& out) {
  out.clear();
  if (!data) return;
  Append(out, data->DisplayPos);
  Append(out, data->DisplaySize);
  Append(out, data->FramebufferScale);
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    Append(out, list->VtxBuffer.Size);
    out.append(reinterpret_cast<const char*>(list->VtxBuffer.Data), list->VtxBuffer.size_in_bytes());
    Append(out, list->IdxBuffer.Size);
    out.append(reinterpret_cast<const char*>(list->IdxBuffer.Data), list->IdxBuffer.size_in_bytes());
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      Append(out, cmd.ClipRect);
      Append(out, cmd.TextureId);
      Append(out, cmd.VtxOffset);
      Append(out, cmd.IdxOffset);
      Append(out, cmd.ElemCount);
      Append(out, cmd.UserCallback);
    }
  }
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

TDrawCache::TDrawCache(SDL_Renderer* renderer) : renderer_(renderer) {
  SDL_RendererInfo info{};
  kept_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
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

void TDrawCache::Show(ImDrawData* data, const std::vector<TRect>& fresh, bool all, const TCompose& compose) {
  Signature(data, now_);
  const bool same = !whole_ && now_ == last_;
  last_.swap(now_);
  if (same && fresh.empty() && !all) return;  // the window still shows this
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  if (w <= 0 || h <= 0) return;
  // The software renderer draws straight into the window's own pixels, which
  // stay between presents; any other needs the texture to keep them.
  if (!kept_ && !Target(w, h)) {
    compose(nullptr);
    SDL_RenderPresent(renderer_);
    whole_ = false;
    return;
  }
  const bool whole = !same || all || whole_;
  if (!kept_) SDL_SetRenderTarget(renderer_, texture_);
  sent_.clear();
  if (whole) {
    compose(nullptr);
  } else {
    for (const TRect& r : fresh) {
      SDL_Rect within{std::clamp(r.X, 0, w), std::clamp(r.Y, 0, h), 0, 0};
      within.w = std::clamp(r.X + r.W, within.x, w) - within.x;
      within.h = std::clamp(r.Y + r.H, within.y, h) - within.y;
      if (within.w <= 0 || within.h <= 0) continue;
      SDL_RenderSetClipRect(renderer_, &within);
      compose(&within);
      SDL_RenderSetClipRect(renderer_, nullptr);
      sent_.push_back(within);
    }
    if (sent_.empty()) return;  // every rectangle lay outside the window
  }
  if (!kept_) {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  }
  whole_ = false;
  // The window's own pixels changed only where they were drawn again: only
  // those go to the window system, not the whole window.
  SDL_Window* window = kept_ && !whole ? SDL_RenderGetWindow(renderer_) : nullptr;
  if (window && SDL_RenderFlush(renderer_) == 0 &&
      SDL_UpdateWindowSurfaceRects(window, sent_.data(), static_cast<int>(sent_.size())) == 0)
    return;
  SDL_RenderPresent(renderer_);
}

}  // namespace vnrun::imgui
