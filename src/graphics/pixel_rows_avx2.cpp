#include <immintrin.h>

#include "graphics/pixel_rows.h"

namespace vnrun {
namespace {

// Eight pixels per step: two 12-byte groups, one per 128-bit lane, spread
// to four bytes each by one byte shuffle.
void BgrToArgbAvx2(uint32_t* dst, const uint8_t* src, int n) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 10 <= n; x += 8) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x + 12));
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_or_si256(_mm256_shuffle_epi8(v, spread), alpha));
  }
  PixelRowKernelsSse2().BgrToArgb(dst + x, src + 3 * x, n - x);
}

}  // namespace

// The other conversions are bound by memory already with SSE2.
const TPixelRowKernels& PixelRowKernelsAvx2() {
  static const TPixelRowKernels kAvx2 = {"avx2",
                                         BgrToArgbAvx2,
                                         PixelRowKernelsSse2().GreyToArgb,
                                         PixelRowKernelsSse2().GreyToAlpha,
                                         PixelRowKernelsSse2().Rgb565ToArgb,
                                         PixelRowKernelsSse2().Argb4444ToArgb};
  return kAvx2;
}

}  // namespace vnrun
