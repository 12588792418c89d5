// Transformed draws: the scaled rectangle draw, the textured quad with its
// span rasteriser, the solid quad fill and the quads that combine two images.
// Sampling is nearest-neighbour; every pixel goes through the blend pipeline.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "graphics/argb8888.h"
#include "graphics/blend.h"
#include "graphics/transform_kernels.h"

namespace vnrun {
namespace {

// Destination corners beyond this are meaningless (and would overflow int
// rounding): such quads draw nothing. Source coordinates are clamped anyway.
constexpr float kBadCoordinate = 1.0e8f;

// Clamping first keeps the float-to-int conversion in range, where an out-of-range value would be
// undefined; the conversion truncates toward zero, so -0.5 gives 0.
inline int Trunc(float x) { return static_cast<int>(std::clamp(x, -1.0e9f, 1.0e9f)); }

// Destination corners must be finite and within kBadCoordinate; both source pairs, u2 and v2
// included even for one-image draws, only need to be finite.
bool QuadIsSane(const TARGBQuad& q) {
  for (int i = 0; i < 4; ++i) {
    for (float f : {q.x[i], q.y[i]})
      if (!std::isfinite(f) || std::fabs(f) > kBadCoordinate) return false;
    for (float f : {q.u[i], q.v[i], q.u2[i], q.v2[i]})
      if (!std::isfinite(f)) return false;
  }
  return true;
}

inline int ClampByte(int v) { return std::clamp(v, 0, 255); }

// The blend pipeline of one draw, chosen once: skip of alpha-0 source pixels,
// colour stage and blend kernel.
class TSpanBlender {
 public:
  // The multiply word merges mulColour with opacity; the colour kernel is then chosen from the two
  // words and the blend kernel from the mode, once per draw rather than per row.
  TSpanBlender(uint32_t addColour, uint32_t mulColour, int opacity, TBlendMode mode)
      : mul_(ARGBMultiplyWord(mulColour, opacity)), add_(ARGBAddWord(addColour)) {
    row_ = BlendKernels().BlendRow[static_cast<int>(SelectColourKernel(add_, mul_))][SelectBlendKernel(mode)];
  }
  void Blend(uint32_t* dst, const uint32_t* src, int n) const { row_(dst, src, n, mul_, add_); }

