/*
 * Draws system-font characters into an ARGB bitmap layer by layer, and measures text widths.
 * DrawChar fetches each layer's glyph from a TSystemFontCache (the one in Cache, else the
 * process-wide one), scales the text colour by the layer's multiplier, and hands the clipped
 * coverage span to the routine GlyphBlendBlock returns. TextExtent splits the text with
 * ForEachSystemFontCode and sums advances measured at height 64, memoised per code in advances64_;
 * SetFaceName empties that memo, so stored advances belong to the current face.
 */
#include "graphics/system_font.h"

#include <algorithm>

#include "graphics/argb8888.h"
#include "graphics/font_faces.h"
#include "graphics/font_slots.h"
#include "graphics/glyph_blend.h"
#include "graphics/system_font_cache.h"

namespace vnrun {

namespace {

// Each of the four 8-bit channels is multiplied separately and truncated: colour 0xFF804020 with
// multiplier 0x80FFFFFF gives alpha 255 * 128 / 255 = 128 and the RGB unchanged, 0x80804020. With
// flag bit 0 the RGB becomes the multiplier's own, only the alpha product kept.
uint32_t LayerColour(uint32_t colour, uint32_t multiplier, uint8_t flags) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= (((colour >> shift) & 255) * ((multiplier >> shift) & 255) / 255) << shift;
  if (flags & 1) out = (out & 0xFF000000u) | (multiplier & 0x00FFFFFFu);
  return out;
}

}  // namespace

// Layers 1 to 15 keep a zero multiplier, which DrawChar skips because its alpha is 0.
TFontLayerTable PlainFontLayers() {
  TFontLayerTable table;
  table.Multiplier[0] = 0xFFFFFFFFu;
  return table;
}

TSystemFont::TSystemFont() = default;

void TSystemFont::SetFaceName(const std::string& name) {
  // Without the "@" a vertical face name and its horizontal form give the same cache keys and the
  // same resolved face.
  faceName_ = (!name.empty() && name[0] == '@') ? name.substr(1) : name;
  // Advances were measured with the previous face; keeping them would give wrong extents.
  advances64_.clear();
}

void TSystemFont::DrawChar(TARGB8888& bitmap, int x, int y, uint32_t code, int width, int height, uint32_t colour,
                           bool vertical) {
  // The half-width space 0x20 and the full-width space 0x8140 have no ink, so they return before
  // any glyph is looked up or rendered.
  if (code == 0x20 || code == 0x8140 || !bitmap.HasPixels()) return;
  TSystemFontCache& cache = Cache ? *Cache : GSystemFontCache();
  const TGlyphBlockFn blend = GlyphBlendBlock();
  const int targetWidth = bitmap.GetWidth();
  for (int layer = 0; layer < kFontLayerCount; ++layer) {
    // A multiplier without alpha gives a colour without alpha: unused layer.
    if ((Layers.Multiplier[layer] >> 24) == 0) continue;
    const uint32_t layerColour = LayerColour(colour, Layers.Multiplier[layer], Layers.Flags[layer]);
    // A layer whose multiplier has alpha still draws nothing when the text colour's alpha makes
    // the product 0.
    if ((layerColour >> 24) == 0) continue;
    const TSystemGlyph& glyph =
        cache.GetGlyph(faceName_, Style, code, width, height, AAFactor, Layers.Weight[layer] * 100);
    // No ink (InkLeft not below InkRight), as for code 0 or a code without a Unicode value, leaves
    // nothing to blend.
    if (glyph.InkLeft >= glyph.InkRight) continue;
    int px = x + Layers.OffsetX[layer], py = y + Layers.OffsetY[layer];
    // Centring moves a narrow glyph to the middle of the cell: cell width 24 and advance 12 shift
    // it 6 pixels right; a glyph wider than the cell is never moved left.
    if (Centre && !vertical) px += std::max((width - glyph.Advance) / 2, 0);
    int dx = px + glyph.InkLeft, dy = py + glyph.InkTop;
    int sl = glyph.InkLeft, st = glyph.InkTop, sr = glyph.InkRight, sb = glyph.InkBottom;
    // A true answer means clipping to the target left nothing; otherwise dx, dy and the ink
    // rectangle have been narrowed to the visible part.
    if (ARGBClipBlit(glyph.Width, glyph.Height, targetWidth, bitmap.GetHeight(), dx, dy, sl, st, sr, sb)) continue;
    // Widen the span to whole vector groups where glyph and target allow:
    // coverage outside the ink is 0, which leaves pixels as they are.
    int extra = ((sr - sl + 7) & ~7) - (sr - sl);
    const int right = std::min({extra, glyph.Width - sr, targetWidth - (dx + sr - sl)});
    sr += right;
    extra -= right;
    const int left = std::min({extra, sl, dx});
    sl -= left;
    dx -= left;
    // The plan gives the first row, the step between drawn rows and their count; both strides are
    // multiplied by Step so glyph and target rows stay paired.
    const TARGBRowPlan plan = ARGBPlanRows(dy, sb - st);
    if (plan.Count <= 0) continue;
    blend(bitmap.ScanLine(dy + plan.First) + dx, bitmap.RowStep() * plan.Step,
          glyph.Coverage.data() + static_cast<size_t>(st + plan.First) * glyph.Width + sl,
          static_cast<ptrdiff_t>(glyph.Width) * plan.Step, sr - sl, plan.Count, layerColour);
  }
}

int TSystemFont::Advance64(uint32_t code) {
  auto it = advances64_.find(code);
  if (it != advances64_.end()) return it->second;
  // A failed measurement of 0 is stored like any other, so it is not tried again.
  const int advance = MeasureAdvance64(ResolveFontFace(faceName_), code);
  advances64_.emplace(code, advance);
  return advance;
}

void TSystemFont::TextExtent(const std::string& text, int width, int height, int& outWidth, int& outHeight) {
  int64_t sum = 0;
  ForEachSystemFontCode(text, [&](uint32_t code) { sum += Advance64(code); });
  // The sum is in pixels at size 64, so it scales by width / 64: advances 64 and 32 at width 24
  // give 96 * 24 / 64 = 36. The 64-bit sum keeps long texts from overflowing before the division.
  outWidth = static_cast<int>(sum * width / 64);
  // The 64 / 64 step leaves the cell height as it is.
  outHeight = static_cast<int>(int64_t{64} * height / 64);
}

}  // namespace vnrun
