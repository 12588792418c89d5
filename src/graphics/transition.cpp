// Whole-rectangle blends of the transitions (crossfade, rule dissolve, rule
// draw, colour blend, 50 % average), the alpha-channel operations, and the
// copy into the display's back buffer. All four channels blend, alpha
// included; every column of the rectangle is processed, odd widths too.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "graphics/argb8888.h"
#include "graphics/blend.h"
#include "graphics/dddd7.h"
#include "graphics/surface_convert.h"

namespace vnrun {

namespace {

// Vagueness outside 0..7 is taken as 3.
int ClampVagueness(int v) { return (v < 0 || v > 7) ? 3 : v; }

// Rule threshold for progress t (0..255) and edge width 2^shift.
int RuleOffset(int t, int shift) {
  const int k = 256 >> shift;
  // With shift 3, k is 32: t 0 gives -32, t 128 gives 36736 / 255 - 32 = 112, and t 255 gives 287
  // - 32 = 255. The threshold therefore climbs from -k to 255, and with shift 0 it spans -256 to
  // 255.
  return (t * (k + 255)) / 255 - k;
}

// A rectangle of rows: straight from an image, or from a copy of it when the
// image is also the destination (so rows written early never feed rows
// read later).
class TSourceRows {
 public:
  TSourceRows(const TARGB8888* img, const TARGB8888* dst, int sl, int st, int w, int h)
      : img_(img), left_(sl), top_(st), w_(w) {
    // Only an image that shares the destination's bitmap is copied, and only when BlendRect passes
    // dst, which it does when the rectangle moves.
    if (img && dst && img->Bitmap() == dst->Bitmap()) {
      copy_.resize(static_cast<size_t>(w) * h);
      for (int r = 0; r < h; ++r)
        std::copy_n(img->ScanLine(st + r) + sl, w, copy_.begin() + static_cast<ptrdiff_t>(r) * w);
    }
  }
  const uint32_t* Row(int r) const {
    if (!img_) return nullptr;
    // Copied rows start at index 0, so r is relative to the rectangle's top in both cases.
    return copy_.empty() ? img_->ScanLine(top_ + r) + left_ : copy_.data() + static_cast<ptrdiff_t>(r) * w_;
  }

