#include <emmintrin.h>

#include <algorithm>

#include "graphics/filter_kernels.h"

namespace vnrun {
namespace {

// A sample's two horizontal neighbours as 64 bits with their bytes
// interleaved (b0 b1 g0 g1 r0 r1 a0 a1). At the right edge the pair
// (width - 2, width - 1) with all the weight on the second gives the same sum
// as the last column twice.
inline __m128i InterleavedPair(const uint32_t* row, int x0) {
  const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x0));
  return _mm_unpacklo_epi8(pair, _mm_srli_epi64(pair, 32));
}

// Two destination pixels per step: one madd with (127 - wx, wx) gives each
// channel's horizontal sum, a second one over (top, bottom) the vertical mix.
void StretchRowSse2(uint32_t* out, const uint32_t* r0, const uint32_t* r1, int width, int32_t fx0, int32_t stepX,
                    int wy, int n) {
  if (width < 2) return FilterKernelsScalar().StretchRow(out, r0, r1, width, fx0, stepX, wy, n);
  const __m128i zero = _mm_setzero_si128();
  const __m128i wyPair = _mm_set1_epi32((127 - wy) | (wy << 16));
  int32_t fx = fx0;
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    int x[2], w[2];
    for (int k = 0; k < 2; ++k, fx += stepX) {
      x[k] = fx >> 10;
      int wx = (fx & 1023) >> 3;
      if (x[k] >= width - 1) {
        x[k] = width - 2;
        wx = 127;
      }
      w[k] = (127 - wx) | (wx << 16);
    }
    const __m128i top = _mm_unpacklo_epi64(InterleavedPair(r0, x[0]), InterleavedPair(r0, x[1]));
    const __m128i bot = _mm_unpacklo_epi64(InterleavedPair(r1, x[0]), InterleavedPair(r1, x[1]));
    const __m128i wa = _mm_set1_epi32(w[0]), wb = _mm_set1_epi32(w[1]);
    const __m128i ta = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(top, zero), wa), 7);
    const __m128i tb = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(top, zero), wb), 7);
    const __m128i ba = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(bot, zero), wa), 7);
    const __m128i bb = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(bot, zero), wb), 7);
    const __m128i ra = _mm_srli_epi32(_mm_madd_epi16(_mm_or_si128(ta, _mm_slli_epi32(ba, 16)), wyPair), 7);
    const __m128i rb = _mm_srli_epi32(_mm_madd_epi16(_mm_or_si128(tb, _mm_slli_epi32(bb, 16)), wyPair), 7);
    const __m128i words = _mm_packs_epi32(ra, rb);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
  }
  if (i < n) FilterKernelsScalar().StretchRow(out + i, r0, r1, width, fx, stepX, wy, n - i);
}

inline __m128i Widen(uint32_t p) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), zero), zero);
}

void ColumnAddSse2(int32_t* sums, const uint32_t* row, int width, int mult) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i m = _mm_set1_epi16(static_cast<short>(std::min(mult, 32767)));
  if (mult > 32767) {  // only reachable with huge radii; keep it exact
    FilterKernelsScalar().ColumnAdd(sums, row, width, mult);
    return;
  }
  int x = 0;
  for (; x + 2 <= width; x += 2) {
    const __m128i px = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x)), zero);
    // madd with (mult, 0) pairs widens each 16-bit channel times mult to 32 bits.
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(px, zero), _mm_unpacklo_epi16(m, zero));
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(px, zero), _mm_unpacklo_epi16(m, zero));
    __m128i* s = reinterpret_cast<__m128i*>(sums + 4 * x);
    _mm_storeu_si128(s, _mm_add_epi32(_mm_loadu_si128(s), lo));
    _mm_storeu_si128(s + 1, _mm_add_epi32(_mm_loadu_si128(s + 1), hi));
  }
  if (x < width) FilterKernelsScalar().ColumnAdd(sums + 4 * x, row + x, width - x, mult);
}

void ColumnUpdateSse2(int32_t* sums, const uint32_t* add, const uint32_t* sub, int width) {
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + x));
    const __m128i dlo = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
    const __m128i dhi = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
    // Sign-extend the 16-bit differences to 32 bits.
    const __m128i d0 = _mm_srai_epi32(_mm_unpacklo_epi16(dlo, dlo), 16);
    const __m128i d1 = _mm_srai_epi32(_mm_unpackhi_epi16(dlo, dlo), 16);
    const __m128i d2 = _mm_srai_epi32(_mm_unpacklo_epi16(dhi, dhi), 16);
    const __m128i d3 = _mm_srai_epi32(_mm_unpackhi_epi16(dhi, dhi), 16);
    __m128i* s = reinterpret_cast<__m128i*>(sums + 4 * x);
    _mm_storeu_si128(s, _mm_add_epi32(_mm_loadu_si128(s), d0));
    _mm_storeu_si128(s + 1, _mm_add_epi32(_mm_loadu_si128(s + 1), d1));
    _mm_storeu_si128(s + 2, _mm_add_epi32(_mm_loadu_si128(s + 2), d2));
    _mm_storeu_si128(s + 3, _mm_add_epi32(_mm_loadu_si128(s + 3), d3));
  }
  if (x < width) FilterKernelsScalar().ColumnUpdate(sums + 4 * x, add + x, sub + x, width - x);
}