 private:
  uint32_t mul_, add_;
  TBlendRowFn row_;
};

// kernel(colour, d) over a run of pixels: no colour stage, no skip.
inline void FillSpan(uint32_t* dst, int n, uint32_t colour, TBlendMode mode) {
  // The row is passed as both of the kernel's first two arguments.
  BlendKernels().FillRow[SelectBlendKernel(mode)](dst, dst, n, colour);
}

// Rule softness 0..7; anything else is the middle value 3.
inline int RuleVaguenessShift(int vagueness) { return vagueness >= 0 && vagueness <= 7 ? vagueness : 3; }

// The last row a span path writes: the row before clipBottom, like every
// other draw.
inline int LastClipRow(int clipBottom) { return clipBottom == INT_MIN ? INT_MIN : clipBottom - 1; }

// Moves corner k of the destination toward corner 0 by the given distance.
void InsetCorner(TARGBQuad& q, int k, float by) {
  // by is measured along the line from corner k toward corner 0: a corner 10 pixels right of
  // corner 0 moves 1 pixel left for by = 1. Corners less than a pixel away stay put, so the
  // division by d cannot blow up.
  const float dx = q.x[0] - q.x[k], dy = q.y[0] - q.y[k];
  const float d = std::sqrt(dx * dx + dy * dy);
  if (d < 1.0f) return;
  q.x[k] += dx / d * by;
  q.y[k] += dy / d * by;
}

void ClampSource(float* u, float* v, int width, int height) {
  for (int i = 0; i < 4; ++i) {
    // The 0.2 nudge and the limit 0.8 below the size keep every sample inside the image: with
    // width 100, u runs from 0 to 99.2, whose integer part is 99.
    u[i] = std::clamp(u[i] + 0.2f, 0.0f, static_cast<float>(width) - 0.8f);
    v[i] = std::clamp(v[i] + 0.2f, 0.0f, static_cast<float>(height) - 0.8f);
  }
}

struct TRowRange {
  // Default is empty, first above last.
  int first = 0, last = -1;
};

// Walks the four edges into the destination's span table. attrs[k] holds the
// k-th attribute of the four corners; cornerY gives the corners' rows.
TRowRange BuildSpans(TARGB8888& dst, const float* xs, const int* cornerY, const float* const* attrs, int na,
                     int clipTop, int clipBottom) {
  const int h = dst.GetHeight();
  TARGBSpan* spans = dst.Spans();
  // yMin starts at the bottom row and yMax at -1, so a quad touching no row ends with an empty
  // range.
  int yMin = h - 1, yMax = -1;
  // rowTop to rowBottom are the rows ResetSpans reset; only these are written.
  const int rowTop = std::max(clipTop, 0), rowBottom = std::min(LastClipRow(clipBottom), h - 1);
  for (int i = 0; i < 4; ++i) {
    // Edge i runs from corner i to the next, 3 wrapping to 0.
    const int j = (i + 1) & 3;
    if (cornerY[i] != cornerY[j]) {
      // t is the upper end and b the lower, so each edge is walked downward whatever the corner
      // order.
      const int t = cornerY[i] < cornerY[j] ? i : j, b = t == i ? j : i;
      const int top = cornerY[t], bottom = cornerY[b];
      yMin = std::min(yMin, top);
      yMax = std::max(yMax, bottom);
      const int n = bottom - top;
      float x = xs[t], dx = 0;
      float a[4] = {}, da[4] = {};
      for (int k = 0; k < na; ++k) a[k] = attrs[k][t];
      // A one-row edge keeps zero steps and writes its top x to both rows it covers.
      if (n > 1) {
        dx = (xs[b] - xs[t]) / static_cast<float>(n);
        for (int k = 0; k < na; ++k) da[k] = (attrs[k][b] - attrs[k][t]) / static_cast<float>(n);
      }
      int start = top;
      if (top < rowTop) {
        // An edge starting above the clip jumps straight to rowTop by interpolation: top -10,
        // bottom 10, rowTop 0 give f = 0.5. The 64-bit difference avoids overflow for far-off
        // corners.
        const float f = static_cast<float>(static_cast<int64_t>(rowTop) - top) / static_cast<float>(n);
        x = xs[t] + (xs[b] - xs[t]) * f;
        for (int k = 0; k < na; ++k) a[k] = attrs[k][t] + (attrs[k][b] - attrs[k][t]) * f;
        start = rowTop;
      }
      const int end = std::min(bottom, rowBottom);
      // Each row keeps the smallest and largest x any edge gives it, with the attributes at those
      // ends in Attr[2k] and Attr[2k+1].
      for (int row = start; row <= end; ++row) {
        TARGBSpan& s = spans[row];
        if (x < s.XMin) {
          s.XMin = x;
          for (int k = 0; k < na; ++k) s.Attr[2 * k] = a[k];
        }
        if (x > s.XMax) {
          s.XMax = x;
          for (int k = 0; k < na; ++k) s.Attr[2 * k + 1] = a[k];
        }
        x += dx;
        for (int k = 0; k < na; ++k) a[k] += da[k];
      }
    } else if (cornerY[i] >= 0 && cornerY[i] < h) {
      const int row = cornerY[i];
      yMin = std::min(yMin, row);
      yMax = std::max(yMax, row);
      // Only rows inside the clip window were reset; the renderer reads no other.
      if (row < rowTop || row > rowBottom) continue;
      const int lo = xs[i] <= xs[j] ? i : j, hi = lo == i ? j : i;
      TARGBSpan& s = spans[row];
      if (xs[lo] < s.XMin) {
        s.XMin = xs[lo];
        for (int k = 0; k < na; ++k) s.Attr[2 * k] = attrs[k][lo];
      }
      if (xs[hi] > s.XMax) {
        s.XMax = xs[hi];
        for (int k = 0; k < na; ++k) s.Attr[2 * k + 1] = attrs[k][hi];
      }
    }
  }
  // The range is clipped to the target's rows and to the clip window; an empty result has first
  // above last.
  yMin = std::max(yMin, 0);
  yMax = std::min(yMax, h - 1);
  TRowRange r;
  r.first = std::max(yMin, clipTop);
  r.last = std::min(yMax, LastClipRow(clipBottom));
  return r;
}

// Largest k >= 0 with pos + k step inside [0, limit), or -1 when pos itself
// lies outside.
inline int64_t SamplesInside(int64_t pos, int64_t step, int64_t limit) {
  // For pos 1000, step 300, limit 2000: (1999 - 1000) / 300 = 3, so 1000, 1300, 1600 and 1900 fit
  // and 2200 does not. With step -300, 1000 / 300 = 3 gives 1000 down to 100.
  if (pos < 0 || pos >= limit) return -1;
  if (step > 0) return (limit - 1 - pos) / step;
  if (step < 0) return pos / -step;
  return INT32_MAX;  // a standing position stays inside for any span
}

// One textured span: columns x0..x1 of a row, up to two attribute pairs
// sampled in 20.12 fixed point.
struct TSpanWalk {
  // x0 is the first destination column and count the pixels to draw; u and v are each image's
  // source position and du and dv its step per column, all times 4096.
  int x0 = 0, count = 0;
  int32_t u[2] = {}, v[2] = {}, du[2] = {}, dv[2] = {};
};

// Prepares the walk of one span row for `images` sampled images; false when
// the row draws nothing.
bool PrepareSpan(const TARGBSpan& s, int dstWidth, const TARGB8888* const* images, int nimages, TSpanWalk& w) {
  // A span narrower than half a pixel is treated as empty.
  if (s.XMax - s.XMin < 0.5f) return false;
  int x0 = ARGBRoundHalfAway(s.XMin), x1 = ARGBRoundHalfAway(s.XMax);
  // A span ending left of column 0, or starting at or after the last column, draws nothing.
  if (x1 < 0 || x0 >= dstWidth - 1) return false;
  const int n = x1 - x0;
  // f is one over the span's rounded width; a zero width gives f = 0 and zero steps.
  const float f = n ? 1.0f / static_cast<float>(n) : 0.0f;
  float start[4];
  for (int k = 0; k < 2 * nimages; ++k) start[k] = s.Attr[2 * k];
  // A span starting left of the target moves its start attributes on by the part cut off: x0 = -5
  // on a 20-pixel span gives t = 0.25.
  if (x0 < 0) {
    const float t = static_cast<float>(-x0) * f;
    for (int k = 0; k < 2 * nimages; ++k) start[k] += (s.Attr[2 * k + 1] - s.Attr[2 * k]) * t;
    x0 = 0;
  }
  x1 = std::min(x1, dstWidth - 1);
  // The count includes x1, so last is the index of the final pixel, not a count.
  int64_t last = x1 - x0;
  for (int m = 0; m < nimages; ++m) {
    // Image m's u ends sit at Attr[4m] and Attr[4m + 1] and its v ends at Attr[4m + 2] and Attr[4m
    // + 3]; start[2m] and start[2m + 1] are the matching starts.
    w.u[m] = static_cast<int32_t>(start[2 * m] * 4096.0f);
    w.v[m] = static_cast<int32_t>(start[2 * m + 1] * 4096.0f);
    w.du[m] = static_cast<int32_t>((s.Attr[4 * m + 1] - s.Attr[4 * m]) * f * 4096.0f);
    w.dv[m] = static_cast<int32_t>((s.Attr[4 * m + 3] - s.Attr[4 * m + 2]) * f * 4096.0f);
    // The span is shortened to the last pixel whose samples stay inside every image; a start
    // outside any image drops the row.
    const int64_t lu = SamplesInside(w.u[m], w.du[m], static_cast<int64_t>(images[m]->GetWidth()) * 4096);
    const int64_t lv = SamplesInside(w.v[m], w.dv[m], static_cast<int64_t>(images[m]->GetHeight()) * 4096);
    if (lu < 0 || lv < 0) return false;
    last = std::min({last, lu, lv});
  }
  w.x0 = x0;
  w.count = static_cast<int>(last) + 1;
  return true;
}

void GatherSpan(const TTransformKernels& k, uint32_t* out, const TARGB8888& image, const TSpanWalk& w, int m) {
  // The gather starts at row 0 with the image's row step, stepping u and v per pixel.
  k.GatherRow(out, image.ScanLine(0), image.RowStep(), w.u[m], w.du[m], w.v[m], w.dv[m], w.count);
}

enum class TTwoImageKind { Crossfade, Rule, Masked };

struct TTwoImageParams {
  TTwoImageKind kind;
  int amount;  // ratio or factor
  int offset = 0, shift = 0;
};

// Sets up a textured quad for the span renderer: the far corners inset
// (one pixel along the edges, the diagonal one by its length), then the
// spans built in dst with the attribute rows attrs, which point into q.
// False when the quad covers no row of dst.
bool BuildQuadSpans(TARGB8888& dst, TARGBQuad& q, const float* const* attrs, int na, int clipTop, int clipBottom,
                    TRowRange& rows) {
  InsetCorner(q, 1, 1.0f);
  InsetCorner(q, 3, 1.0f);
  InsetCorner(q, 2, 1.4142135f);
  // BuildSpans only replaces XMin with smaller x and XMax with larger, so the rows must start from
  // their reset values.
  dst.ResetSpans(clipTop, LastClipRow(clipBottom));
  int cy[4];
  // Rows come from truncated corner y, whereas FillQuad rounds.
  for (int i = 0; i < 4; ++i) cy[i] = Trunc(q.y[i]);
  rows = BuildSpans(dst, q.x, cy, attrs, na, clipTop, clipBottom);
  // True when at least one row of the target lies inside the range.
  return rows.first <= rows.last && rows.first < dst.GetHeight() && rows.last >= 0;
}

}  // namespace

void TARGB8888::DrawScaled(TARGB8888* dst, const TARGBRectF& to, const TARGBRectF& src, const TARGBColourStage& stage,
                           TARGBRowClip clip) const {
  const uint32_t addColour = stage.AddColour, mulColour = stage.MulColour;
  const int opacity = stage.Opacity;
  TBlendMode mode = stage.Mode;
  float dstL = to.Left, dstT = to.Top, dstR = to.Right, dstB = to.Bottom;
  float srcL = src.Left, srcT = src.Top, srcR = src.Right, srcB = src.Bottom;
  const int clipTop = clip.Top, clipBottom = clip.Bottom;
  // Nothing is drawn for an empty source or target or an opacity below 1.
  if (!HasPixels() || !dst || !dst->HasPixels() || opacity < 1) return;
  for (float f : {dstL, dstT, dstR, dstB, srcL, srcT, srcR, srcB})
    if (!std::isfinite(f) || std::fabs(f) > kBadCoordinate) return;
  // Sizes that agree after rounding mean no scaling, so the unscaled Draw takes the source
  // rectangle as it is.
  if (ARGBRoundHalfAway((srcR - srcL) - (dstR - dstL)) == 0 && ARGBRoundHalfAway((srcB - srcT) - (dstB - dstT)) == 0) {
    Draw(dst, dstL, dstT, src, stage, clip);
    return;
  }
  // True means clipping both rectangles to the target left nothing to draw.
  if (ClipStretch(dst, dstL, dstT, dstR, dstB, srcL, srcT, srcR, srcB)) return;
  const int sw = GetWidth(), sh = GetHeight();
  // As in ClampSource, the nudge keeps edge samples inside the image; here the limit is 0.7 below
  // the size.
  srcL = std::clamp(srcL + 0.2f, 0.0f, sw - 0.7f);
  srcR = std::clamp(srcR + 0.2f, 0.0f, sw - 0.7f);
  srcT = std::clamp(srcT + 0.2f, 0.0f, sh - 0.7f);
  srcB = std::clamp(srcB + 0.2f, 0.0f, sh - 0.7f);
  const int dL = ARGBRoundHalfAway(dstL), dR = ARGBRoundHalfAway(dstR);
  int dT = ARGBRoundHalfAway(dstT), dB = ARGBRoundHalfAway(dstB);
  int64_t w = static_cast<int64_t>(dR) - dL, h = static_cast<int64_t>(dB) - dT;
  if (w < 1 || h < 1) return;
  const int64_t u0 = static_cast<int64_t>(srcL * 4096.0f);
  int64_t v0 = static_cast<int64_t>(srcT * 4096.0f);
  // The width is spread over w - 1 steps so the first and last pixels sample srcL and srcR: source
  // 0 to 99 over 50 pixels steps 99 / 49, about 2.02, or 8275 in 20.12.
  const int64_t du = w == 1 ? 0 : static_cast<int64_t>((srcR - srcL) / static_cast<float>(w - 1) * 4096.0f);
  const int64_t dv = h == 1 ? 0 : static_cast<int64_t>((srcB - srcT) / static_cast<float>(h - 1) * 4096.0f);
  if (dT < clipTop) {
    if (clipTop >= dB) return;
    // Each row cut off above the clip moves the first source row on by dv.
    v0 += (static_cast<int64_t>(clipTop) - dT) * dv;
    dT = clipTop;
  }
  dB = std::min({dB, clipBottom, dst->GetHeight()});
  h = static_cast<int64_t>(dB) - dT;
  if (h < 1) return;
  // The last sample of each direction stays inside the source.
  w = std::min(w, SamplesInside(u0, du, static_cast<int64_t>(sw) * 4096) + 1);
  h = std::min(h, SamplesInside(v0, dv, static_cast<int64_t>(sh) * 4096) + 1);
  if (w < 1 || h < 1) return;
  if (mode == TBlendMode::Alpha && !IsTransparent() && opacity == 255) mode = TBlendMode::Copy;
  const TSpanBlender blend(addColour, mulColour, opacity, mode);
  const auto& k = TransformKernels();
  std::vector<uint32_t> buffer(static_cast<size_t>(w));
  for (int r = 0; r < h; ++r) {
    const int row = dT + r;
    // Rows ARGBRowVisible rejects are skipped, but srcRow still follows r, so later rows sample as
    // if none were skipped.
    if (!ARGBRowVisible(row)) continue;
    const int srcRow = static_cast<int>((v0 + r * dv) >> 12);
    k.GatherRow(buffer.data(), ScanLine(srcRow), 0, static_cast<int32_t>(u0), static_cast<int32_t>(du), 0, 0,
                static_cast<int>(w));
    blend.Blend(dst->ScanLine(row) + dL, buffer.data(), static_cast<int>(w));
  }
}

void TARGB8888::DrawQuad(TARGB8888* dst, const TARGBQuad& quad, uint32_t addColour, uint32_t mulColour, int opacity,
                         TBlendMode mode, int clipTop, int clipBottom) const {
  if (!dst || !dst->HasPixels() || !HasPixels() || opacity < 1 || !QuadIsSane(quad)) return;
  int x[4], y[4], u[4], v[4];
  for (int i = 0; i < 4; ++i) {
    x[i] = Trunc(quad.x[i]);
    y[i] = Trunc(quad.y[i]);
    u[i] = Trunc(quad.u[i]);
    v[i] = Trunc(quad.v[i]);
  }
  // An axis-aligned rectangle with corners 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left
  // and a source growing the same way goes to the rectangle draws: the unscaled one when source
  // and destination sizes match in whole pixels, else the scaled one.
  if (x[0] < x[2] && y[0] < y[2] && u[0] < u[2] && v[0] < v[2] && y[0] == y[1] && y[3] == y[2] && x[0] == x[3] &&
      x[1] == x[2]) {
    if (Trunc(quad.u[2] - quad.u[0]) == x[2] - x[0] && Trunc(quad.v[2] - quad.v[0]) == y[2] - y[0])
      Draw(dst, addColour, quad.x[0], quad.y[0], quad.u[0], quad.v[0], quad.u[2], quad.v[2], mulColour, opacity, mode,
           clipTop, clipBottom);
    else
      DrawScaled(dst, addColour, quad.x[0], quad.y[0], quad.x[2], quad.y[2], quad.u[0], quad.v[0], quad.u[2], quad.v[2],
                 mulColour, opacity, mode, clipTop, clipBottom);
    return;
  }
  TARGBQuad q = quad;
  ClampSource(q.u, q.v, GetWidth(), GetHeight());
  // The span table carries u and v as its two attributes.
  const float* attrs[2] = {q.u, q.v};
  TRowRange rows;
  if (!BuildQuadSpans(*dst, q, attrs, 2, clipTop, clipBottom, rows)) return;
  if (mode == TBlendMode::Alpha && !IsTransparent() && opacity == 255) mode = TBlendMode::Copy;
  const TSpanBlender blend(addColour, mulColour, opacity, mode);
  const auto& k = TransformKernels();
  const TARGB8888* images[1] = {this};
  // One buffer as wide as the target serves every row, since no span's count exceeds that width.
  std::vector<uint32_t> buffer(static_cast<size_t>(dst->GetWidth()));
  for (int row = rows.first; row <= rows.last; ++row) {
    if (!ARGBRowVisible(row)) continue;
    TSpanWalk w;
    if (!PrepareSpan(dst->Spans()[row], dst->GetWidth(), images, 1, w)) continue;
    GatherSpan(k, buffer.data(), *this, w, 0);
    blend.Blend(dst->ScanLine(row) + w.x0, buffer.data(), w.count);
  }
}

void TARGB8888::FillQuad(const TARGBQuad& quad, uint32_t addColour, uint32_t colour, int opacity, TBlendMode mode,
                         int clipTop, int clipBottom) {
  if (!HasPixels() || !QuadIsSane(quad)) return;
  int x[4], y[4];
  for (int i = 0; i < 4; ++i) {
    x[i] = Trunc(quad.x[i]);
    y[i] = Trunc(quad.y[i]);
  }
  // Corners forming an axis-aligned rectangle in truncated coordinates go to the rectangle fill
  // with their float values.
  if (y[0] == y[1] && y[3] == y[2] && x[0] == x[3] && x[1] == x[2]) {
    FillRectColoured(addColour, colour, quad.x[0], quad.y[0], quad.x[2], quad.y[2], opacity, mode, clipTop, clipBottom);
    return;
  }
  const int w = GetWidth(), h = GetHeight();
  // A point passes when no edge of the walk 0, 3, 2, 1, 0 has it on the positive side of the cross
  // product.
  auto inside = [&](float px, float py) {
    static constexpr int kOrder[5] = {0, 3, 2, 1, 0};
    for (int e = 0; e < 4; ++e) {
      const int s = kOrder[e], t = kOrder[e + 1];
      const float ex = quad.x[t] - quad.x[s], ey = quad.y[t] - quad.y[s];
      if (ex * (py - quad.y[s]) - ey * (px - quad.x[s]) > 0) return false;
    }
    return true;
  };
  const float right = static_cast<float>(w - 1), bottom = static_cast<float>(h - 1);
  // With all four target corners inside, the quad covers the target, which is then filled whole as
  // a rectangle.
  if (inside(0, 0) && inside(right, 0) && inside(right, bottom) && inside(0, bottom)) {
    FillRectColoured(addColour, colour, 0, 0, static_cast<float>(w), static_cast<float>(h), opacity, mode, clipTop,
                     clipBottom);
    return;
  }
  opacity = ClampByte(opacity);
  // Like the rectangle fills: a transparent colour only means something to a copy.
  if ((static_cast<int>(mode) & 127) != 1 && opacity == 0) return;
  // The fill colour is colour plus addColour with saturation, its alpha replaced by the clamped
  // opacity.
  const uint32_t c = (ARGBAddSat(colour, addColour) & 0xFFFFFFu) | static_cast<uint32_t>(opacity) << 24;
  if (mode == TBlendMode::Alpha && opacity == 255) mode = TBlendMode::Copy;
  ResetSpans(clipTop, LastClipRow(clipBottom));
  int cy[4];
  // Rows come from rounded corner y here; no attributes are carried.
  for (int i = 0; i < 4; ++i) cy[i] = ARGBRoundHalfAway(quad.y[i]);
  const TRowRange rows = BuildSpans(*this, quad.x, cy, nullptr, 0, clipTop, clipBottom);
  if (rows.first > rows.last || rows.first >= h || rows.last < 0) return;
  for (int row = rows.first; row <= rows.last; ++row) {
    if (!ARGBRowVisible(row)) continue;
    const TARGBSpan& s = Spans()[row];
    // The ends are clamped before rounding, and the fill stops before x1: a span from 3.4 to 7.6
    // fills columns 3 to 7.
    int x0 = ARGBRoundHalfAway(std::clamp(s.XMin, -kBadCoordinate, kBadCoordinate));
    int x1 = ARGBRoundHalfAway(std::clamp(s.XMax, -kBadCoordinate, kBadCoordinate));
    if (x1 < 0 || x0 >= w) continue;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, w - 1);
    if (x1 > x0) FillSpan(ScanLine(row) + x0, x1 - x0, c, mode);
  }
}