 private:
  const TARGB8888* img_;
  int left_, top_, w_;
  std::vector<uint32_t> copy_;
};

// Two-input row loop over a clipped rectangle of w x h source pixels, rows
// [rowFrom, rowTo) of it, written at (dx, dy) of dst.
template <class F>
void BlendRect(const TARGB8888* a, const TARGB8888* b, TARGB8888* dst, int dx, int dy, int sl, int st, int w, int h,
               int rowFrom, int rowTo, F rowFn) {
  // When the rectangle has not moved, each output row reads only the pixels it writes, so no copy
  // is needed. When it has moved, an overlapping source could be overwritten before it is read.
  const bool moved = dx != sl || dy != st;
  const TSourceRows ra(a, moved ? dst : nullptr, sl, st, w, h), rb(b, moved ? dst : nullptr, sl, st, w, h);
  const TARGBRowPlan plan = ARGBPlanRows(dy + rowFrom, rowTo - rowFrom);
  // Row r is relative to the source top. The plan is made for destination rows starting at dy +
  // rowFrom, and only the planned rows are written.
  for (int i = 0, r = rowFrom + plan.First; i < plan.Count; ++i, r += plan.Step) {
    const uint32_t* pa = ra.Row(r);
    const uint32_t* pb = rb.Row(r);
    uint32_t* out = dst->ScanLine(dy + r) + dx;
    const bool ahead = i + 1 < plan.Count;
    const int rn = r + plan.Step;
    // These are the next planned row of each input and of the destination, or null on the last
    // planned row or when the input is absent.
    const TARGBNextRow na{ahead ? ra.Row(rn) : nullptr};
    const TARGBNextRow nb{ahead ? rb.Row(rn) : nullptr};
    const TARGBNextRow nd{ahead ? dst->ScanLine(dy + rn) + dx : nullptr};
    // Columns are handed out in chunks starting at c, and pb stays null for single-input blends.
    ARGBRunRowChunked(w, {na, nb, nd}, [&](int c, int n) { rowFn(out + c, pa + c, pb ? pb + c : nullptr, n); });
  }
}

// The shared frame: clip self's rectangle to dst at (dx, dy); b (when given)
// must cover the clipped source rectangle. False = nothing to do.
bool ClipFrame(const TARGB8888* self, const TARGB8888* dst, const TARGB8888* b, int& dx, int& dy, int& sl, int& st,
               int& sr, int& sb) {
  if (!self->HasPixels() || !dst || !dst->HasPixels()) return false;
  // ClipBlit narrows dx, dy and the source rectangle in place; a true result means nothing lands
  // on dst.
  if (self->ClipBlit(dst, dx, dy, sl, st, sr, sb)) return false;
  if (sr - sl < 1 || sb - st < 1) return false;
  // b is read at the same source coordinates, so it must reach at least sr and sb.
  if (b && (!b->HasPixels() || b->GetWidth() < sr || b->GetHeight() < sb)) return false;
  return true;
}

}  // namespace

void TARGB8888::CrossfadeTo(TARGB8888* dst, const TARGB8888* b, int dx, int dy, int sL, int sT, int sR, int sB,
                            int ratio) const {
  if (!b) return;
  if (!ClipFrame(this, dst, b, dx, dy, sL, sT, sR, sB)) return;
  // The blend kernel takes the halved weight rather than the ratio: ratio 64 gives (255 - 64) >> 1
  // = 95.
  const int f = (255 - std::clamp(ratio, 0, 255)) >> 1;
  const TBlendKernels& k = BlendKernels();
  BlendRect(this, b, dst, dx, dy, sL, sT, sR - sL, sB - sT, 0, sB - sT,
            [&](uint32_t* out, const uint32_t* pa, const uint32_t* pb, int n) { k.CrossfadeRow(out, pa, pb, n, f); });
}

void TARGB8888::RuleDissolveTo(TARGB8888* dst, const TARGB8888* b, int dx, int dy, int sL, int sT, int sR, int sB,
                               int progress, int vagueness) const {
  // A progress of 0 or below leaves dst untouched.
  if (!b || progress < 1) return;
  if (!ClipFrame(this, dst, b, dx, dy, sL, sT, sR, sB)) return;
  const int w = sR - sL, h = sB - sT;
  // b must also cover the rectangle at the destination position.
  if (b->GetWidth() < dx + w || b->GetHeight() < dy + h) return;
  const int shift = ClampVagueness(vagueness);
  // Progress above 255 counts as 255, which is where the offset reaches 255.
  const int offset = RuleOffset(std::min(progress, 255), shift);
  const TBlendKernels& k = BlendKernels();
  BlendRect(
      this, b, dst, dx, dy, sL, sT, w, h, 0, h,
      [&](uint32_t* out, const uint32_t* pa, const uint32_t* pb, int n) { k.RuleRow(out, pa, pb, n, offset, shift); });
}

void TARGB8888::DrawRule(TARGB8888* dst, int dx, int dy, const TARGBRect& src, const TARGBColourStage& /*stage*/,
                         int progress, int vagueness, TARGBRowClip clip) const {
  int sL = src.Left, sT = src.Top, sR = src.Right, sB = src.Bottom;
  const int clipTop = clip.Top, clipBottom = clip.Bottom;
  if (progress < 1) return;
  if (!ClipFrame(this, dst, nullptr, dx, dy, sL, sT, sR, sB)) return;
  const int h = sB - sT;
  // Clip rows are destination rows; subtracting dy turns them into rows of the rectangle, clamped
  // to 0..h, so e.g. clipTop -5 with dy 10 gives 0. The 64-bit subtraction cannot overflow for
  // extreme clip values.
  const int from = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(clipTop) - dy, 0, h));
  const int to = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(clipBottom) - dy, 0, h));
  if (from >= to) return;
  const int shift = ClampVagueness(vagueness);
  const int offset = RuleOffset(std::min(progress, 255), shift);
  const TBlendKernels& k = BlendKernels();
  BlendRect(
      this, nullptr, dst, dx, dy, sL, sT, sR - sL, h, from, to,
      [&](uint32_t* out, const uint32_t* pa, const uint32_t*, int n) { k.RuleRow(out, pa, out, n, offset, shift); });
}

void TARGB8888::ColourBlendTo(TARGB8888* b, int x1, int y1, int x2, int y2, uint32_t colour, TBlendMode mode) const {
  if (!HasPixels() || !b || !b->HasPixels()) return;
  if (NormaliseRect(x1, y1, x2, y2)) return;
  // B is written at the same coordinates; keep to what both images hold.
  x2 = std::min(x2, b->GetWidth());
  y2 = std::min(y2, b->GetHeight());
  const int w = x2 - x1, h = y2 - y1;
  if (w < 1 || h < 1) return;
  // An opaque colour in Alpha mode is treated as Copy and filled with SetRow.
  if (mode == TBlendMode::Alpha && (colour >> 24) == 255) mode = TBlendMode::Copy;
  const int kernel = SelectBlendKernel(mode);
  const TBlendKernels& k = BlendKernels();
  const TARGBRowPlan plan = ARGBPlanRows(y1, h);
  for (int i = 0, y = y1 + plan.First; i < plan.Count; ++i, y += plan.Step) {
    uint32_t* out = b->ScanLine(y) + x1;
    if (kernel == kKernelCopy)
      k.SetRow(out, w, colour);
    else
      k.FillRow[kernel](out, ScanLine(y) + x1, w, colour);
  }
}