// floor(s / count) through doubles: the quotient is at most 255, so
// (s + 0.5) / count sits at least 0.5 / count away from an integer and the
// rounding of the product cannot cross one.
inline __m128i Divide(__m128i s, __m128d inv) {
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d lo = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(s), half), inv);
  const __m128d hi = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(s, 0x0E)), half), inv);
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
}

inline __m128i LoadSum(const int32_t* sums, int x) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * x));
}

void BoxRowSse2(uint32_t* out, const int32_t* sums, int width, int rx, int count) {
  const int inside = std::min(rx, width - 1);
  const __m128d inv = _mm_set1_pd(1.0 / count);
  __m128i s = _mm_setzero_si128();
  for (int i = 1; i <= inside; ++i) s = _mm_add_epi32(s, LoadSum(sums, i));
  for (int k = 0; k <= rx; ++k) s = _mm_add_epi32(s, LoadSum(sums, 0));
  const __m128i last = LoadSum(sums, width - 1);
  for (int k = inside; k < rx; ++k) s = _mm_add_epi32(s, last);
  for (int x = 0; x < width; ++x) {
    const __m128i q = Divide(s, inv);
    const __m128i q16 = _mm_packs_epi32(q, q);
    out[x] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(q16, q16)));
    const int leave = std::max(x - rx, 0), enter = std::min(x + rx + 1, width - 1);
    s = _mm_add_epi32(s, _mm_sub_epi32(LoadSum(sums, enter), LoadSum(sums, leave)));
  }
}

// SSE2 has no gather: table look-ups are one load per channel.
void LutRowSse2(uint32_t* px, int n, const uint32_t* lut) { FilterKernelsScalar().LutRow(px, n, lut); }

// 32-bit lanes hold (X, T) as a pair of 16-bit values, T = R + G + B; one
// madd with (q - p, p) then gives X q + (T - X) p.
void ChromaRowSse2(uint32_t* px, int n, int p, int q) {
  const __m128i coef =
      _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(q - p) & 0xFFFF) | (static_cast<uint32_t>(p) << 16)));
  const __m128i m255 = _mm_set1_epi32(255), zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
    const __m128i b = _mm_and_si128(v, m255), g = _mm_and_si128(_mm_srli_epi32(v, 8), m255);
    const __m128i r = _mm_and_si128(_mm_srli_epi32(v, 16), m255);
    const __m128i t = _mm_slli_epi32(_mm_add_epi32(_mm_add_epi32(b, g), r), 16);
    const __m128i nb = _mm_srai_epi32(_mm_madd_epi16(_mm_or_si128(b, t), coef), 8);
    const __m128i ng = _mm_srai_epi32(_mm_madd_epi16(_mm_or_si128(g, t), coef), 8);
    const __m128i nr = _mm_srai_epi32(_mm_madd_epi16(_mm_or_si128(r, t), coef), 8);
    // Saturating packs clamp to 0..255 and interleave: (b, g) and (r, a).
    const __m128i bg = _mm_packs_epi32(nb, ng), ra = _mm_packs_epi32(nr, _mm_srli_epi32(v, 24));
    const __m128i bytes = _mm_packus_epi16(bg, ra);                          // b0..b3 g0..g3 r0..r3 a0..a3
    const __m128i bgi = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 4));  // b0 g0 b1 g1 ...
    const __m128i rai = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 8), _mm_srli_si128(bytes, 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), _mm_unpacklo_epi16(bgi, rai));
  }
  (void)zero;
  if (i < n) FilterKernelsScalar().ChromaRow(px + i, n - i, p, q);
}

void BlockSumsSse2(uint64_t* sums, const uint32_t* top, ptrdiff_t rowStep, int col0, int32_t stepX, int bw, int bh,
                   int n) {
  const __m128i zero = _mm_setzero_si128();
  // A row of a block sums to at most bw x 255 per channel: kept in 32 bits
  // while that fits, then added into 64-bit totals.
  if (bw > (1 << 23)) {
    FilterKernelsScalar().BlockSums(sums, top, rowStep, col0, stepX, bw, bh, n);
    return;
  }
  for (int i = 0; i < n; ++i) {
    const uint32_t* start = top + col0 + ((static_cast<int64_t>(i) * stepX) >> 10);
    __m128i lo64 = zero, hi64 = zero;  // (B, G) and (R, A)
    for (int k = 0; k < bh; ++k) {
      const uint32_t* row = start + k * rowStep;
      __m128i acc = zero;
      for (int x = 0; x < bw; ++x) acc = _mm_add_epi32(acc, Widen(row[x]));
      lo64 = _mm_add_epi64(lo64, _mm_unpacklo_epi32(acc, zero));
      hi64 = _mm_add_epi64(hi64, _mm_unpackhi_epi32(acc, zero));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * i), lo64);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * i + 2), hi64);
  }
}

const TFilterKernels kSse2 = {"sse2",     StretchRowSse2, ColumnAddSse2, ColumnUpdateSse2,
                              BoxRowSse2, LutRowSse2,     ChromaRowSse2, BlockSumsSse2};

}  // namespace

const TFilterKernels& FilterKernelsSse2() { return kSse2; }

}  // namespace vnrun