namespace {

void DrawTwoImages(const TARGB8888& first, TARGB8888* dst, const TARGB8888& second, const TARGBQuad& quad,
                   uint32_t addColour, uint32_t mulColour, int opacity, TBlendMode mode, int clipTop, int clipBottom,
                   const TTwoImageParams& params) {
  TARGBQuad q = quad;
  // Each image's coordinates are clamped to its own size.
  ClampSource(q.u, q.v, first.GetWidth(), first.GetHeight());
  ClampSource(q.u2, q.v2, second.GetWidth(), second.GetHeight());
  const float* attrs[4] = {q.u, q.v, q.u2, q.v2};
  TRowRange rows;
  if (!BuildQuadSpans(*dst, q, attrs, 4, clipTop, clipBottom, rows)) return;
  const TSpanBlender blend(addColour, mulColour, opacity, mode);
  const auto& k = TransformKernels();
  const TARGB8888* images[2] = {&first, &second};
  std::vector<uint32_t> p(static_cast<size_t>(dst->GetWidth())), s(p.size());
  for (int row = rows.first; row <= rows.last; ++row) {
    if (!ARGBRowVisible(row)) continue;
    TSpanWalk w;
    if (!PrepareSpan(dst->Spans()[row], dst->GetWidth(), images, 2, w)) continue;
    // Both images are gathered over the same span, already shortened to fit both; the combine
    // kernel leaves its result in p, which is what gets blended.
    GatherSpan(k, p.data(), first, w, 0);
    GatherSpan(k, s.data(), second, w, 1);
    switch (params.kind) {
      case TTwoImageKind::Crossfade:
        k.CrossfadeRow(p.data(), s.data(), w.count, params.amount);
        break;
      case TTwoImageKind::Rule:
        k.RuleRow(p.data(), s.data(), w.count, params.offset, params.shift);
        break;
      case TTwoImageKind::Masked:
        k.MaskedRow(p.data(), s.data(), w.count, params.amount);
        break;
    }
    blend.Blend(dst->ScanLine(row) + w.x0, p.data(), w.count);
  }
}

bool TwoImagesDrawable(const TARGB8888& first, const TARGB8888* dst, const TARGB8888* second, const TARGBQuad& quad,
                       int opacity) {
  // The first image, the target and the second image must all have pixels.
  return dst && dst->HasPixels() && second && second->HasPixels() && first.HasPixels() && opacity >= 1 &&
         QuadIsSane(quad);
}

}  // namespace

