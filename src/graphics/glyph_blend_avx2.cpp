#include <immintrin.h>

#include <cstring>

#include "graphics/glyph_blend.h"

namespace vnrun {

void GlyphBlendRowAvx2(uint32_t* dst, const uint8_t* coverage, int count, uint32_t colour) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i colourWords = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(colour)), zero);
  const __m256i alphaWord = _mm256_set1_epi32(static_cast<int>(colour >> 24));
  const uint32_t freshRgb = ((255 * ((colour >> 16) & 255)) >> 8) << 16 | ((255 * ((colour >> 8) & 255)) >> 8) << 8 |
                            ((255 * (colour & 255)) >> 8);
  const __m256i fresh = _mm256_set1_epi32(static_cast<int>(freshRgb));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t cov8;
    std::memcpy(&cov8, coverage + i, 8);
    if (cov8 == 0) continue;
    const __m256i cov = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(cov8)));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));

    __m256i k = _mm256_srli_epi32(cov, 1);
    k = _mm256_or_si256(k, _mm256_slli_epi32(k, 16));
    const __m256i kLo = _mm256_unpacklo_epi32(k, k), kHi = _mm256_unpackhi_epi32(k, k);
    __m256i lo = _mm256_unpacklo_epi8(d, zero), hi = _mm256_unpackhi_epi8(d, zero);
    lo = _mm256_add_epi16(lo, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(colourWords, lo), kLo), 7));
    hi = _mm256_add_epi16(hi, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(colourWords, hi), kHi), 7));
    const __m256i blended = _mm256_packus_epi16(lo, hi);

    const __m256i onClear =
        _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(_mm256_mullo_epi16(cov, alphaWord), 16), alphaMask), fresh);
    const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(d, alphaMask), zero);
    const __m256i skip = _mm256_cmpeq_epi32(cov, zero);
    __m256i out = _mm256_blendv_epi8(blended, onClear, clear);
    out = _mm256_blendv_epi8(out, d, skip);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
  }
  if (i < count) GlyphBlendRowSse2(dst + i, coverage + i, count - i, colour);
}

}  // namespace vnrun
