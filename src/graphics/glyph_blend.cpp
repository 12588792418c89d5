/*
 * Holds the scalar reference blend and picks the row and block blenders for the CPU's active SIMD
 * level. The block form simply repeats the row form once per row, stepping both pointers.
 */
#include "graphics/glyph_blend.h"

#include "graphics/cpu_dispatch.h"

namespace vnrun {

void GlyphBlendRowScalar(uint32_t* dst, const uint8_t* coverage, int count, uint32_t colour) {
  const int ca = colour >> 24;
  // Each colour channel is scaled by 255/256 (255 becomes 254), and this value is written
  // unchanged onto every transparent target.
  const uint32_t fresh = ((255 * ((colour >> 16) & 255)) >> 8) << 16 | ((255 * ((colour >> 8) & 255)) >> 8) << 8 |
                         ((255 * (colour & 255)) >> 8);
  for (int i = 0; i < count; ++i) {
    const int c = coverage[i];
    if (c == 0) continue;
    const uint32_t d = dst[i];
    if ((d >> 24) == 0) {
      dst[i] = static_cast<uint32_t>((ca * c) >> 8) << 24 | fresh;
      continue;
    }
    // k runs from 0 to 127, so (cc - dc) * k stays within ±32385 and >> 7 divides by 128. For
    // example, c = 255 moves a 0 channel towards 255 by 32385 >> 7 = 253.
    const int k = c >> 1;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const int dc = (d >> shift) & 255, cc = (colour >> shift) & 255;
      out |= static_cast<uint32_t>(dc + (((cc - dc) * k) >> 7)) << shift;
    }
    dst[i] = out;
  }
}

void GlyphBlendBlockScalar(uint32_t* dst, ptrdiff_t dstStep, const uint8_t* coverage, ptrdiff_t coverageStride,
                           int count, int rows, uint32_t colour) {
  for (int r = 0; r < rows; ++r, dst += dstStep, coverage += coverageStride)
    GlyphBlendRowScalar(dst, coverage, count, colour);
}

TGlyphBlockFn GlyphBlendBlock() {
  switch (ActiveSimdLevel()) {
    case TSimdLevel::Avx2:
      return GlyphBlendBlockAvx2;
    case TSimdLevel::Sse2:
      return GlyphBlendBlockSse2;
    default:
      return GlyphBlendBlockScalar;
  }
}

TGlyphRowFn GlyphBlendRow() {
  switch (ActiveSimdLevel()) {
    case TSimdLevel::Avx2:
      return GlyphBlendRowAvx2;
    case TSimdLevel::Sse2:
      return GlyphBlendRowSse2;
    default:
      return GlyphBlendRowScalar;
  }
}

}  // namespace vnrun