void TARGB8888::DrawQuadCrossfade(TARGB8888* dst, const TARGB8888* second, const TARGBQuad& quad, uint32_t addColour,
                                  uint32_t mulColour, int opacity, int ratio, TBlendMode mode, int clipTop,
                                  int clipBottom) const {
  if (!TwoImagesDrawable(*this, dst, second, quad, opacity)) return;
  ratio = ClampByte(ratio);
  // Ratio 0 shows only this image and 255 only the second, each drawn alone with no second gather.
  if (ratio == 0) return DrawQuad(dst, quad, addColour, mulColour, opacity, mode, clipTop, clipBottom);
  if (ratio == 255) return second->DrawQuad(dst, quad, addColour, mulColour, opacity, mode, clipTop, clipBottom);
  DrawTwoImages(*this, dst, *second, quad, addColour, mulColour, opacity, mode, clipTop, clipBottom,
                {TTwoImageKind::Crossfade, ratio});
}

void TARGB8888::DrawQuadRule(TARGB8888* dst, const TARGB8888* rule, const TARGBQuad& quad, uint32_t addColour,
                             uint32_t mulColour, int opacity, int progress, int vagueness, TBlendMode mode, int clipTop,
                             int clipBottom) const {
  if (!TwoImagesDrawable(*this, dst, rule, quad, opacity)) return;
  progress = ClampByte(progress);
  // Progress 0 draws nothing and 255 draws this image whole.
  if (progress == 0) return;
  if (progress == 255) return DrawQuad(dst, quad, addColour, mulColour, opacity, mode, clipTop, clipBottom);
  TTwoImageParams params{TTwoImageKind::Rule, progress};
  params.shift = RuleVaguenessShift(vagueness);
  const int w = 1 << params.shift, k = 256 / w;
  // offset runs from 255 at progress 0 down to -k at 255: with shift 3, k = 32, and progress 128
  // gives 127 * 287 / 255 - 32 = 110.
  params.offset = ((255 - progress) * (k + 255)) / 255 - k;
  DrawTwoImages(*this, dst, *rule, quad, addColour, mulColour, opacity, mode, clipTop, clipBottom, params);
}

void TARGB8888::DrawQuadMasked(TARGB8888* dst, const TARGB8888* mask, const TARGBQuad& quad, uint32_t addColour,
                               uint32_t mulColour, int opacity, int factor, TBlendMode mode, int clipTop,
                               int clipBottom) const {
  if (!TwoImagesDrawable(*this, dst, mask, quad, opacity)) return;
  factor = ClampByte(factor);
  // Factor 0 draws this image alone; 255 has no shortcut and goes through the masked combine.
  if (factor == 0) return DrawQuad(dst, quad, addColour, mulColour, opacity, mode, clipTop, clipBottom);
  DrawTwoImages(*this, dst, *mask, quad, addColour, mulColour, opacity, mode, clipTop, clipBottom,
                {TTwoImageKind::Masked, factor});
}

}  // namespace vnrun
