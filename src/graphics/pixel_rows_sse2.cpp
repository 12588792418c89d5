/*
 * SSE2 versions of the row kernels. Each loop converts whole blocks of 4, 8 or 16 pixels with
 * unaligned loads and stores. The remaining pixels go to the scalar kernel for the same bits. An n
 * of 0 or less skips the loop, and the scalar kernel then does nothing either.
 */
#include <emmintrin.h>

#include "graphics/pixel_rows.h"

namespace vnrun {
namespace {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Four pixels from one 16-byte load: pixel k is the low 32 bits of the load
// shifted by 3 k bytes; its fourth byte is replaced by the alpha.
void BgrToArgbSse2(uint32_t* dst, const uint8_t* src, int n) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  // Each step loads 16 bytes but uses 12. Requiring two more pixels beyond the block keeps the
  // load inside the 3n source bytes: 3x + 16 <= 3(x + 6).
  for (; x + 6 <= n; x += 4) {
    const __m128i v = Load(src + 3 * x);
    // Interleaving v with v shifted by 3 bytes puts pixel 0 in lane 0 and pixel 1 in lane 1. The
    // fourth byte of each lane holds the next pixel's blue, which the OR with alpha overwrites.
    const __m128i p01 = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
    const __m128i p23 = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
    Store(dst + x, _mm_or_si128(_mm_unpacklo_epi64(p01, p23), alpha));
  }
  PixelRowKernelsScalar().BgrToArgb(dst + x, src + 3 * x, n - x);
}

void GreyToArgbSse2(uint32_t* dst, const uint8_t* src, int n) {
  const __m128i ff = _mm_set1_epi8(-1);
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m128i g = Load(src + x);
    // Pairing g with itself gives (g, g) words, and pairing g with 0xFF gives (g, FF) words.
    // Interleaving those words yields the bytes g, g, g, FF for each pixel.
    const __m128i ggLo = _mm_unpacklo_epi8(g, g), ggHi = _mm_unpackhi_epi8(g, g);
    const __m128i gaLo = _mm_unpacklo_epi8(g, ff), gaHi = _mm_unpackhi_epi8(g, ff);
    Store(dst + x, _mm_unpacklo_epi16(ggLo, gaLo));
    Store(dst + x + 4, _mm_unpackhi_epi16(ggLo, gaLo));
    Store(dst + x + 8, _mm_unpacklo_epi16(ggHi, gaHi));
    Store(dst + x + 12, _mm_unpackhi_epi16(ggHi, gaHi));
  }
  PixelRowKernelsScalar().GreyToArgb(dst + x, src + x, n - x);
}

void GreyToAlphaSse2(uint32_t* dst, const uint8_t* src, int n) {
  const __m128i zero = _mm_setzero_si128(), colour = _mm_set1_epi32(0x00FFFFFF);
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m128i g = Load(src + x);
    // Unpacking zero under g twice leaves each grey byte at the top of its 32-bit lane, with zeros
    // below.
    const __m128i lo = _mm_unpacklo_epi8(zero, g), hi = _mm_unpackhi_epi8(zero, g);
    const __m128i a[4] = {_mm_unpacklo_epi16(zero, lo), _mm_unpackhi_epi16(zero, lo), _mm_unpacklo_epi16(zero, hi),
                          _mm_unpackhi_epi16(zero, hi)};
    for (int k = 0; k < 4; ++k) {
      uint32_t* d = dst + x + 4 * k;
      const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
      // The destination is read as well as written: the existing colour bytes are kept and the new
      // alpha is ORed in.
      Store(d, _mm_or_si128(_mm_and_si128(old, colour), a[k]));
    }
  }
  PixelRowKernelsScalar().GreyToAlpha(dst + x, src + x, n - x);
}

// Eight 16-bit values to pixels: the low word of each pixel holds blue and
// green, the high word red and alpha.
inline void StoreWords(uint32_t* dst, __m128i low, __m128i high) {
  // Interleaving words puts low (blue, green) below high (red, alpha) in each 32-bit pixel.
  Store(dst, _mm_unpacklo_epi16(low, high));
  Store(dst + 4, _mm_unpackhi_epi16(low, high));
}

void Rgb565ToArgbSse2(uint32_t* dst, const uint8_t* src, int n) {
  const __m128i m5 = _mm_set1_epi16(31), m6 = _mm_set1_epi16(63), ff00 = _mm_set1_epi16(static_cast<short>(0xFF00));
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m128i v = Load(src + 2 * x);
    // Red needs no mask, since the logical shift by 11 leaves only 5 bits.
    const __m128i r = _mm_srli_epi16(v, 11);
    const __m128i g = _mm_and_si128(_mm_srli_epi16(v, 5), m6);
    const __m128i b = _mm_and_si128(v, m5);
    const __m128i r8 = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 3));
    const __m128i g8 = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
    const __m128i b8 = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 3));
    // Alpha 255 comes from 0xFF00 in the upper byte of the high word.
    StoreWords(dst + x, _mm_or_si128(b8, _mm_slli_epi16(g8, 8)), _mm_or_si128(r8, ff00));
  }
  PixelRowKernelsScalar().Rgb565ToArgb(dst + x, src + 2 * x, n - x);
}

void Argb4444ToArgbSse2(uint32_t* dst, const uint8_t* src, int n) {
  const __m128i m4 = _mm_set1_epi16(15);
  // For v < 16, v | v << 4 equals v × 17; for example, 15 becomes 255.
  auto widen = [](__m128i v) { return _mm_or_si128(v, _mm_slli_epi16(v, 4)); };  // v x 17 for v < 16
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m128i v = Load(src + 2 * x);
    const __m128i a = widen(_mm_srli_epi16(v, 12));
    const __m128i r = widen(_mm_and_si128(_mm_srli_epi16(v, 8), m4));
    const __m128i g = widen(_mm_and_si128(_mm_srli_epi16(v, 4), m4));
    const __m128i b = widen(_mm_and_si128(v, m4));
    // The same word layout as Rgb565ToArgbSse2, except that alpha comes from the data.
    StoreWords(dst + x, _mm_or_si128(b, _mm_slli_epi16(g, 8)), _mm_or_si128(r, _mm_slli_epi16(a, 8)));
  }
  PixelRowKernelsScalar().Argb4444ToArgb(dst + x, src + 2 * x, n - x);
}

const TPixelRowKernels kSse2 = {"sse2",          BgrToArgbSse2,    GreyToArgbSse2,
                                GreyToAlphaSse2, Rgb565ToArgbSse2, Argb4444ToArgbSse2};

}  // namespace

const TPixelRowKernels& PixelRowKernelsSse2() { return kSse2; }

}  // namespace vnrun
