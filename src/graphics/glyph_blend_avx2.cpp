/*
 * AVX2 form of the glyph blend, handling eight pixels per step. The colour constants are built
 * once per row call or once per block, and the remaining 0 to 7 pixels go to the SSE2 row. Each
 * group blends all eight lanes, then patches in the transparent-target value and restores
 * zero-coverage pixels, so its output must equal the scalar reference.
 */
#include <immintrin.h>

#include <cstring>

#include "graphics/glyph_blend.h"

namespace vnrun {

namespace {

struct TColourConsts {
  __m256i zero, alphaMask, colourWords, alphaWord, fresh;
  explicit TColourConsts(uint32_t colour) {
    zero = _mm256_setzero_si256();
    alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // Each 128-bit half holds the colour's four channels twice as 16-bit words, matching the two
    // pixels that each unpack of d expands per half.
    colourWords = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(colour)), zero);
    alphaWord = _mm256_set1_epi32(static_cast<int>(colour >> 24));
    const uint32_t rgb = ((255 * ((colour >> 16) & 255)) >> 8) << 16 | ((255 * ((colour >> 8) & 255)) >> 8) << 8 |
                         ((255 * (colour & 255)) >> 8);
    fresh = _mm256_set1_epi32(static_cast<int>(rgb));
  }
};

inline void BlendRow(uint32_t* dst, const uint8_t* coverage, int count, uint32_t colour, const TColourConsts& k) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t cov8;
    std::memcpy(&cov8, coverage + i, 8);
    // Eight zero coverage bytes leave all eight pixels as they are.
    if (cov8 == 0) continue;
    const __m256i cov = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(cov8)));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));

    __m256i half = _mm256_srli_epi32(cov, 1);
    // This puts k in both 16-bit words of each pixel's lane. Unpacking half with itself then gives
    // four copies of k per pixel, in the same per-half order (pixels 0, 1, 4, 5 low; 2, 3, 6, 7
    // high) that unpacking d uses.
    half = _mm256_or_si256(half, _mm256_slli_epi32(half, 16));
    const __m256i halfLo = _mm256_unpacklo_epi32(half, half), halfHi = _mm256_unpackhi_epi32(half, half);
    __m256i lo = _mm256_unpacklo_epi8(d, k.zero), hi = _mm256_unpackhi_epi8(d, k.zero);
    lo = _mm256_add_epi16(lo, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(k.colourWords, lo), halfLo), 7));
    hi = _mm256_add_epi16(hi, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(k.colourWords, hi), halfHi), 7));
    __m256i out = _mm256_packus_epi16(lo, hi);

    // Transparent targets are rare on a message window: skip their colour
    // when none is in the group.
    const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(d, k.alphaMask), k.zero);
    if (!_mm256_testz_si256(clear, clear)) {
      const __m256i onClear = _mm256_or_si256(
          _mm256_and_si256(_mm256_slli_epi32(_mm256_mullo_epi16(cov, k.alphaWord), 16), k.alphaMask), k.fresh);
      out = _mm256_blendv_epi8(out, onClear, clear);
    }
    // Pixels with zero coverage inside a non-zero group get their original value back.
    out = _mm256_blendv_epi8(out, d, _mm256_cmpeq_epi32(cov, k.zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
  }
  if (i < count) GlyphBlendRowSse2(dst + i, coverage + i, count - i, colour);
}

}  // namespace

void GlyphBlendRowAvx2(uint32_t* dst, const uint8_t* coverage, int count, uint32_t colour) {
  BlendRow(dst, coverage, count, colour, TColourConsts(colour));
}

void GlyphBlendBlockAvx2(uint32_t* dst, ptrdiff_t dstStep, const uint8_t* coverage, ptrdiff_t coverageStride, int count,
                         int rows, uint32_t colour) {
  const TColourConsts k(colour);
  for (int r = 0; r < rows; ++r, dst += dstStep, coverage += coverageStride) BlendRow(dst, coverage, count, colour, k);
}

}  // namespace vnrun
