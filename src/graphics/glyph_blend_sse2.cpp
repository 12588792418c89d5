/*
 * SSE2 form of the glyph blend, handling four pixels per step. The constants are built once per
 * row call or once per block, and fewer than four leftover pixels are finished by the scalar row.
 * Each group blends all four lanes, then uses AND/ANDNOT masks to choose per pixel among the
 * blended value, the transparent-target value and the original. Its results must match the scalar
 * reference bit for bit.
 */
#include <emmintrin.h>

#include <cstring>

#include "graphics/glyph_blend.h"

namespace vnrun {

namespace {

struct TColourConsts {
  __m128i zero, alphaMask, colourWords, alphaWord, fresh;
  explicit TColourConsts(uint32_t colour) {
    zero = _mm_setzero_si128();
    alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    colourWords = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
    alphaWord = _mm_set1_epi32(static_cast<int>(colour >> 24));
    const uint32_t rgb = ((255 * ((colour >> 16) & 255)) >> 8) << 16 | ((255 * ((colour >> 8) & 255)) >> 8) << 8 |
                         ((255 * (colour & 255)) >> 8);
    fresh = _mm_set1_epi32(static_cast<int>(rgb));
  }
};

inline void BlendRow(uint32_t* dst, const uint8_t* coverage, int count, uint32_t colour, const TColourConsts& k) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    uint32_t cov4;
    std::memcpy(&cov4, coverage + i, 4);
    // Skips four pixels whose coverage bytes are all zero; the memcpy reads them without any
    // alignment requirement.
    if (cov4 == 0) continue;
    const __m128i cov =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(cov4)), k.zero), k.zero);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));

    __m128i half = _mm_srli_epi32(cov, 1);
    // k now sits in both 16-bit words of each lane. Unpacking half with itself gives four copies
    // for pixels 0-1 and for pixels 2-3, lining up with the channel words of lo and hi.
    half = _mm_or_si128(half, _mm_slli_epi32(half, 16));
    const __m128i halfLo = _mm_unpacklo_epi32(half, half), halfHi = _mm_unpackhi_epi32(half, half);
    __m128i lo = _mm_unpacklo_epi8(d, k.zero), hi = _mm_unpackhi_epi8(d, k.zero);
    lo = _mm_add_epi16(lo, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(k.colourWords, lo), halfLo), 7));
    // (colourWord - channel) x k lies within ±32385, so the 16-bit multiply cannot overflow; the
    // arithmetic shift then divides by 128, and packus clamps the result back to 0..255.
    hi = _mm_add_epi16(hi, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(k.colourWords, hi), halfHi), 7));
    const __m128i blended = _mm_packus_epi16(lo, hi);

    // c x alpha fits 16 bits; its high byte lands in the alpha byte.
    const __m128i onClear =
        _mm_or_si128(_mm_and_si128(_mm_slli_epi32(_mm_mullo_epi16(cov, k.alphaWord), 16), k.alphaMask), k.fresh);
    const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(d, k.alphaMask), k.zero);
    const __m128i skip = _mm_cmpeq_epi32(cov, k.zero);
    __m128i out = _mm_or_si128(_mm_and_si128(clear, onClear), _mm_andnot_si128(clear, blended));
    // The zero-coverage select comes last, so such pixels keep d even on transparent targets.
    out = _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
  }
  if (i < count) GlyphBlendRowScalar(dst + i, coverage + i, count - i, colour);
}

}  // namespace

void GlyphBlendRowSse2(uint32_t* dst, const uint8_t* coverage, int count, uint32_t colour) {
  BlendRow(dst, coverage, count, colour, TColourConsts(colour));
}

void GlyphBlendBlockSse2(uint32_t* dst, ptrdiff_t dstStep, const uint8_t* coverage, ptrdiff_t coverageStride, int count,
                         int rows, uint32_t colour) {
  const TColourConsts k(colour);
  for (int r = 0; r < rows; ++r, dst += dstStep, coverage += coverageStride) BlendRow(dst, coverage, count, colour, k);
}

}  // namespace vnrun