void TARGB8888::AverageTo(TARGB8888* dst, int dx, int dy, int sL, int sT, int sR, int sB) const {
  if (!ClipFrame(this, dst, nullptr, dx, dy, sL, sT, sR, sB)) return;
  const TBlendKernels& k = BlendKernels();
  // This is a one-input blend: pb is null and only this image's rows are read.
  BlendRect(this, nullptr, dst, dx, dy, sL, sT, sR - sL, sB - sT, 0, sB - sT,
            [&](uint32_t* out, const uint32_t* pa, const uint32_t*, int n) { k.AverageRow(out, pa, n); });
}

void TARGB8888::SetAlphaRect(int x1, int y1, int x2, int y2, int alpha) {
  alpha = std::clamp(alpha, 0, 255);
  if (!HasPixels()) return;
  // This is checked before NormaliseRect, which may change the coordinates.
  const bool whole = x1 == 0 && y1 == 0 && x2 == GetWidth() && y2 == GetHeight();
  if (NormaliseRect(x1, y1, x2, y2)) return;
  const int w = x2 - x1, h = y2 - y1;
  if (w < 1 || h < 1) return;
  const TBlendKernels& k = BlendKernels();
  for (int y = y1; y < y2; ++y) k.SetAlphaRow(ScanLine(y) + x1, w, static_cast<uint32_t>(alpha));
  // Any alpha below 255 marks the image as transparent. Only an opaque fill of the whole image
  // clears the mark, since a partial fill leaves the other pixels as they were.
  if (alpha < 255)
    Transparent = true;
  else if (whole)
    Transparent = false;
}

void TARGB8888::CopyBlueToAlpha(const TARGB8888* b) {
  if (!HasPixels() || !b || !b->HasPixels()) return;
  // Only the overlap of both images, measured from the top-left corner, is copied.
  const int w = std::min(GetWidth(), b->GetWidth()), h = std::min(GetHeight(), b->GetHeight());
  const TBlendKernels& k = BlendKernels();
  for (int y = 0; y < h; ++y) k.BlueToAlphaRow(ScanLine(y), b->ScanLine(y), w);
}

bool TARGB8888::CopyToSurface(TDDDD7* display, int dx, int dy, int sL, int sT, int sR, int sB) const {
  TDDDDGenSurface* back = display ? display->BackBuffer() : nullptr;
  if (!back) return false;
  TSurfaceDesc desc;
  if (!back->Lock(desc)) return false;
  // The conversion's result is ignored; the buffer is unlocked afterwards, and true is returned
  // whenever the lock succeeded.
  ARGBConvertSurfaceRows(this, desc, dx, dy, sL, sT, sR, sB);
  back->Unlock();
  return true;
}

void TARGB8888::BitBltTo(const TSurfaceDesc& target, int x, int y, int left, int top, int right, int bottom) const {
  // A blit is not a screen draw: every row, whatever the field parity.
  TARGBAlternateLineScope off(false);
  ARGBConvertSurfaceRows(this, target, x, y, left, top, right, bottom);
}

bool ARGBConvertSurfaceRows(const TARGB8888* image, const TSurfaceDesc& desc, int dx, int dy, int sL, int sT, int sR,
                            int sB) {
  // Every path returns true, including empty input, a missing surface, full clipping and an
  // unknown pixel depth.
  if (!image || !image->HasPixels() || !desc.Bits || desc.Width <= 0 || desc.Height <= 0) return true;
  if (ARGBClipBlit(image->GetWidth(), image->GetHeight(), desc.Width, desc.Height, dx, dy, sL, sT, sR, sB)) return true;
  const int w = sR - sL, h = sB - sT;
  const TBlendKernels& k = BlendKernels();
  void (*row)(uint8_t*, const uint32_t*, int) = nullptr;
  int bytes = 0;
  switch (desc.Format.BitCount) {
    case 32:
      row = k.ToSurface32, bytes = 4;
      break;
    case 24:
      row = k.ToSurface24, bytes = 3;
      break;
    case 16:
      // A green mask of 0x07E0 means six green bits, so 565; any other 16-bit mask takes the 555
      // writer.
      row = desc.Format.GMask == 0x07E0 ? k.ToSurface565 : k.ToSurface555;
      bytes = 2;
      break;
    default:
      return true;
  }
  const TARGBRowPlan plan = ARGBPlanRows(dy, h);
  for (int i = 0, j = plan.First; i < plan.Count; ++i, j += plan.Step) {
    // Rows are Pitch bytes apart and each pixel is bytes wide; ptrdiff_t keeps the offset from
    // overflowing int on tall surfaces.
    uint8_t* out = desc.Bits + static_cast<ptrdiff_t>(dy + j) * desc.Pitch + static_cast<ptrdiff_t>(dx) * bytes;
    const uint32_t* in = image->ScanLine(sT + j) + sL;
    const TARGBNextRow next{i + 1 < plan.Count ? image->ScanLine(sT + j + plan.Step) + sL : nullptr};
    ARGBRunRowChunked(w, {next}, [&](int c, int n) { row(out + static_cast<ptrdiff_t>(c) * bytes, in + c, n); });
  }
  return true;
}

}  // namespace vnrun
