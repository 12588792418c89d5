#include "graphics/system_glyph.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/font_faces.h"
#include "graphics/sjis_code_point.h"

namespace vnrun {

namespace {

// The face that has the character: the named one, else the default face
// (Windows links fonts the same way); the named one with its missing-glyph
// box when neither has it.
TFontFace* FaceWithGlyph(TFontFace* face, char32_t ch, FT_UInt& glyph) {
  glyph = FT_Get_Char_Index(face->Face, ch);
  if (glyph != 0) return face;
  TFontFace* fallback = DefaultFontFace();
  if (fallback && fallback != face) {
    FT_UInt other = FT_Get_Char_Index(fallback->Face, ch);
    if (other != 0) {
      glyph = other;
      return fallback;
    }
  }
  return face;
}

// Setting the size costs as much as rendering a small glyph with some
// faces; runs of glyphs share one size.
bool SetPixelSize(FT_Face face, int width, int height) {
  if (face->size && face->size->metrics.x_ppem == width && face->size->metrics.y_ppem == height) return true;
  return FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(width), static_cast<FT_UInt>(height)) == 0;
}

}  // namespace

int ClampAAFactor(int factor) { return std::clamp(factor, 1, 16); }

void ReduceCoverage(const uint8_t* mask, int n, int width, int height, uint8_t* coverage) {
  const size_t stride = static_cast<size_t>(width) * n;
  if (n == 1) {
    std::memcpy(coverage, mask, static_cast<size_t>(width) * height);
    return;
  }
  // Column sums of each band of n rows first (a loop the compiler
  // vectorises), then n neighbouring sums per output pixel.
  std::vector<uint16_t> columns(stride);
  for (int y = 0; y < height; ++y) {
    const uint8_t* band = mask + static_cast<size_t>(y) * n * stride;
    std::fill(columns.begin(), columns.end(), 0);
    for (int by = 0; by < n; ++by, band += stride)
      for (size_t x = 0; x < stride; ++x) columns[x] = static_cast<uint16_t>(columns[x] + band[x]);
    uint8_t* out = coverage + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      unsigned sum = 0;
      for (int bx = 0; bx < n; ++bx) sum += columns[static_cast<size_t>(x) * n + bx];
      unsigned value;
      if (n == 2)
        value = sum >> 2;
      else if (n == 4)
        value = sum >> 4;
      else
        value = sum / static_cast<unsigned>(n * n);
      out[x] = static_cast<uint8_t>(value);
    }
  }
}

TSystemGlyph RenderSystemGlyph(TFontFace* face, uint32_t code, int width, int height, int aaFactor, int weight,
                               std::vector<uint8_t>& work) {
  TSystemGlyph glyph;
  if (width <= 0 || height <= 0) return glyph;
  width = std::min(width, kMaxGlyphWorkSide);
  height = std::min(height, kMaxGlyphWorkSide);
  int n = ClampAAFactor(aaFactor);
  while (n > 1 && (width * n > kMaxGlyphWorkSide || height * n > kMaxGlyphWorkSide)) --n;
  const int workWidth = width * n, workHeight = height * n;
  glyph.Width = width;
  glyph.Height = height;
  glyph.AdvanceHeight = height;
  glyph.Coverage.assign(static_cast<size_t>(width) * height, 0);
  glyph.Advance = code > 0xFF ? width : width / 2;

  const char32_t ch = SJISCodeToUnicode(code);
  if (!face || ch == 0) return glyph;
  FT_UInt index = 0;
  face = FaceWithGlyph(face, ch, index);
  FT_Face ft = face->Face;
  // The cell is as high as the enlarged height, and a full-width character
  // as wide as the enlarged width (the Windows faces' average character is
  // half of it).
  if (!SetPixelSize(ft, workWidth, workHeight)) return glyph;
  if (FT_Load_Glyph(ft, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return glyph;
  FT_GlyphSlot slot = ft->glyph;
  glyph.Advance = static_cast<int>(((slot->advance.x + 32) >> 6) / n);
  const int totalWeight = std::clamp(400 + weight, 0, 1000);
  if (totalWeight > 400 && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // FreeType's synthetic bold is one 24th of the em; weight 700 gets that.
    const FT_Pos strength = FT_MulFix(ft->units_per_EM, ft->size->metrics.y_scale) / 24 * (totalWeight - 400) / 300;
    FT_Outline_Embolden(&slot->outline, strength);
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return glyph;

  work.assign(static_cast<size_t>(workWidth) * workHeight, 0);
  const FT_Bitmap& bitmap = slot->bitmap;
  const int baseline = static_cast<int>(std::lround(workHeight * face->BaselineRatio));
  const int left = slot->bitmap_left, top = baseline - slot->bitmap_top;
  // The part of the rendered bitmap inside the work area.
  const int colFrom = std::max(0, -left), colTo = std::min<int>(bitmap.width, workWidth - left);
  for (unsigned row = 0; row < bitmap.rows && colFrom < colTo; ++row) {
    const int y = top + static_cast<int>(row);
    if (y < 0 || y >= workHeight) continue;
    const unsigned char* bits = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    uint8_t* out = work.data() + static_cast<size_t>(y) * workWidth + left;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (int col = colFrom; col < colTo; ++col)
        out[col] = static_cast<uint8_t>(-((bits[col >> 3] >> (7 - (col & 7))) & 1));
    } else {
      for (int col = colFrom; col < colTo; ++col) out[col] = bits[col] ? 255 : 0;
    }
  }
  ReduceCoverage(work.data(), n, width, height, glyph.Coverage.data());

  int inkLeft = width, inkRight = 0, inkTop = height, inkBottom = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = glyph.Coverage.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      if (!row[x]) continue;
      inkLeft = std::min(inkLeft, x);
      inkRight = std::max(inkRight, x + 1);
      inkTop = std::min(inkTop, y);
      inkBottom = std::max(inkBottom, y + 1);
    }
  }
  if (inkLeft < inkRight) {
    glyph.InkLeft = inkLeft;
    glyph.InkRight = inkRight;
    glyph.InkTop = inkTop;
    glyph.InkBottom = inkBottom;
  }
  return glyph;
}

int MeasureAdvance64(TFontFace* face, uint32_t code) {
  const char32_t ch = SJISCodeToUnicode(code);
  if (!face || ch == 0) return code > 0xFF ? 64 : 32;
  FT_UInt index = 0;
  face = FaceWithGlyph(face, ch, index);
  if (!SetPixelSize(face->Face, 64, 64)) return 0;
  if (FT_Load_Glyph(face->Face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return 0;
  return static_cast<int>((face->Face->glyph->advance.x + 32) >> 6);
}

}  // namespace vnrun
