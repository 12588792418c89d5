// The 1:1 draws and the rectangle fills of TARGB8888.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/argb8888.h"
#include "graphics/blend.h"

namespace vnrun {

namespace {

// Rows [from, to) of a rectangle starting at destination row top, cut to the
// clip window [clipTop, clipBottom).
void ClipRows(int top, int height, int clipTop, int clipBottom, int& from, int& to) {
  // The row offsets are computed in 64 bits so that a far-off clip edge or top cannot overflow the
  // subtraction. For example, top 10, height 20 and clip [15, 25) give from 5 and to 15, so
  // destination rows 15..24 are drawn.
  from = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(clipTop) - top, 0, height));
  to = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(clipBottom) - top, 0, height));
}

}  // namespace

// The positions and the source rectangle are rounded half away from zero and cut to both images.
// The rows are then cut to the clip window, and each planned row is run in chunks through either a
// verbatim copy or the staged blend row chosen from the colour words and the mode.
void TARGB8888::Draw(TARGB8888* dst, float dx, float dy, const TARGBRectF& src, const TARGBColourStage& stage,
                     TARGBRowClip clip) const {
  const uint32_t addColour = stage.AddColour, mulColour = stage.MulColour;
  const int opacity = stage.Opacity;
  TBlendMode mode = stage.Mode;
  const float srcL = src.Left, srcT = src.Top, srcR = src.Right, srcB = src.Bottom;
  const int clipTop = clip.Top, clipBottom = clip.Bottom;
  // An opacity below 1 draws nothing, as does a missing destination or an image without pixels.
  if (!HasPixels() || !dst || !dst->HasPixels() || opacity < 1) return;
  int x = ARGBRoundHalfAway(dx), y = ARGBRoundHalfAway(dy);
  int sl = ARGBRoundHalfAway(srcL), st = ARGBRoundHalfAway(srcT);
  int sr = ARGBRoundHalfAway(srcR), sb = ARGBRoundHalfAway(srcB);
  // A true answer from ClipBlit ends the draw. The width and height below come from the rectangle
  // as ClipBlit leaves it.
  if (ClipBlit(dst, x, y, sl, st, sr, sb)) return;
  const int w = sr - sl, h = sb - st;
  if (w < 1 || h < 1) return;
  int from = 0, to = 0;
  // from and to are row offsets inside the rectangle, not destination rows.
  ClipRows(y, h, clipTop, clipBottom, from, to);
  if (from >= to) return;

  const uint32_t addWord = ARGBAddWord(addColour);
  const uint32_t mulWord = ARGBMultiplyWord(mulColour, opacity);
  // At source alpha 255, f is (255 - 255) >> 1 = 0, so the alpha mix returns the staged pixel
  // unchanged. This is why an image that IsTransparent reports as opaque, drawn at full opacity,
  // can take the copy kernel.
  if (mode == TBlendMode::Alpha && !IsTransparent() && opacity == 255) mode = TBlendMode::Copy;

  const TBlendKernels& k = BlendKernels();
  // Only this case goes through CopyRow, a plain memmove. Unlike the blend rows, it also writes
  // source pixels whose alpha is 0.
  const bool verbatim = addWord == 0 && mulWord == 0xFFFFFFFFu && mode == TBlendMode::Copy;
  // For example, add word 0 and multiply word 0xFFFFFFFF select colour kernel None (0), and Alpha
  // mode selects blend kernel 2.
  TBlendRowFn row = k.BlendRow[static_cast<int>(SelectColourKernel(addWord, mulWord))][SelectBlendKernel(mode)];

  // Drawing an image onto itself reads from a copy of the source rectangle,
  // so rows written early never feed rows read later.
  std::vector<uint32_t> copy;
  // The blend rows require dst and src not to overlap, so a draw within one bitmap reads from this
  // snapshot instead.
  if (dst->Bitmap() == Bitmap()) {
    copy.resize(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r) std::copy_n(ScanLine(st + r) + sl, w, copy.begin() + static_cast<ptrdiff_t>(r) * w);
  }
  auto sourceRow = [&](int r) -> const uint32_t* {
    return copy.empty() ? ScanLine(st + r) + sl : copy.data() + static_cast<ptrdiff_t>(r) * w;
  };

  // Rows visited are from + First, then every Step rows after it, Count times; y + from is the
  // first destination row offered to the plan.
  const TARGBRowPlan plan = ARGBPlanRows(y + from, to - from);
  for (int i = 0, r = from + plan.First; i < plan.Count; ++i, r += plan.Step) {
    const uint32_t* s = sourceRow(r);
    uint32_t* d = dst->ScanLine(y + r) + x;
    // On the last planned row there is no next row, so null pointers stop the prefetch.
    const bool ahead = i + 1 < plan.Count;
    const TARGBNextRow sNext{ahead ? sourceRow(r + plan.Step) : nullptr};
    const TARGBNextRow dNext{ahead ? dst->ScanLine(y + r + plan.Step) + x : nullptr};
    // c is the first column of the chunk and n its width, at most kARGBRowChunk.
    ARGBRunRowChunked(w, {sNext, dNext}, [&](int c, int n) {
      if (verbatim)
        k.CopyRow(d + c, s + c, n);
      else
        row(d + c, s + c, n, mulWord, addWord);
    });
  }
}

