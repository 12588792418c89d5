#include <emmintrin.h>

#include <cstring>

#include "graphics/glyph_blend.h"

namespace vnrun {

void GlyphBlendRowSse2(uint32_t* dst, const uint8_t* coverage, int count, uint32_t colour) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i colourWords = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
  const __m128i alphaWord = _mm_set1_epi32(static_cast<int>(colour >> 24));
  const uint32_t freshRgb = ((255 * ((colour >> 16) & 255)) >> 8) << 16 | ((255 * ((colour >> 8) & 255)) >> 8) << 8 |
                            ((255 * (colour & 255)) >> 8);
  const __m128i fresh = _mm_set1_epi32(static_cast<int>(freshRgb));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    uint32_t cov4;
    std::memcpy(&cov4, coverage + i, 4);
    if (cov4 == 0) continue;
    const __m128i cov = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(cov4)), zero), zero);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));

    __m128i k = _mm_srli_epi32(cov, 1);
    k = _mm_or_si128(k, _mm_slli_epi32(k, 16));
    const __m128i kLo = _mm_unpacklo_epi32(k, k), kHi = _mm_unpackhi_epi32(k, k);
    __m128i lo = _mm_unpacklo_epi8(d, zero), hi = _mm_unpackhi_epi8(d, zero);
    lo = _mm_add_epi16(lo, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(colourWords, lo), kLo), 7));
    hi = _mm_add_epi16(hi, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(colourWords, hi), kHi), 7));
    const __m128i blended = _mm_packus_epi16(lo, hi);

    // c x alpha fits 16 bits; its high byte lands in the alpha byte.
    const __m128i onClear =
        _mm_or_si128(_mm_and_si128(_mm_slli_epi32(_mm_mullo_epi16(cov, alphaWord), 16), alphaMask), fresh);
    const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(d, alphaMask), zero);
    const __m128i skip = _mm_cmpeq_epi32(cov, zero);
    __m128i out = _mm_or_si128(_mm_and_si128(clear, onClear), _mm_andnot_si128(clear, blended));
    out = _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
  }
  if (i < count) GlyphBlendRowScalar(dst + i, coverage + i, count - i, colour);
}

}  // namespace vnrun
