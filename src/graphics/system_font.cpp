#include "graphics/system_font.h"

#include <algorithm>

#include "graphics/argb8888.h"
#include "graphics/font_faces.h"
#include "graphics/font_slots.h"
#include "graphics/glyph_blend.h"
#include "graphics/system_font_cache.h"

namespace vnrun {

namespace {

uint32_t LayerColour(uint32_t colour, uint32_t multiplier, uint8_t flags) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= (((colour >> shift) & 255) * ((multiplier >> shift) & 255) / 255) << shift;
  if (flags & 1) out = (out & 0xFF000000u) | (multiplier & 0x00FFFFFFu);
  return out;
}

}  // namespace

TFontLayerTable PlainFontLayers() {
  TFontLayerTable table;
  table.Multiplier[0] = 0xFFFFFFFFu;
  return table;
}

TSystemFont::TSystemFont() = default;

void TSystemFont::SetFaceName(const std::string& name) {
  faceName_ = (!name.empty() && name[0] == '@') ? name.substr(1) : name;
  advances64_.clear();
}

void TSystemFont::DrawChar(TARGB8888& bitmap, int x, int y, uint32_t code, int width, int height, uint32_t colour,
                           bool vertical) {
  if (code == 0x20 || code == 0x8140 || !bitmap.HasPixels()) return;
  TSystemFontCache& cache = Cache ? *Cache : GSystemFontCache();
  const TGlyphRowFn blendRow = GlyphBlendRow();
  for (int layer = 0; layer < kFontLayerCount; ++layer) {
    const uint32_t layerColour = LayerColour(colour, Layers.Multiplier[layer], Layers.Flags[layer]);
    if ((layerColour >> 24) == 0) continue;
    const TSystemGlyph& glyph =
        cache.GetGlyph(faceName_, Style, code, width, height, AAFactor, Layers.Weight[layer] * 100);
    if (glyph.InkLeft >= glyph.InkRight) continue;
    int px = x + Layers.OffsetX[layer], py = y + Layers.OffsetY[layer];
    if (Centre && !vertical) px += std::max((width - glyph.Advance) / 2, 0);
    int dx = px + glyph.InkLeft, dy = py + glyph.InkTop;
    int sl = glyph.InkLeft, st = glyph.InkTop, sr = glyph.InkRight, sb = glyph.InkBottom;
    if (ARGBClipBlit(glyph.Width, glyph.Height, bitmap.GetWidth(), bitmap.GetHeight(), dx, dy, sl, st, sr, sb))
      continue;
    for (int r = 0; r < sb - st; ++r) {
      if (!ARGBRowVisible(dy + r)) continue;
      blendRow(bitmap.ScanLine(dy + r) + dx, glyph.Coverage.data() + static_cast<size_t>(st + r) * glyph.Width + sl,
               sr - sl, layerColour);
    }
  }
}

int TSystemFont::Advance64(uint32_t code) {
  auto it = advances64_.find(code);
  if (it != advances64_.end()) return it->second;
  const int advance = MeasureAdvance64(ResolveFontFace(faceName_), code);
  advances64_.emplace(code, advance);
  return advance;
}

void TSystemFont::TextExtent(const std::string& text, int width, int height, int& outWidth, int& outHeight) {
  int64_t sum = 0;
  ForEachSystemFontCode(text, [&](uint32_t code) { sum += Advance64(code); });
  outWidth = static_cast<int>(sum * width / 64);
  outHeight = static_cast<int>(int64_t{64} * height / 64);
}

}  // namespace vnrun