void TARGB8888::DrawSimple(TARGB8888* dst, int dx, int dy, int srcL, int srcT, int srcR, int srcB) const {
  // White multiply at opacity 255 with Copy mode gives the all-ones multiply word, so a zero add
  // colour takes the verbatim copy path.
  Draw(dst, 0, static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(srcL), static_cast<float>(srcT),
       static_cast<float>(srcR), static_cast<float>(srcB), 0xFFFFFF, 255, TBlendMode::Copy, 0, kARGBAllRows);
}

void TARGB8888::FillRectMode(uint32_t colour, TBlendMode mode, float x1, float y1, float x2, float y2, int clipTop,
                             int clipBottom) {
  if (!HasPixels()) return;
  // A non-copy fill whose colour alpha is 0 returns before any row is touched.
  if (mode != TBlendMode::Copy && (colour >> 24) == 0) return;
  int l = ARGBRoundHalfAway(x1), t = ARGBRoundHalfAway(y1), r = ARGBRoundHalfAway(x2), b = ARGBRoundHalfAway(y2);
  // A true answer from NormaliseRect means no area is left to fill.
  if (NormaliseRect(l, t, r, b)) return;
  const int w = r - l, h = b - t;
  if (w < 1 || h < 1) return;
  int from = 0, to = 0;
  ClipRows(t, h, clipTop, clipBottom, from, to);
  if (from >= to) return;
  // With alpha 255, f is 0 and the alpha mix gives the fill colour itself, so the faster solid
  // fill is used.
  if (mode == TBlendMode::Alpha && (colour >> 24) == 255) mode = TBlendMode::Copy;
  const int kernel = SelectBlendKernel(mode);
  const TBlendKernels& k = BlendKernels();
  const TARGBRowPlan plan = ARGBPlanRows(t + from, to - from);
  for (int i = 0, y = from + plan.First; i < plan.Count; ++i, y += plan.Step) {
    uint32_t* d = ScanLine(t + y) + l;
    // FillRow is given d as both input and output, which TFillRowFn allows.
    if (kernel == kKernelCopy)
      k.SetRow(d, w, colour);
    else
      k.FillRow[kernel](d, d, w, colour);
  }
}

void TARGB8888::FillRect(int x1, int y1, int x2, int y2, uint32_t colour) {
  FillRectMode(colour, TBlendMode::Copy, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
               static_cast<float>(y2), 0, kARGBAllRows);
}

void TARGB8888::FillRectColoured(uint32_t addColour, uint32_t colour, float x1, float y1, float x2, float y2,
                                 int opacity, TBlendMode mode, int clipTop, int clipBottom) {
  // Only the RGB of the saturated sum is kept; the alpha byte is the low byte of opacity. For
  // example, opacity 300 gives alpha 44.
  const uint32_t c = (ARGBAddSat(colour, addColour) & 0xFFFFFFu) | (static_cast<uint32_t>(opacity & 255) << 24);
  FillRectMode(c, mode, x1, y1, x2, y2, clipTop, clipBottom);
}

}  // namespace vnrun
